// An assembler for compiled script programs, used by tests and by the demo game's build to write
// program images. Instructions are emitted by mnemonic from an encoding table (first opcode byte,
// sub-opcode for group instructions, and the kinds of the operands that follow in the code
// stream); labels resolve the code-relative operands, which count from the instruction's first
// byte.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kve::tools {

enum class OperandKind : std::uint8_t {
  kNone,
  kI8,
  kU8,
  kI16,
  kU16,
  kI32,
  kU32,
  kI64,
  kVar,      // signed LEB128
  kTyped,    // signed LEB128 of value << 2 | width code
  kRel16,    // i16 counted from the instruction start (a label or a number)
  kLoc,      // u16: width code << 14 | distance below SP
  kOff16,    // u16 distance below SP
  kCondRel,  // u8 condition mode with bit 3 set, followed by a rel16 (the conditional jump)
  kLocList,  // u8 n, then n + 1 local descriptors
};

inline constexpr std::int16_t kSingleByte = -1;

struct InstructionEncoding {
  std::string_view mnemonic;
  std::uint8_t first = 0;
  std::int16_t second = kSingleByte;  // the sub-opcode of a group instruction
  std::array<OperandKind, 5> operands{};
};

// Width codes of typed operands and local descriptors.
inline constexpr std::uint32_t kWidth8 = 0;
inline constexpr std::uint32_t kWidth16 = 1;
inline constexpr std::uint32_t kWidth32 = 2;

struct Label {
  std::uint32_t id = 0;
};
struct Typed {
  std::uint32_t width_code = kWidth32;
  std::int32_t value = 0;
};
struct Local {
  std::uint32_t width_code = kWidth32;
  std::uint32_t distance = 0;  // bytes below SP, 0..16383
};
struct LocalList {
  std::vector<Local> locals;  // 1..256
};
using Operand = std::variant<std::int64_t, Label, Typed, Local, LocalList>;

class AssemblerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Every encoding the assembler knows, in table order.
std::span<const InstructionEncoding> InstructionEncodings();
const InstructionEncoding* FindEncoding(std::string_view mnemonic);
const InstructionEncoding* FindEncoding(std::uint8_t first, std::int16_t second);

class ScriptAssembler {
 public:
  Label NewLabel();
  // Binds the label to the current offset; a label binds once.
  void Bind(Label label);
  std::uint32_t offset() const { return static_cast<std::uint32_t>(code_.size()); }

  // One instruction: the operands match the encoding's kinds in order. Integers are range
  // checked against their kind; a kRel16 takes a Label or a displacement.
  ScriptAssembler& Emit(std::string_view mnemonic, std::initializer_list<Operand> operands = {});
  ScriptAssembler& Emit(std::string_view mnemonic, std::span<const Operand> operands);
  // A group instruction that has no row of its own in the table and no code-stream operands.
  ScriptAssembler& EmitGroup(std::uint8_t group, std::uint8_t sub);
  // $03 with 1 to 128 values, each a LEB128 operand.
  ScriptAssembler& PushVarList(std::span<const std::int32_t> values);
  // $0B: the bytes follow the instruction and are copied to the popped pointer.
  ScriptAssembler& CopyCodeBytes(std::span<const std::uint8_t> bytes);

  // Data.
  ScriptAssembler& Byte(std::uint8_t value);
  ScriptAssembler& U16(std::uint16_t value);
  ScriptAssembler& U32(std::uint32_t value);
  ScriptAssembler& Bytes(std::span<const std::uint8_t> bytes);
  // The text's bytes and a NUL.
  ScriptAssembler& String(std::string_view text);
  ScriptAssembler& Align(std::uint32_t alignment);

  // The code with every label resolved; AssemblerError for an unbound label or a displacement
  // that does not fit 16 bits.
  std::vector<std::uint8_t> Finish() const;

 private:
  struct Fixup {
    std::uint32_t at = 0;           // where the i16 goes
    std::uint32_t instruction = 0;  // the instruction start it counts from
    std::uint32_t label = 0;
  };
  void EmitOperand(OperandKind kind, const Operand& operand, std::uint32_t instruction_start);
  void Put16(std::uint16_t value);
  void PutLeb(std::int32_t value);

  std::vector<std::uint8_t> code_;
  std::vector<std::int64_t> labels_;  // bound offset or -1
  std::vector<Fixup> fixups_;
};

// A signed LEB128 number.
void AppendSignedLeb128(std::vector<std::uint8_t>& out, std::int32_t value);

// A program image: header size, code size, zero header bytes up to header_size, then the code.
std::vector<std::uint8_t> MakeProgramImage(std::span<const std::uint8_t> code,
                                           std::uint32_t header_size = 16);

}  // namespace kve::tools
