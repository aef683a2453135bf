// The text assembler: sources and the bytes they make, the faults it names with their line and
// column, the listing that assembles back to the same bytes, and the reference of every row the
// engine registers.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "instructions/movies/movie_instructions.h"
#include "instructions/sound/sound_instructions.h"
#include "strategy/instructions/evaluation_instructions.h"
#include "tests/support/build_paths.h"
#include "tests/support/temp_folder.h"
#include "tools/kasm/instruction_reference.h"
#include "tools/kasm/kasm_assembler.h"
#include "tools/kasm/kasm_listing.h"
#include "tools/kasm/kasm_tool.h"

namespace kve::tools {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Built from the engine's rows on first use and then shared by the tests, so assembling and
// listing work from the same names.
const GroupRowNames& Names() {
  static const GroupRowNames names(EngineInstructionRows());
  return names;
}

// The code of the program the source makes, without its header.
Bytes Code(const std::string& source) {
  // A source without a .header line gets a header of 16 bytes, which is cut off here. Sources
  // passed in must therefore not set another size.
  const Bytes image = AssembleSource(source, "test.kasm", Names());
  return Bytes(image.begin() + 16, image.end());
}

// Numbers of open size are stored seven bits at a time, lowest first, with the top bit set while
// more follow and the sign taken from bit 6 of the last byte. So 128 is 80 01, and -65 is BF 7F:
// its low seven bits are 3F, and 7F continues the sign.
TEST(KasmTest, AssemblesOperandsGroupRowsLabelsStringsAndData) {
  // A typed operand packs its value above a two-bit width: w1:1 is 1 x 4 + 1 = 05. A local is 16
  // bits with the width in the top two, so local(w2, 8) is 8008, stored as 08 80, and the distance
  // ends at 16383. The lists of push_locals and push_var_list store their count less one, whereas
  // copy_code_bytes stores the count itself.
  const struct {
    std::string source;
    // In the label case the instructions start at 0, 2, 7 and 10 and the code ends at 14. The
    // compare at 2 reaches ahead with 0C 00, or 12, the jump at 7 goes back with F9 FF, or -7, and
    // the branch at 10 needs 4. Counting from the operand or from the next instruction would give
    // other numbers.
    Bytes code;
  } cases[] = {
      {"push_i8 -1\npush_i8 127", {0x00, 0xFF, 0x00, 0x7F}},
      {"push_i16 $1234 ; a comment", {0x01, 0x34, 0x12}},
      {"push_i32 0x12345678", {0x02, 0x78, 0x56, 0x34, 0x12}},
      {"push_i32 -2", {0x02, 0xFE, 0xFF, 0xFF, 0xFF}},
      {"add_imm 128\nadd_imm -65", {0x2C, 0x80, 0x01, 0x2C, 0xBF, 0x7F}},
      {"store_typed w1:1\nstore_typed w3:-1", {0x0D, 0x05, 0x0D, 0x7F}},
      {"push_local local(w2, 8)", {0x19, 0x08, 0x80}},
      {"store_local_typed 4, w0:2", {0x0E, 0x04, 0x00, 0x08}},
      {"push_locals [local(w0, 1), local(w1, 2)]", {0xE3, 0x01, 0x01, 0x00, 0x02, 0x40}},
      {"push_var_list 1, -1, 64", {0x03, 0x02, 0x01, 0x7F, 0xC0, 0x00}},
      {"copy_code_bytes 1, $FF", {0x0B, 0x02, 0x01, 0xFF}},
      {"call_user 3\nregister_user\nreturn_user", {0xFF, 0x03, 0xFF, 0xF0, 0xFF, 0xF8}},
      // Group rows by the names the engine registers.
      {"CREATE_SPRITE\nSEED_RANDOM\nGET_SOUND_CONSTANT\nblock_create",
       {0x90, 0x50, 0x80, 0x00, 0xA0, 0x00, 0x7F, 0x80}},
      // Labels backward and forward count from the instruction's first byte.
      {"back: push_i8 1\n  branch_compare_imm $80, ahead, -1\n  jump back\n"
       "  branch_if_to 1, ahead\nahead:",
       {0x00, 0x01, 0x37, 0x80, 0x0C, 0x00, 0x7F, 0x13, 0xF9, 0xFF, 0x15, 0x09, 0x04, 0x00}},
      {"push_code_pointer text\nret\ntext: .string \"A\\n\\\"\\x01\"",
       {0x05, 0x04, 0x00, 0x17, 'A', '\n', '"', 0x01, 0x00}},
      {".string \"\xE6\x97\xA5\xE6\x9C\xAC\"", {0xE6, 0x97, 0xA5, 0xE6, 0x9C, 0xAC, 0x00}},
      {".sjis \"\xE6\x97\xA5\xE6\x9C\xAC ok\"", {0x93, 0xFA, 0x96, 0x7B, ' ', 'o', 'k', 0x00}},
      {".byte 1, $FF, -1\n.u16 $1234, -1\n.u32 0xDEADBEEF",
       {0x01, 0xFF, 0xFF, 0x34, 0x12, 0xFF, 0xFF, 0xEF, 0xBE, 0xAD, 0xDE}},
      {".byte 1\n.align 4\n.byte 2", {0x01, 0x00, 0x00, 0x00, 0x02}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Code(c.source), c.code) << c.source;
  }
  // The smallest header is two 32-bit numbers, lowest byte first: the header's size, 8, and the
  // size of the code, 1.
  const Bytes image = AssembleSource(".header 8\nret", "", Names());
  EXPECT_EQ(image, (Bytes{8, 0, 0, 0, 1, 0, 0, 0, 0x17}));
}

// Lines and columns count from 1, and the column is that of the offending text: the backslash for
// a bad escape, or one past the end where an operand is missing. A user instruction number out of
// range is reported at the instruction. In the far label case the jump stands at 40000 and its
// target at 0, and -40000 does not fit in 16 signed bits. The source with a zero byte gives its
// length, since a plain literal would end there.
TEST(KasmTest, NamesTheLineAndColumnOfEachFault) {
  const struct {
    std::string source;
    int line;
    int column;
    std::string message;
  } cases[] = {
      {"ret\n  pusj_i8 1", 2, 3, "unknown instruction 'pusj_i8'"},
      {"push_i8 128", 1, 9, "number 128 is out of range (-128 to 127)"},
      {"push_i8", 1, 8, "number expected"},
      {"push_i8 1, 2", 1, 10, "unexpected text after the operands"},
      {"push_i16 $12G4", 1, 10, "malformed number"},
      {"add_sp 4294967296", 1, 8, "out of range"},
      {"store_typed w4:1", 1, 13, "width code w0, w1, w2 or w3 expected"},
      {"push_local local(w2 8)", 1, 21, "',' expected"},
      {"push_local local(w2, 16384)", 1, 22, "distance 16384 is out of range"},
      {"\n\n  jump nowhere", 3, 8, "label 'nowhere' is not defined"},
      {"a: ret\na: ret", 2, 1, "label 'a' is defined twice"},
      {"far: .byte 0\n.align 40000\njump far", 3, 6, "label 'far' is too far away"},
      {".string \"open", 1, 9, "string without its closing quote"},
      {".string \"a\\qb\"", 1, 11, "unknown escape \\q"},
      {".string \"a\\x0\"", 1, 11, "\\x takes two hex digits"},
      {".sjis \"\xF0\x9F\x98\x80\"", 1, 7, "the text cannot be written in Shift-JIS"},
      {".word 1", 1, 1, "unknown directive '.word'"},
      {"call_user 240", 1, 1, "user-defined instruction numbers run from 0 to 239"},
      {"ret # x", 1, 5, "unexpected character '#'"},
      {std::string("ret\n  \0x", 7), 2, 3, "unexpected character '\\x00'"},
      {"\xE6\x97\xA5", 1, 1, "unexpected character '\\xE6'"},
  };
  for (const auto& c : cases) {
    try {
      AssembleSource(c.source, "game.kasm", Names());
      // Reached only when no exception was thrown, so a faulty source that assembles fails the
      // test.
      ADD_FAILURE() << "assembled: " << c.source;
    } catch (const SourceError& error) {
      EXPECT_EQ(error.line(), c.line) << c.source << ": " << error.what();
      EXPECT_EQ(error.column(), c.column) << c.source << ": " << error.what();
      const std::string where =
          "game.kasm:" + std::to_string(c.line) + ":" + std::to_string(c.column) + ": ";
      // Searching backward from position 0 can match only at the start, so the message must begin
      // with the place.
      EXPECT_EQ(std::string(error.what()).rfind(where, 0), 0u) << error.what();
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

// A sample source line of every instruction of the assembler's table and of every named row.
std::string EveryInstruction() {
  // Label top stands before all the code and end after the operand-bearing lines, so relative
  // operands are tried in both directions. Both must stay within a signed 16-bit distance as
  // instructions are added.
  std::string source = "top:\n";
  for (const InstructionEncoding& encoding : InstructionEncodings()) {
    std::string line(encoding.mnemonic);
    // The value lists of push_var_list (03) and copy_code_bytes (0B) are written here, apart from
    // the operand kinds handled below.
    if (encoding.first == 0x03) line += " 5, -300";
    if (encoding.first == 0x0B) line += " 7, 8";
    std::string operands;
    for (OperandKind kind : encoding.operands) {
      // The operand kinds fill the array from the front, and the first kNone ends them.
      if (kind == OperandKind::kNone) break;
      operands += operands.empty() ? " " : ", ";
      switch (kind) {
        case OperandKind::kTyped:
          operands += "w1:-3";
          break;
        case OperandKind::kRel16:
          operands += "top";
          break;
        case OperandKind::kLoc:
          operands += "local(w2, 12)";
          break;
        case OperandKind::kCondRel:
          operands += "2, end";
          break;
        case OperandKind::kLocList:
          operands += "[local(w0, 1), local(w3, 9)]";
          break;
        default:
          // 7 is small enough for the remaining number kinds.
          operands += "7";
          break;
      }
    }
    source += "    " + line + operands + "\n";
  }
  for (const ReferenceRow& row : EngineInstructionRows()) {
    // Rows with an encoding were written by the loop above, so only two-byte rows without one are
    // added, as bare names.
    if (row.second != kSingleByte && row.encoding == nullptr) source += "    " + row.name + "\n";
  }
  return source + "end:\n    ret\n";
}

// The listing is compared by the bytes it assembles to, not by its text, as a program can be
// written in more than one way. The header's size is part of those bytes, so the listing has to
// keep it.
TEST(KasmTest, ListingAssemblesBackToTheSameBytes) {
  std::vector<std::pair<std::string, Bytes>> programs;
  programs.emplace_back("every instruction", AssembleSource(EveryInstruction(), "", Names()));
  programs.emplace_back(
      "texts and data",
      AssembleSource(
          "push_code_pointer a\npush_code_pointer b\npush_code_pointer c\nret\n"
          "a: .string \"caf\xC3\xA9\\n\\t\\\"q\\\\\"\nb: .sjis \"\xE6\x97\xA5\xE6\x9C\xAC\"\n"
          "c: .byte $81, 0\n.u32 $FFFFFFFF\n.align 8",
          "", Names()));
  programs.emplace_back("header", AssembleSource(".header 40\njump 0", "", Names()));
  programs.emplace_back("empty", AssembleSource("", "", Names()));
  // Any bytes at all: what does not decode stays data.
  std::mt19937 random(48);
  // The generator has a fixed seed, so a failure comes back with the same bytes on the next run.
  for (std::size_t size : {1u, 7u, 64u, 1000u, 4000u}) {
    Bytes code(size);
    for (std::uint8_t& byte : code) byte = static_cast<std::uint8_t>(random());
    programs.emplace_back("random " + std::to_string(size), MakeProgramImage(code));
  }
  for (const auto& [what, image] : programs) {
    const std::string listing = DisassembleProgram(image, Names());
    EXPECT_EQ(AssembleSource(listing, "listing", Names()), image) << what << "\n" << listing;
  }
  // The indexes 0, 1 and 2 below follow the order in which the programs were added above. A new
  // program must go after them.
  const std::string every = DisassembleProgram(programs[0].second, Names());
  for (const char* shown : {"CREATE_SPRITE\n", "L0000:\n", "branch_if_to 2, L", "call_user 7\n",
                            "store_locals [local(w0, 1), local(w3, 9)]\n"}) {
    EXPECT_NE(every.find(shown), std::string::npos) << shown;
  }
  const std::string texts = DisassembleProgram(programs[1].second, Names());
  EXPECT_NE(texts.find(".string \"caf\xC3\xA9\\n\\t\\\"q\\\\\"\n"), std::string::npos) << texts;
  // The Shift-JIS bytes begin with 93, which cannot start a UTF-8 character, so .string could not
  // show them as text.
  EXPECT_NE(texts.find(".sjis \"\xE6\x97\xA5\xE6\x9C\xAC\"\n"), std::string::npos) << texts;
  EXPECT_NE(DisassembleProgram(programs[2].second, Names()).find(".header 40\n"),
            std::string::npos);
}

TEST(KasmTest, ListingRefusesImagesWhoseHeaderDoesNotDescribeThem) {
  // The two sizes must add up to the image exactly, as 8 + 1 = 9 would. In the case with header
  // size 12 they do, 12 + 1 = 13, so only the stray 5 in the header causes the refusal.
  const Bytes images[] = {
      {},
      {16, 0, 0, 0, 0, 0, 0},
      {7, 0, 0, 0, 0, 0, 0, 0},                     // header below 8 bytes
      {16, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},     // header past the end
      {8, 0, 0, 0, 2, 0, 0, 0, 0x17},               // code past the end
      {8, 0, 0, 0, 0, 0, 0, 0, 0x17},               // bytes after the code
      {12, 0, 0, 0, 1, 0, 0, 0, 0, 5, 0, 0, 0x17},  // header bytes other than 0
      {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0x17},   // sizes that overflow
  };
  for (const Bytes& image : images) {
    EXPECT_THROW(DisassembleProgram(image, Names()), ListingError) << image.size();
  }
}

TEST(KasmTest, EveryRegisteredRowHasANameAndArgumentNamesAndNoNameIsTwice) {
  std::map<std::string, std::string> codes;
  std::size_t group_rows = 0;
  for (const ReferenceRow& row : EngineInstructionRows()) {
    char code[16];
    // A single-byte row has no second byte and is shown with 00 in its place.
    std::snprintf(code, sizeof code, "$%02X%02X", row.first,
                  row.second == kSingleByte ? 0 : row.second);
    EXPECT_FALSE(row.name.empty()) << code;
    // Arguments and pushes may be empty texts but not null, while the meaning must have text as
    // well.
    EXPECT_NE(row.arguments, nullptr) << code << " " << row.name;
    EXPECT_NE(row.pushes, nullptr) << code << " " << row.name;
    EXPECT_TRUE(row.meaning != nullptr && *row.meaning != '\0') << code << " " << row.name;
    // emplace leaves an earlier entry in place, so on a repeated name the iterator still leads to
    // the first row's code and the message can give both.
    const auto [it, added] = codes.emplace(row.name, code);
    EXPECT_TRUE(added) << row.name << " is " << it->second << " and " << code;
    if (row.second != kSingleByte) ++group_rows;
  }
  // Guards against a list that lost its group rows, over which the loop would pass with little to
  // check.
  EXPECT_GT(group_rows, 500u);
}

// Each table of rows that the engine program registers is in the reference, so that sources can
// name every row.
TEST(KasmTest, EveryEngineRowTableIsListed) {
  std::set<std::pair<std::string, int>> listed;
  for (const ReferenceRow& row : EngineInstructionRows()) {
    // The group goes in the high byte and the sub number in the low one, so group A0 with sub 0 is
    // A000. The mask keeps the single-byte marker from spilling into the group.
    listed.emplace(row.name, row.first << 8 | (row.second & 0xFF));
  }
  const auto expect_listed = [&](const std::string& name, int group, int sub) {
    EXPECT_EQ(listed.count({name, group << 8 | sub}), 1u) << name;
  };
  for (const MovieInstruction& row : MovieInstructions()) {
    expect_listed(row.name, row.group, row.sub);
  }
  // Sound and evaluation rows carry only a sub number, so their groups, A0 and D0, are given here.
  // Movie rows name their own.
  for (const SoundInstruction& row : SoundInstructions()) expect_listed(row.name, 0xA0, row.sub);
  for (const EvaluationInstruction& row : EvaluationInstructions()) {
    expect_listed(row.name, 0xD0, row.sub);
  }
}

TEST(KasmTest, ReferenceDocumentIsTheListOfToday) {
  std::ifstream file(std::string(KVE_SOURCE_DIR) + "/docs/instructions.md");
  std::stringstream text;
  // An unreadable file leaves the text empty, which then differs from the generated document and
  // fails the test.
  text << file.rdbuf();
  EXPECT_EQ(text.str(), InstructionReferenceMarkdown(EngineInstructionRows()))
      << "write it again with: kasm --list > docs/instructions.md";
}

TEST(KasmTest, CommandLineExitCodesAndMessages) {
  testing::TempFolder folder;
  const std::string good = folder.Write("good.kasm", "start: jump start\n").string();
  const std::string bad = folder.Write("bad.kasm", "ret\nret 1\n").string();
  const std::string output = (folder.path() / "out._vk").string();
  // The cases run in order, and the last one lists the program that the case before it wrote. That
  // program has 19 bytes: a header of 16 and a jump of 3. Code 2 stands for a wrong command line
  // and code 1 for a source or file that cannot be handled.
  const struct {
    std::vector<std::string> args;
    int code;
    std::string first_line;  // of the standard error, or of the output for code 0
  } cases[] = {
      {{"--help"}, 0, "usage: kasm SOURCE OUTPUT"},
      {{}, 2, "kasm: needs a SOURCE and an OUTPUT"},
      {{good}, 2, "kasm: needs a SOURCE and an OUTPUT"},
      {{"--list", "x"}, 2, "kasm: --list takes no arguments"},
      {{"--disassemble"}, 2, "kasm: --disassemble takes one PROGRAM"},
      {{"--tidy", "a", "b"}, 2, "kasm: unknown option --tidy"},
      {{bad, output}, 1, bad + ":2:5: unexpected text after the operands"},
      {{"/no/such.kasm", output}, 1, "kasm: cannot read /no/such.kasm"},
      {{"--disassemble", bad}, 1, "kasm: " + bad + " is no program image: the header's sizes"},
      {{good, output}, 0, "assembled " + good + " into " + output + " (19 bytes)"},
      {{"--disassemble", output}, 0, "L0000:"},
  };
  for (const auto& c : cases) {
    std::ostringstream out, err;
    const int code = RunKasmTool(c.args, out, err);
    EXPECT_EQ(code, c.code) << c.first_line;
    const std::string text = c.code == 0 ? out.str() : err.str();
    // substr stops at the end of a shorter text, so missing output shows as a mismatch and not as
    // an exception.
    EXPECT_EQ(text.substr(0, c.first_line.size()), c.first_line) << text;
    // Only a wrong command line brings the usage text to the standard error; --help has it in the
    // output.
    if (c.code == 2) {
      EXPECT_NE(err.str().find("usage: kasm"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace kve::tools
