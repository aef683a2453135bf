/*
 * Reads a file whole, packs it in memory with DscEncode and writes the container out. Arguments
 * are checked before any file is opened, and the output is opened only once packing has succeeded,
 * so bad usage or a failed packing leaves an existing OUTPUT as it was.
 */
#include "tools/dsc_pack_tool.h"

#include <charconv>
#include <exception>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "tools/dsc_encoder.h"
#include "tools/tool_usage.h"

namespace kve::tools {
namespace {

constexpr char kUsage[] =
    "usage: dsc_pack INPUT OUTPUT [SEED]\n"
    "\n"
    "Packs INPUT into a \"DSC FORMAT 1.00\" container in OUTPUT, which the engine reads as a\n"
    "compressed data file. SEED (decimal or 0x hex, 0 when not given) varies the scrambling.\n";

int UsageError(std::ostream& err, const std::string& problem) {
  return ReportUsageError(err, "dsc_pack", problem, kUsage);
}

// A whole decimal or 0x-hexadecimal number of 32 bits.
std::optional<std::uint32_t> ParseSeed(const std::string& text) {
  // A bare "0x" is not taken as hex: decimal parsing then stops at the x and the text is refused.
  // "0x10" gives 16 and "010" gives 10.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* begin = text.data() + (hex ? 2 : 0);
  const char* end = text.data() + text.size();
  std::uint32_t value = 0;
  const auto [stop, error] = std::from_chars(begin, end, value, hex ? 16 : 10);
  // from_chars stops at the first character it cannot use, so trailing text as in "12a" shows only
  // in stop, while a value above 32 bits shows in error.
  if (begin == end || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace

int RunDscPackTool(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  if (args.size() == 1 && IsHelpRequest(args[0])) {
    out << kUsage;
    return 0;
  }
  if (args.size() < 2) return UsageError(err, "needs an INPUT and an OUTPUT");
  if (args.size() > 3) return UsageError(err, "takes at most INPUT, OUTPUT and SEED");
  std::uint32_t seed = 0;
  if (args.size() == 3) {
    const std::optional<std::uint32_t> parsed = ParseSeed(args[2]);
    if (!parsed) {
      return UsageError(err, "the seed \"" + args[2] + "\" is no number from 0 to 4294967295");
    }
    seed = *parsed;
  }
  std::ifstream input(args[0], std::ios::binary);
  if (!input) {
    err << "dsc_pack: cannot open " << args[0] << "\n";
    return 1;
  }
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(input)),
                                       std::istreambuf_iterator<char>());
  std::vector<std::uint8_t> container;
  try {
    container = DscEncode(data, seed);
  } catch (const std::exception& e) {
    err << "dsc_pack: cannot pack " << args[0] << ": " << e.what() << "\n";
    return 1;
  }
  std::ofstream output(args[1], std::ios::binary | std::ios::trunc);
  output.write(reinterpret_cast<const char*>(container.data()),
               static_cast<std::streamsize>(container.size()));
  // Closing first flushes the buffer, so the one check below covers a failed open, write or flush.
  output.close();
  if (!output) {
    err << "dsc_pack: cannot write " << args[1] << "\n";
    return 1;
  }
  out << "packed " << args[0] << " (" << data.size() << " bytes) into " << args[1] << " ("
      << container.size() << " bytes)\n";
  return 0;
}

}  // namespace kve::tools
