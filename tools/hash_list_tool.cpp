/*
 * Parses the options, hashes each named file in the order given and hands the entries to
 * WriteHashList in one go. The list is written only after every file has been hashed, so an
 * unreadable NAME leaves OUTPUT untouched.
 */
#include "tools/hash_list_tool.h"

#include <optional>
#include <vector>

#include "platform/files/path.h"
#include "tools/hash_list_writer.h"
#include "tools/tool_usage.h"

namespace kve::tools {
namespace {

constexpr char kUsage[] =
    "usage: make_hash_list [--v1] OUTPUT FOLDER NAME...\n"
    "\n"
    "Writes the hash list OUTPUT of the files NAME... below FOLDER, each listed as given, in the\n"
    "current 256-byte layout or, with --v1, the first 64-byte one.\n";

int UsageError(std::ostream& err, const std::string& problem) {
  return ReportUsageError(err, "make_hash_list", problem, kUsage);
}

}  // namespace

int RunHashListTool(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  HashListLayout layout = HashListLayout::kVersion2;
  std::size_t first = 0;
  // Options end at the first argument without a leading dash, so a NAME may start with one, and
  // help is also answered after --v1.
  for (; first < args.size() && args[first].starts_with("-"); ++first) {
    if (IsHelpRequest(args[first])) {
      out << kUsage;
      return 0;
    }
    if (args[first] != "--v1") return UsageError(err, "unknown option " + args[first]);
    layout = HashListLayout::kVersion1;
  }
  // first is at most args.size(), so the subtraction cannot wrap.
  if (args.size() - first < 3) return UsageError(err, "needs an OUTPUT, a FOLDER and a NAME");
  const std::string& output = args[first];
  const std::string& folder = args[first + 1];
  // Only the folder is converted; each NAME is passed on, and listed, as it was typed.
  const std::string engine_folder = platform::PosixToEngineFolder(folder);
  std::vector<HashListEntry> entries;
  for (std::size_t i = first + 2; i < args.size(); ++i) {
    std::optional<HashListEntry> entry = HashFileEntry(engine_folder, args[i]);
    if (!entry) {
      err << "make_hash_list: cannot read " << args[i] << " in " << folder << "\n";
      return 1;
    }
    entries.push_back(*entry);
  }
  if (!WriteHashList(platform::PosixToEnginePath(output), entries, layout)) {
    err << "make_hash_list: cannot write " << output << " (or a name is too long for its field)\n";
    return 1;
  }
  out << "wrote the hash list " << output << " of " << entries.size() << " files\n";
  return 0;
}

}  // namespace kve::tools
