/*
 * Turns mnemonics and operands into script bytecode, driven by one constant table of encodings.
 * Emitting looks up the row, checks the operand count, then appends the opcode and each operand to
 * a growing code buffer. A reference to a label is written as two zero bytes and remembered as a
 * fixup, so a label may be bound before or after its use. Finishing patches those places in a copy
 * of the buffer, by which time each referenced label must be bound. The result can then be wrapped
 * in a program image. Unusable input is reported by throwing AssemblerError.
 */
#include "tools/script_assembler.h"

#include <cstdio>
#include <limits>

namespace kve::tools {
namespace {

using K = OperandKind;

// Leaves second at kSingleByte, which is -1 and so can't be mistaken for a real sub-opcode from 0
// to 255. Emit writes no second byte for such a row.
constexpr InstructionEncoding Op(std::string_view mnemonic, std::uint8_t first,
                                 std::array<OperandKind, 5> operands = {}) {
  return {mnemonic, first, kSingleByte, operands};
}
constexpr InstructionEncoding Group(std::string_view mnemonic, std::uint8_t first,
                                    std::uint8_t second, std::array<OperandKind, 5> operands = {}) {
  return {mnemonic, first, second, operands};
}

// $03 and $0B have operands whose count depends on their own bytes; they are emitted through
// PushVarList and CopyCodeBytes.
constexpr InstructionEncoding kEncodings[] = {
    Op("push_i8", 0x00, {K::kI8}),
    Op("push_i16", 0x01, {K::kI16}),
    Op("push_i32", 0x02, {K::kI32}),
    Op("push_var_list", 0x03),
    Op("push_stack_pointer", 0x04, {K::kU16}),
    Op("push_code_pointer", 0x05, {K::kRel16}),
    Op("push_code_offset", 0x06, {K::kRel16}),
    Op("load", 0x08, {K::kU8}),
    Op("store", 0x09, {K::kU8}),
    Op("store_value_first", 0x0A, {K::kU8}),
    Op("copy_code_bytes", 0x0B),
    Op("store_many", 0x0C, {K::kU8, K::kU8}),
    Op("store_typed", 0x0D, {K::kTyped}),
    Op("store_local_typed", 0x0E, {K::kOff16, K::kTyped}),
    Op("store_local", 0x0F, {K::kLoc}),
    Op("push_sp", 0x10),
    Op("set_sp", 0x11),
    Op("add_sp", 0x12, {K::kVar}),
    Op("jump", 0x13, {K::kRel16}),
    Op("jump_stack", 0x14),
    Op("branch_if", 0x15, {K::kU8}),
    Op("branch_if_to", 0x15, {K::kCondRel}),
    Op("call_stack", 0x16),
    Op("ret", 0x17),
    Op("load_address", 0x18, {K::kU32}),
    Op("push_local", 0x19, {K::kLoc}),
    Op("push_local_add", 0x1A, {K::kLoc, K::kVar}),
    Op("push_local_mul_add", 0x1B, {K::kLoc, K::kVar}),
    Op("push_local_shift", 0x1C, {K::kLoc, K::kI8}),
    Op("push_local_mul", 0x1D, {K::kLoc}),
    Op("push_div_by_local", 0x1E, {K::kLoc}),
    Op("load_at_offset", 0x1F, {K::kTyped}),
    Op("add", 0x20),
    Op("sub", 0x21),
    Op("mul", 0x22),
    Op("div", 0x23),
    Op("mod", 0x24),
    Op("and", 0x25),
    Op("or", 0x26),
    Op("xor", 0x27),
    Op("not", 0x28),
    Op("shl", 0x29),
    Op("shr", 0x2A),
    Op("sar", 0x2B),
    Op("add_imm", 0x2C, {K::kVar}),
    Op("mul_imm", 0x2D, {K::kVar}),
    Op("mul_add_imm", 0x2E, {K::kVar}),
    Op("div_imm", 0x2F, {K::kVar}),
    Op("eq", 0x30),
    Op("ne", 0x31),
    Op("le", 0x32),
    Op("ge", 0x33),
    Op("lt", 0x34),
    Op("gt", 0x35),
    Op("compare_imm", 0x36, {K::kU8, K::kVar}),
    Op("branch_compare_imm", 0x37, {K::kU8, K::kRel16, K::kVar}),
    Op("logical_and", 0x38),
    Op("logical_or", 0x39),
    Op("logical_not", 0x3A),
    Op("branch_compare", 0x3B, {K::kU8, K::kRel16}),
    Op("shift_imm", 0x3C, {K::kI8}),
    Op("store_operator", 0x3E, {K::kU8}),
    Op("store_operator_imm", 0x3F, {K::kU8, K::kVar}),
    Op("select", 0x40),
    Op("mul_div", 0x42),
    Op("vector_angle", 0x43),
    Op("vector_length", 0x44),
    Op("rotate_vector", 0x45),
    Op("lerp_int", 0x46),
    Op("lerp_fixed", 0x47),
    Op("sin", 0x48),
    Op("cos", 0x49),
    Op("add64", 0x50),
    Op("sub64", 0x51),
    Op("mul64", 0x52),
    Op("div64", 0x53),
    Op("mod64", 0x54),
    Op("pow_fixed", 0x55),
    Op("mul_fixed", 0x56),
    Op("div_fixed", 0x57),
    Op("add4", 0x58),
    Op("sub4", 0x59),
    Op("mul4", 0x5A),
    Op("div4", 0x5B),
    Op("normalize", 0x5D),
    Op("scale4", 0x5E),
    Op("div4_scalar", 0x5F),
    Op("copy_bytes", 0x60),
    Op("clear_bytes", 0x61),
    Op("fill_bytes", 0x62),
    Op("compare_bytes", 0x63),
    Op("fill_elements", 0x64),
    Op("find_element", 0x65),
    Op("find_string", 0x66),
    Op("replace_strings", 0x67),
    Op("string_length", 0x68),
    Op("string_equal", 0x69),
    Op("copy_string", 0x6A),
    Op("concat_strings", 0x6B),
    Op("char_info", 0x6C),
    Op("lower_case", 0x6D),
    Op("quote_string", 0x6E),
    Op("format_string", 0x6F),
    Op("alloc_local", 0x70),
    Op("free_local", 0x71),
    Op("memory_watch", 0x74),
    Op("watch_region", 0x75),
    Op("object_count", 0x77),
    Op("yes_no_box", 0x78),
    Op("debug_string", 0x79),
    Op("debug_number", 0x7A),
    Op("dump_memory", 0x7B),
    Op("choose_font", 0x7C),
    Op("hex_dump", 0x7D),
    Op("set_clipboard", 0x7E),
    Op("store_locals", 0xE2, {K::kLocList}),
    Op("push_locals", 0xE3, {K::kLocList}),
    Op("load_local_offset", 0xE4, {K::kLoc, K::kTyped}),
    Op("load_local_scaled", 0xE5, {K::kLoc, K::kTyped}),
    Op("store_local_offset", 0xE6, {K::kLoc, K::kTyped}),
    Op("store_local_scaled", 0xE7, {K::kLoc, K::kTyped}),
    Op("select_to_local", 0xE8, {K::kLoc}),
    Op("store_at_local", 0xE9, {K::kLoc, K::kU16}),
    Op("store_imm_at_local", 0xEA, {K::kLoc, K::kU16, K::kVar}),
    Op("copy_bytes_imm", 0xEC, {K::kVar}),
    Op("copy_from_locals", 0xED, {K::kOff16, K::kVar}),
    Op("call", 0xEE, {K::kRel16}),
    Op("call_indirect", 0xEF, {K::kU32}),
    Op("store_local_sum_at", 0xF0, {K::kU32, K::kLoc, K::kVar}),
    Op("store_local_sum_local", 0xF1, {K::kOff16, K::kLoc, K::kVar}),
    Op("store_local_sum_indirect", 0xF2, {K::kOff16, K::kU16, K::kLoc, K::kVar}),
    Op("store_local_scaled_local", 0xF4, {K::kOff16, K::kU32, K::kLoc, K::kI16}),
    Op("store_local_scaled_sum", 0xF5, {K::kOff16, K::kOff16, K::kI16, K::kLoc, K::kI16}),
    Op("push_local_element", 0xF7, {K::kLoc, K::kU16, K::kI16}),
    Op("push_local_scaled_imm", 0xF8, {K::kI32, K::kOff16, K::kI16}),
    Op("push_local_sum", 0xF9, {K::kOff16, K::kI16, K::kOff16, K::kI16}),
    Op("push_static_element", 0xFA, {K::kU32, K::kLoc, K::kI16}),
    Op("push_local_array_element", 0xFB, {K::kOff16, K::kLoc, K::kI16}),
    Group("sort_records", 0x7F, 0x00),
    Group("block_create", 0x7F, 0x80),
    Group("block_delete", 0x7F, 0x81),
    Group("block_resize", 0x7F, 0x82),
    Group("block_size", 0x7F, 0x83),
    Group("block_write", 0x7F, 0x84),
    Group("block_read", 0x7F, 0x85),
    Group("block_insert", 0x7F, 0x86),
    Group("text_create", 0x7F, 0x88),
    Group("text_delete", 0x7F, 0x89),
    Group("text_insert", 0x7F, 0x8A),
    Group("text_set", 0x7F, 0x8B),
    Op("call_user", 0xFF, {K::kU8}),
    Group("register_user", 0xFF, 0xF0),
    Group("unregister_user", 0xFF, 0xF1),
    Group("return_user", 0xFF, 0xF8),
};

// The first bytes EmitGroup accepts. Of these only 0x7F also has rows in the encoding table; 0xFF
// has group rows there but is not accepted here, so those go through Emit.
constexpr std::uint8_t kGroupBytes[] = {0x7F, 0x80, 0x81, 0x90, 0x91, 0x92,
                                        0xA0, 0xB0, 0xC0, 0xD0, 0xE0};

bool IsGroupByte(std::uint8_t byte) {
  for (std::uint8_t group : kGroupBytes) {
    if (group == byte) return true;
  }
  return false;
}

// Accepts only the integer alternative of the variant. A Label, Typed, Local or LocalList in a
// numeric place throws instead of being converted.
std::int64_t IntegerOperand(const Operand& operand, std::string_view mnemonic) {
  if (const auto* value = std::get_if<std::int64_t>(&operand)) return *value;
  throw AssemblerError("operand of " + std::string(mnemonic) + " must be a number");
}

// Both bounds are inclusive. Values arrive as 64-bit numbers, so one that is too large for its
// operand is still seen whole here, before the caller narrows it.
void CheckRange(std::int64_t value, std::int64_t low, std::int64_t high,
                std::string_view mnemonic) {
  if (value < low || value > high) {
    throw AssemblerError("operand " + std::to_string(value) + " of " + std::string(mnemonic) +
                         " is out of range");
  }
}

// Packs the width code into the top 2 bits and the distance into the low 14. Width code 2 at
// distance 8 gives 0x8000 | 8 = 0x8008. The limits keep either part from spilling into the other.
std::uint16_t LocalDescriptor(const Local& local) {
  if (local.width_code > 3 || local.distance > 0x3FFF) {
    throw AssemblerError("local descriptor out of range");
  }
  return static_cast<std::uint16_t>(local.width_code << 14 | local.distance);
}

}  // namespace

std::span<const InstructionEncoding> InstructionEncodings() { return kEncodings; }

// A linear search for an exact match. The pointer refers to the static table, so it stays valid;
// an unknown mnemonic gives null.
const InstructionEncoding* FindEncoding(std::string_view mnemonic) {
  for (const InstructionEncoding& encoding : kEncodings) {
    if (encoding.mnemonic == mnemonic) return &encoding;
  }
  return nullptr;
}

// Pass kSingleByte as second to find a row without a sub-opcode. The first match in table order
// wins, which matters for 0x15: the lookup returns branch_if, not branch_if_to, which shares its
// opcode.
const InstructionEncoding* FindEncoding(std::uint8_t first, std::int16_t second) {
  for (const InstructionEncoding& encoding : kEncodings) {
    if (encoding.first == first && encoding.second == second) return &encoding;
  }
  return nullptr;
}

// Writes 7 bits at a time, lowest first, with bit 7 set on each byte but the last. A 32-bit value
// takes at most 5 bytes.
void AppendSignedLeb128(std::vector<std::uint8_t>& out, std::int32_t value) {
  std::int64_t rest = value;
  for (;;) {
    const std::uint8_t group = static_cast<std::uint8_t>(rest & 0x7F);
    rest >>= 7;
    // The number ends only when what is left is pure sign and bit 6 of this group already shows
    // that sign. 63 fits in 0x3F, but 64 has bit 6 set and would read as negative, so it becomes
    // 0xC0 0x00. -1 is the single byte 0x7F.
    const bool done = (rest == 0 && (group & 0x40) == 0) || (rest == -1 && (group & 0x40) != 0);
    out.push_back(done ? group : static_cast<std::uint8_t>(group | 0x80));
    if (done) return;
  }
}

std::vector<std::uint8_t> MakeProgramImage(std::span<const std::uint8_t> code,
                                           std::uint32_t header_size) {
  // The two 32-bit sizes written below fill the first 8 bytes, so a shorter header would be
  // written past its end.
  if (header_size < 8) throw AssemblerError("a program header holds at least 8 bytes");
  std::vector<std::uint8_t> image(header_size, 0);
  const auto put32 = [&image](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) image[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  put32(0, header_size);
  put32(4, static_cast<std::uint32_t>(code.size()));
  // The code goes after the header, so its offset 0 lies at header_size in the image. With a
  // 16-byte header and 3 bytes of code, the image starts 10 00 00 00 03 00 00 00, then has 8 zeros
  // and the code: 19 bytes.
  image.insert(image.end(), code.begin(), code.end());
  return image;
}

// The id is an index into this assembler's labels_, so a label has meaning only for the assembler
// that made it. -1 marks it as not yet bound, since 0 is a valid offset.
Label ScriptAssembler::NewLabel() {
  labels_.push_back(-1);
  return Label{static_cast<std::uint32_t>(labels_.size() - 1)};
}

// Call this just before emitting what the label should point at, because it takes the current end
// of the code. If alignment is needed, align first, or the label points at the padding.
void ScriptAssembler::Bind(Label label) {
  if (label.id >= labels_.size()) throw AssemblerError("unknown label");
  if (labels_[label.id] >= 0) throw AssemblerError("label bound twice");
  labels_[label.id] = offset();
}

// Low byte first, the order that Finish also uses when it patches a displacement.
void ScriptAssembler::Put16(std::uint16_t value) {
  code_.push_back(static_cast<std::uint8_t>(value));
  code_.push_back(static_cast<std::uint8_t>(value >> 8));
}

void ScriptAssembler::PutLeb(std::int32_t value) { AppendSignedLeb128(code_, value); }

// Appends one operand in the form its kind asks for. The opcode is already in the buffer at this
// point, so an operand refused here leaves the start of its instruction behind in code_.
// instruction_start is used only for label references.
void ScriptAssembler::EmitOperand(OperandKind kind, const Operand& operand,
                                  std::uint32_t instruction_start) {
  // The mnemonic isn't passed down, so range errors from here name the operand's owner just as
  // "instruction".
  constexpr std::string_view kWhat = "instruction";
  switch (kind) {
    case K::kNone:
      return;
    case K::kI8: {
      const std::int64_t value = IntegerOperand(operand, kWhat);
      // Takes signed and unsigned spellings of a byte: -1 and 255 both become 0xFF.
      CheckRange(value, -128, 255, kWhat);
      code_.push_back(static_cast<std::uint8_t>(value));
      return;
    }
    case K::kU8: {
      const std::int64_t value = IntegerOperand(operand, kWhat);
      CheckRange(value, 0, 255, kWhat);
      code_.push_back(static_cast<std::uint8_t>(value));
      return;
    }
    case K::kI16:
    case K::kU16:
    case K::kOff16: {
      const std::int64_t value = IntegerOperand(operand, kWhat);
      // Unlike the 8-bit and 32-bit signed kinds, kI16 takes no unsigned spelling: 65535 is
      // refused for it and -1 is refused for the other two.
      CheckRange(value, kind == K::kI16 ? -32768 : 0, kind == K::kI16 ? 32767 : 65535, kWhat);
      Put16(static_cast<std::uint16_t>(value));
      return;
    }
    case K::kI32:
    case K::kU32: {
      const std::int64_t value = IntegerOperand(operand, kWhat);
      // The range spans signed and unsigned 32-bit numbers, so -1 and 0xFFFFFFFF are both accepted
      // and give the same four bytes.
      CheckRange(value, std::numeric_limits<std::int32_t>::min(),
                 std::numeric_limits<std::uint32_t>::max(), kWhat);
      for (int i = 0; i < 4; ++i) code_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
      return;
    }
    case K::kI64: {
      const std::int64_t value = IntegerOperand(operand, kWhat);
      for (int i = 0; i < 8; ++i) code_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
      return;
    }
    case K::kVar: {
      const std::int64_t value = IntegerOperand(operand, kWhat);
      // Limited to signed 32 bits, because the variable-length form keeps the sign: 0xFFFFFFFF is
      // refused here, and -1 must be written as -1.
      CheckRange(value, std::numeric_limits<std::int32_t>::min(),
                 std::numeric_limits<std::int32_t>::max(), kWhat);
      PutLeb(static_cast<std::int32_t>(value));
      return;
    }
    case K::kTyped: {
      const auto* typed = std::get_if<Typed>(&operand);
      if (typed == nullptr || typed->width_code > 3) throw AssemblerError("typed operand expected");
      // Two bits go to the width code, so the value must fit in 30 signed bits or the shift would
      // lose its top bits.
      CheckRange(typed->value, -(1 << 29), (1 << 29) - 1, kWhat);
      // Shifts as unsigned and converts back, which keeps the sign. Value 5 with width code 2
      // gives 5 * 4 + 2 = 22, the byte 0x16; value -1 with width code 2 gives -2, the byte 0x7E.
      PutLeb(static_cast<std::int32_t>(static_cast<std::uint32_t>(typed->value) << 2 |
                                       typed->width_code));
      return;
    }
    case K::kLoc: {
      const auto* local = std::get_if<Local>(&operand);
      if (local == nullptr) throw AssemblerError("local descriptor expected");
      Put16(LocalDescriptor(*local));
      return;
    }
    case K::kLocList: {
      const auto* list = std::get_if<LocalList>(&operand);
      if (list == nullptr || list->locals.empty() || list->locals.size() > 256) {
        throw AssemblerError("a list of 1 to 256 locals expected");
      }
      // Stores the count less one, so that 256 locals fit in a byte. An empty list has no
      // encoding, which is why it is refused above.
      code_.push_back(static_cast<std::uint8_t>(list->locals.size() - 1));
      for (const Local& local : list->locals) Put16(LocalDescriptor(local));
      return;
    }
    case K::kCondRel:
      // The mode byte; the displacement follows as the next operand.
      {
        const std::int64_t mode = IntegerOperand(operand, kWhat);
        CheckRange(mode, 0, 255, kWhat);
        // Bit 3 is forced on, so the caller passes the plain mode: 1 is written as 0x09. The plain
        // branch_if row writes its mode byte unchanged.
        code_.push_back(static_cast<std::uint8_t>(mode | 8));
      }
      return;
    case K::kRel16: {
      if (const auto* label = std::get_if<Label>(&operand)) {
        if (label->id >= labels_.size()) throw AssemblerError("unknown label");
        // Must come before Put16, because offset() is then still the place of the two bytes to
        // patch. The instruction start is stored as well, since the operand may lie several bytes
        // after it.
        fixups_.push_back({offset(), instruction_start, label->id});
        Put16(0);
        return;
      }
      const std::int64_t value = IntegerOperand(operand, kWhat);
      // A number is taken as a finished displacement and gets no fixup, so it doesn't follow later
      // changes to the code around it.
      CheckRange(value, -32768, 32767, kWhat);
      Put16(static_cast<std::uint16_t>(value));
      return;
    }
  }
}

ScriptAssembler& ScriptAssembler::Emit(std::string_view mnemonic,
                                       std::initializer_list<Operand> operands) {
  return Emit(mnemonic, std::span<const Operand>(operands.begin(), operands.size()));
}

// Checks the mnemonic and the operand count before it appends anything, so those errors leave the
// code unchanged. Returns the assembler so that calls can be chained.
ScriptAssembler& ScriptAssembler::Emit(std::string_view mnemonic,
                                       std::span<const Operand> operands) {
  const InstructionEncoding* encoding = FindEncoding(mnemonic);
  if (encoding == nullptr) throw AssemblerError("unknown mnemonic " + std::string(mnemonic));
  // The table rows of these two carry no operand kinds, so without this check they would be
  // written as a bare opcode, lacking the count and data that must follow.
  if (encoding->first == 0x03 || encoding->first == 0x0B) {
    throw AssemblerError(std::string(mnemonic) + " is emitted with its own function");
  }
  // The kinds as the caller sees them. kCondRel stands for two operands, so branch_if_to, with one
  // kind in its row, takes a mode and then a label or displacement.
  std::vector<OperandKind> kinds;
  for (OperandKind kind : encoding->operands) {
    if (kind == K::kNone) break;
    kinds.push_back(kind);
    if (kind == K::kCondRel) kinds.push_back(K::kRel16);
  }
  if (kinds.size() != operands.size()) {
    throw AssemblerError(std::string(mnemonic) + " takes " + std::to_string(kinds.size()) +
                         " operands");
  }
  // After 0xFF, second bytes from 0xF0 up are kept apart from user instruction numbers: 0xF0, 0xF1
  // and 0xF8 are sub-opcodes in the table. The count check above must come first, since it
  // guarantees that front() exists.
  if (encoding->first == 0xFF && encoding->second == kSingleByte &&
      IntegerOperand(operands.front(), mnemonic) >= 0xF0) {
    throw AssemblerError("user-defined instruction numbers run from 0 to 239");
  }
  // Taken before the opcode is appended, because displacements count from the instruction's first
  // byte and not from the operand or the next instruction.
  const std::uint32_t start = offset();
  code_.push_back(encoding->first);
  if (encoding->second != kSingleByte) code_.push_back(static_cast<std::uint8_t>(encoding->second));
  std::size_t index = 0;
  // The kinds and operands advance together; the count check above keeps the index in range.
  for (const Operand& operand : operands) EmitOperand(kinds[index++], operand, start);
  return *this;
}

// Only the group byte is checked. The sub-opcode is written as given, whether or not the table has
// a row for it.
ScriptAssembler& ScriptAssembler::EmitGroup(std::uint8_t group, std::uint8_t sub) {
  if (!IsGroupByte(group)) throw AssemblerError("not a group byte");
  code_.push_back(group);
  code_.push_back(sub);
  return *this;
}

ScriptAssembler& ScriptAssembler::PushVarList(std::span<const std::int32_t> values) {
  if (values.empty() || values.size() > 128) throw AssemblerError("1 to 128 values expected");
  code_.push_back(0x03);
  // The count is stored less one, as in a list of locals. The values 1, 2, 300 give 03 02 01 02 AC
  // 02: opcode, count less one, two single-byte numbers and a two-byte one.
  code_.push_back(static_cast<std::uint8_t>(values.size() - 1));
  for (std::int32_t value : values) PutLeb(value);
  return *this;
}

ScriptAssembler& ScriptAssembler::CopyCodeBytes(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > 255) throw AssemblerError("at most 255 bytes");
  code_.push_back(0x0B);
  // Here the count is stored as it is, unlike in PushVarList, so zero bytes are allowed and 255 is
  // the most that fits.
  code_.push_back(static_cast<std::uint8_t>(bytes.size()));
  return Bytes(bytes);
}

ScriptAssembler& ScriptAssembler::Byte(std::uint8_t value) {
  code_.push_back(value);
  return *this;
}

ScriptAssembler& ScriptAssembler::U16(std::uint16_t value) {
  Put16(value);
  return *this;
}

// Writes a plain number without a fixup, low byte first. A label's offset can't be put here to be
// filled in later, because fixups are 16 bits wide and relative.
ScriptAssembler& ScriptAssembler::U32(std::uint32_t value) {
  for (int i = 0; i < 4; ++i) code_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return *this;
}

ScriptAssembler& ScriptAssembler::Bytes(std::span<const std::uint8_t> bytes) {
  code_.insert(code_.end(), bytes.begin(), bytes.end());
  return *this;
}

// A NUL inside the text is copied like any other byte, so a reader that stops at the first NUL
// would see only the part before it.
ScriptAssembler& ScriptAssembler::String(std::string_view text) {
  code_.insert(code_.end(), text.begin(), text.end());
  code_.push_back(0);
  return *this;
}

// Pads with zero bytes, counted from the start of the code and not of the program image. With 5
// bytes written and an alignment of 4, three zeros bring the size to 8.
ScriptAssembler& ScriptAssembler::Align(std::uint32_t alignment) {
  // Zero means no alignment, and returning here also keeps the remainder below from dividing by
  // zero.
  if (alignment == 0) return *this;
  while (code_.size() % alignment != 0) code_.push_back(0);
  return *this;
}

// Patches a copy and leaves code_ and the fixups as they were, so it can be called again after
// more code is added. Only labels that are referenced are checked; one that was created but never
// used may stay unbound.
std::vector<std::uint8_t> ScriptAssembler::Finish() const {
  std::vector<std::uint8_t> code = code_;
  for (const Fixup& fixup : fixups_) {
    const std::int64_t target = labels_[fixup.label];
    if (target < 0) throw AssemblerError("label " + std::to_string(fixup.label) + " not bound");
    // Negative for a label before the instruction. An instruction at offset 10 that refers to a
    // label bound at 4 gets -6, stored as FA FF.
    const std::int64_t displacement = target - static_cast<std::int64_t>(fixup.instruction);
    CheckRange(displacement, -32768, 32767, "label displacement");
    // Overwrites the two zero bytes reserved by EmitOperand. The code keeps its length, so offsets
    // already bound stay correct.
    code[fixup.at] = static_cast<std::uint8_t>(displacement);
    code[fixup.at + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(displacement) >> 8);
  }
  return code;
}

}  // namespace kve::tools
