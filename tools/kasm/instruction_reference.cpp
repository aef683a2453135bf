/*
 * Builds one list of the engine's instructions by joining the assembler's encoding table, the
 * group tables of registered handlers, and the libraries' names and descriptions. The handler
 * tables decide which group rows exist; names and descriptions merely decorate them. MakeRows does
 * the join after registering the engine's handlers into the process's tables, and
 * EngineInstructionRows keeps the result. GroupRowNames and InstructionReferenceMarkdown then work
 * from such a list, the first to look rows up by name or code, the second to print them.
 */
#include "tools/kasm/instruction_reference.h"

#include <cstdio>

#include "instructions/display/display_instruction_descriptions.h"
#include "instructions/display/display_instruction_rows.h"
#include "instructions/movies/movie_instruction_descriptions.h"
#include "instructions/movies/movie_instructions.h"
#include "instructions/sound/kxef_index_instruction.h"
#include "instructions/sound/sound_instruction_descriptions.h"
#include "instructions/sound/sound_instructions.h"
#include "interpreter/instructions/instruction_descriptions.h"
#include "interpreter/vm/group_dispatch.h"
#include "shell/instructions/shell_instruction_descriptions.h"
#include "shell/instructions/shell_instructions.h"
#include "strategy/instructions/evaluation_instruction_descriptions.h"
#include "strategy/instructions/evaluation_instructions.h"

