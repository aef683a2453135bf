/*
 * Runs the kasm command line: it picks one of three jobs from the first argument, does it on whole
 * files held in memory and returns the exit code. Assembling reads the source, builds the image
 * and only then opens the output; disassembling and listing write to the given stream. The
 * assembler and the disassembler each get a name table built from the same engine rows, so both
 * use the same names. Faults in a source or an image arrive as exceptions and are turned into a
 * message and exit code 1 here.
 */
#include "tools/kasm/kasm_tool.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "tools/kasm/instruction_reference.h"
#include "tools/kasm/kasm_assembler.h"
#include "tools/kasm/kasm_listing.h"
#include "tools/tool_usage.h"

namespace kve::tools {
namespace {

constexpr char kUsage[] =
    "usage: kasm SOURCE OUTPUT\n"
    "       kasm --disassemble PROGRAM\n"
    "       kasm --list\n"
    "\n"
    "Assembles the game program written in SOURCE into the program image OUTPUT. One\n"
    "instruction, label (\"name:\") or directive a line; ';' starts a comment. Instructions by\n"
    "the mnemonics and group row names that --list shows, numbers in decimal, $hex or 0xhex,\n"
    "directives .string \"text\", .sjis \"text\" (Shift-JIS), .byte, .u16, .u32, .align N and\n"
    ".header N. --disassemble prints a program as source text that assembles to the same bytes;\n"
    "--list prints every instruction the engine registers, with its arguments in push order,\n"
    "what it pushes and what it does.\n";

int UsageError(std::ostream& err, const std::string& problem) {
  return ReportUsageError(err, "kasm", problem, kUsage);
}

// Binary mode keeps the bytes as they are on disk. An empty file gives an empty vector, while
// nullopt means that opening or reading failed.
std::optional<std::vector<std::uint8_t>> ReadWhole(const std::string& path) {
  std::ifstream input(path, std::ios::binary);
  if (!input) return std::nullopt;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(input)),
                                  std::istreambuf_iterator<char>());
  if (input.bad()) return std::nullopt;
  return bytes;
}

int Assemble(const std::string& source_path, const std::string& output_path, std::ostream& out,
             std::ostream& err) {
  const std::optional<std::vector<std::uint8_t>> source = ReadWhole(source_path);
  if (!source) {
    err << "kasm: cannot read " << source_path << "\n";
    return 1;
  }
  std::vector<std::uint8_t> image;
  try {
    const GroupRowNames names(EngineInstructionRows());
    image = AssembleSource(
        std::string_view(reinterpret_cast<const char*>(source->data()), source->size()),
        source_path, names);
  } catch (const SourceError& error) {
    // The message already begins with the file, line and column, so it gets no "kasm:" prefix.
    err << error.what() << "\n";
    return 1;
  }
  // Opened only after assembly has succeeded, so a faulty source leaves an earlier output file as
  // it was.
  std::ofstream output(output_path, std::ios::binary | std::ios::trunc);
  output.write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
  output.close();
  // One test after close covers a failed open, write or final flush, since the stream keeps its
  // failed state.
  if (!output) {
    err << "kasm: cannot write " << output_path << "\n";
    return 1;
  }
  out << "assembled " << source_path << " into " << output_path << " (" << image.size()
      << " bytes)\n";
  return 0;
}

int Disassemble(const std::string& path, std::ostream& out, std::ostream& err) {
  const std::optional<std::vector<std::uint8_t>> image = ReadWhole(path);
  if (!image) {
    err << "kasm: cannot read " << path << "\n";
    return 1;
  }
  try {
    // The listing is complete before anything is printed, so a refused image leaves out empty.
    out << DisassembleProgram(*image, GroupRowNames(EngineInstructionRows()));
  } catch (const ListingError& error) {
    err << "kasm: " << path << " is no program image: " << error.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

// The named options are tested before the general count of two arguments, so that "--list x" gets
// its own message and is not taken for a source and an output.
int RunKasmTool(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  if (args.size() == 1 && IsHelpRequest(args[0])) {
    out << kUsage;
    return 0;
  }
  if (args.empty()) return UsageError(err, "needs a SOURCE and an OUTPUT");
  if (args[0] == "--list") {
    if (args.size() != 1) return UsageError(err, "--list takes no arguments");
    out << InstructionReferenceMarkdown(EngineInstructionRows());
    return 0;
  }
  if (args[0] == "--disassemble") {
    if (args.size() != 2) return UsageError(err, "--disassemble takes one PROGRAM");
    return Disassemble(args[1], out, err);
  }
  // A source whose name begins with "--" has to be given with a path, such as "./--name".
  if (args[0].starts_with("--")) return UsageError(err, "unknown option " + args[0]);
  if (args.size() != 2) return UsageError(err, "needs a SOURCE and an OUTPUT");
  return Assemble(args[0], args[1], out, err);
}

}  // namespace kve::tools
