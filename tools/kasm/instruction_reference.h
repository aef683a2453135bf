// The instructions the engine registers, as a game maker sees them: the one-byte instructions by
// the script assembler's mnemonics, and every row that the engine's libraries register into the
// group tables, by the name its row table gives it, with the description kept beside it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/script_assembler.h"

namespace kve::tools {

struct ReferenceRow {
  std::uint8_t first = 0;
  std::int16_t second = kSingleByte;  // the sub-opcode of a group row
  std::string name;                   // empty when no table names the row
  const char* arguments = nullptr;    // null when the row has no description
  const char* pushes = nullptr;
  const char* meaning = nullptr;
  const InstructionEncoding* encoding = nullptr;  // the assembler's row, when it has one
};

// The one-byte instructions (and the user-defined instruction rows) of the assembler's table,
// then each group's registered rows in sub-opcode order. The engine's rows are registered into
// this process's group tables on the first call.
const std::vector<ReferenceRow>& EngineInstructionRows();

// The group rows by name, for the text assembler; an assembler mnemonic is looked up in the
// assembler's own table first.
struct GroupCode {
  std::uint8_t group = 0;
  std::uint8_t sub = 0;
};
class GroupRowNames {
 public:
  explicit GroupRowNames(const std::vector<ReferenceRow>& rows);
  std::optional<GroupCode> Find(const std::string& name) const;
  const std::string* NameOf(std::uint8_t group, std::uint8_t sub) const;

 private:
  std::map<std::string, GroupCode> by_name_;
  std::map<std::uint16_t, std::string> by_code_;
};

// The code-stream operands of an assembler row as a source line writes them (" i8", " label"),
// empty for none.
std::string OperandSyntax(const InstructionEncoding* encoding);

// The reference in the form of docs/instructions.md: a section per group, a table row per
// instruction with its code, name, arguments in push order, what it pushes and its meaning.
std::string InstructionReferenceMarkdown(const std::vector<ReferenceRow>& rows);

}  // namespace kve::tools