namespace kve::tools {
namespace {

// MakeRows walks the groups in this order and dereferences each one's table without a check, so a
// group listed here must have one. A group with a table but no entry here would be missing from
// the list, because its encodings are skipped too.
constexpr std::uint8_t kGroups[] = {0x7F, 0x80, 0x81, 0x90, 0x91, 0x92,
                                    0xA0, 0xB0, 0xC0, 0xD0, 0xE0};

// The map key of a group row: group 0x91 with sub 0x05 gives 0x9105, so keys sort by group, then
// by sub-opcode.
constexpr std::uint16_t Code(std::uint8_t group, std::uint8_t sub) {
  return static_cast<std::uint16_t>(group << 8 | sub);
}

// The rows that the engine program registers at start-up beside the interpreter's own.
void RegisterEngineRows() {
  RegisterShellSystemInstructions(*GroupInstructionTable(0x80), *GroupInstructionTable(0x81),
                                  *GroupInstructionTable(0xE0));
  for (const InstructionFamily& family : DisplayInstructionFamilies()) {
    InstructionTable& table = *GroupInstructionTable(family.group);
    for (const InstructionRow& row : family.rows) table[row.sub] = row.handler;
  }
  RegisterSoundInstructions(*GroupInstructionTable(0xA0));
  RegisterMovieInstructions(*GroupInstructionTable(0x91), *GroupInstructionTable(0x92));
  RegisterEvaluationInstructions();
  RegisterKxefIndexInstruction(*GroupInstructionTable(0xC0));
}

// Collects the names that the libraries' row tables give. The interpreter's and the shell's rows
// are not read here, so MakeRows falls back on the description's name for them. For a code that
// occurs twice the later assignment wins.
std::map<std::uint16_t, std::string> RowTableNames() {
  std::map<std::uint16_t, std::string> names;
  for (const InstructionFamily& family : DisplayInstructionFamilies()) {
    for (const InstructionRow& row : family.rows) names[Code(family.group, row.sub)] = row.mnemonic;
  }
  for (const SoundInstruction& row : SoundInstructions()) names[Code(0xA0, row.sub)] = row.name;
  for (const MovieInstruction& row : MovieInstructions())
    names[Code(row.group, row.sub)] = row.name;
  for (const EvaluationInstruction& row : EvaluationInstructions())
    names[Code(0xD0, row.sub)] = row.name;
  names[Code(0xC0, KxefIndexInstruction().sub)] = KxefIndexInstruction().name;
  return names;
}

// Keeps pointers to the descriptions instead of copies, so the lists must stay in place as long as
// the map is used. If two lists describe one code, the later list wins.
std::map<std::uint16_t, const InstructionDescription*> GroupDescriptions() {
  std::map<std::uint16_t, const InstructionDescription*> descriptions;
  for (const auto& list : {InterpreterInstructionDescriptions(), ShellInstructionDescriptions(),
                           DisplayInstructionDescriptions(), SoundInstructionDescriptions(),
                           MovieInstructionDescriptions(), EvaluationInstructionDescriptions()}) {
    for (const InstructionDescription& d : list) descriptions[Code(d.group, d.sub)] = &d;
  }
  return descriptions;
}

// Without a description the three fields stay null, which Cell later prints as "?".
void Describe(ReferenceRow& row, const InstructionDescription* description) {
  if (description == nullptr) return;
  row.arguments = description->arguments;
  row.pushes = description->pushes;
  row.meaning = description->meaning;
}

std::vector<ReferenceRow> MakeRows() {
  // Has to come first: the group loop below takes a non-null handler as proof that a row exists.
  RegisterEngineRows();
  std::vector<ReferenceRow> rows;
  // One-byte descriptions carry their opcode in sub, hence the lookup by encoding.first further
  // down.
  std::map<std::uint8_t, const InstructionDescription*> basic;
  for (const InstructionDescription& d : BasicInstructionDescriptions()) basic[d.sub] = &d;
  const std::map<std::uint16_t, std::string> names = RowTableNames();
  const auto descriptions = GroupDescriptions();
  for (const InstructionEncoding& encoding : InstructionEncodings()) {
    if (GroupInstructionTable(encoding.first) != nullptr) continue;  // listed with its group
    ReferenceRow row;
    row.first = encoding.first;
    row.second = encoding.second;
    row.name = encoding.mnemonic;
    row.encoding = &encoding;
    if (encoding.second == kSingleByte) {
      const auto it = basic.find(encoding.first);
      Describe(row, it == basic.end() ? nullptr : it->second);
    } else {
      const auto it =
          descriptions.find(Code(encoding.first, static_cast<std::uint8_t>(encoding.second)));
      Describe(row, it == descriptions.end() ? nullptr : it->second);
    }
    rows.push_back(row);
  }
  for (std::uint8_t group : kGroups) {
    const InstructionTable& table = *GroupInstructionTable(group);
    // The counter is an int, since a std::uint8_t would wrap to 0 after 255 and never reach 256.
    for (int sub = 0; sub < 256; ++sub) {
      if (table[sub] == nullptr) continue;
      const std::uint16_t code = Code(group, static_cast<std::uint8_t>(sub));
      ReferenceRow row;
      row.first = group;
      row.second = static_cast<std::int16_t>(sub);
      const auto description = descriptions.find(code);
      const auto name = names.find(code);
      // The row table's name takes precedence over the description's; with neither, the name stays
      // empty and GroupRowNames passes the row over.
      if (name != names.end()) {
        row.name = name->second;
      } else if (description != descriptions.end() && description->second->name != nullptr) {
        row.name = description->second->name;
      }
      row.encoding = FindEncoding(group, row.second);
      Describe(row, description == descriptions.end() ? nullptr : description->second);
      rows.push_back(row);
    }
  }
  return rows;
}

// Tells two cases apart: null, from a row without a description, gives "?", while an empty text,
// from a description with nothing to list, gives "-".
std::string Cell(const char* text) {
  std::string cell = text == nullptr ? "?" : text;
  if (cell.empty()) cell = "-";
  std::string escaped;
  for (char c : cell) {
    // An unescaped bar would end the table cell, so a|b is written as a\|b.
    if (c == '|') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

}  // namespace

// The text follows the order of encoding->operands up to the first kNone: kI8 then kRel16 give "
// i8, label".
std::string OperandSyntax(const InstructionEncoding* encoding) {
  if (encoding == nullptr) return "";
  // Opcodes 0x03 and 0x0B take a list of values of free length, so their syntax is written out
  // here.
  if (encoding->first == 0x03) return " value, ...";
  if (encoding->first == 0x0B) return " byte, ...";
  std::string text;
  for (OperandKind kind : encoding->operands) {
    if (kind == OperandKind::kNone) break;
    text += text.empty() ? " " : ", ";
    switch (kind) {
      case OperandKind::kI8:
        text += "i8";
        break;
      case OperandKind::kU8:
        text += "u8";
        break;
      case OperandKind::kI16:
        text += "i16";
        break;
      case OperandKind::kU16:
        text += "u16";
        break;
      case OperandKind::kI32:
        text += "i32";
        break;
      case OperandKind::kU32:
        text += "u32";
        break;
      case OperandKind::kI64:
        text += "i64";
        break;
      case OperandKind::kVar:
        text += "var";
        break;
      case OperandKind::kTyped:
        text += "wN:value";
        break;
      case OperandKind::kRel16:
        text += "label";
        break;
      case OperandKind::kLoc:
        text += "local(wN, distance)";
        break;
      case OperandKind::kOff16:
        text += "distance";
        break;
      case OperandKind::kCondRel:
        text += "mode, label";
        break;
      case OperandKind::kLocList:
        text += "[local(wN, distance), ...]";
        break;
      case OperandKind::kNone:
        break;
    }
  }
  return text;
}

// The static makes the registration and the join happen once, on the first call; later calls share
// the same vector.
const std::vector<ReferenceRow>& EngineInstructionRows() {
  static const std::vector<ReferenceRow> rows = MakeRows();
  return rows;
}

// Rows with an encoding are left out because the assembler finds those by mnemonic itself. If two
// codes share a name, emplace keeps the first, so Find returns the earlier row while NameOf still
// answers for both codes.
GroupRowNames::GroupRowNames(const std::vector<ReferenceRow>& rows) {
  for (const ReferenceRow& row : rows) {
    if (row.second == kSingleByte || row.name.empty() || row.encoding != nullptr) continue;
    const GroupCode code{row.first, static_cast<std::uint8_t>(row.second)};
    by_name_.emplace(row.name, code);
    by_code_.emplace(Code(code.group, code.sub), row.name);
  }
}

std::optional<GroupCode> GroupRowNames::Find(const std::string& name) const {
  const auto it = by_name_.find(name);
  if (it == by_name_.end()) return std::nullopt;
  return it->second;
}

// The pointer leads into by_code_ and is valid only while this object lives.
const std::string* GroupRowNames::NameOf(std::uint8_t group, std::uint8_t sub) const {
  const auto it = by_code_.find(Code(group, sub));
  return it == by_code_.end() ? nullptr : &it->second;
}

std::string InstructionReferenceMarkdown(const std::vector<ReferenceRow>& rows) {
  std::string text =
      "# Instructions\n\n"
      "Generated by `kasm --list` from the engine's row tables. Arguments are listed in the order "
      "a\n"
      "program pushes them (the last one is on top); the operands written after a name in a\n"
      "source line are stored in the code after the instruction's bytes.\n";
  int section = -1;
  for (const ReferenceRow& row : rows) {
    const int group = row.second == kSingleByte ? 0 : row.first;
    // A heading is written whenever the section changes, not once per group, so rows of one group
    // must be adjacent in the input. The start value -1 matches no group, which gives the first
    // row its heading.
    if (group != section) {
      section = group;
      char heading[64];
      if (group == 0) {
        std::snprintf(heading, sizeof heading, "\n## One-byte instructions\n\n");
      } else {
        std::snprintf(heading, sizeof heading, "\n## Group $%02X\n\n", group);
      }
      text += heading;
      text += "| code | name | arguments | pushes | meaning |\n|---|---|---|---|---|\n";
    }
    char code[16];
    if (row.second == kSingleByte) {
      std::snprintf(code, sizeof code, "$%02X", row.first);
    } else {
      std::snprintf(code, sizeof code, "$%02X%02X", row.first, row.second);
    }
    text += std::string("| ") + code + " | `" + row.name + OperandSyntax(row.encoding) + "` | " +
            Cell(row.arguments) + " | " + Cell(row.pushes) + " | " + Cell(row.meaning) + " |\n";
  }
  return text;
}

}  // namespace kve::tools
