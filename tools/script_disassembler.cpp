/*
 * Walks compiled code from front to back and renders it as text, one line per instruction.
 * Disassemble owns the loop and the line prefix, DecodeInstruction chooses an encoding from the
 * first byte and sometimes the second, and DecodeOperand consumes the operand bytes in order. They
 * share one reader, whose position is the only state carried between them. A nullopt travels up to
 * Disassemble, which rewinds and shows a single raw byte, so the loop advances on every pass.
 */
#include "tools/script_disassembler.h"

#include <cstdio>
#include <optional>

#include "tools/code_reader.h"
#include "tools/script_assembler.h"

namespace kve::tools {
namespace {

using Reader = CodeReader;

std::string Hex(std::uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "$%llX", static_cast<unsigned long long>(value));
  return text;
}

std::string LocalText(std::uint16_t descriptor) {
  // The top two bits are the width code and the low fourteen the index, so 0x8005 reads as
  // local(w2, 5).
  return "local(w" + std::to_string(descriptor >> 14) + ", " + std::to_string(descriptor & 0x3FFF) +
         ")";
}

// The operand text, or nullopt when the code ends inside it.
std::optional<std::string> DecodeOperand(OperandKind kind, Reader& reader, std::size_t start) {
  switch (kind) {
    case OperandKind::kNone:
      return std::string();
    case OperandKind::kI8: {
      auto v = reader.Fixed(1);
      if (!v) return std::nullopt;
      return std::to_string(static_cast<std::int8_t>(*v));
    }
    case OperandKind::kU8: {
      auto v = reader.Fixed(1);
      if (!v) return std::nullopt;
      return std::to_string(*v);
    }
    case OperandKind::kI16: {
      auto v = reader.Fixed(2);
      if (!v) return std::nullopt;
      return std::to_string(static_cast<std::int16_t>(*v));
    }
    case OperandKind::kU16:
    case OperandKind::kOff16: {
      auto v = reader.Fixed(2);
      if (!v) return std::nullopt;
      return std::to_string(*v);
    }
    case OperandKind::kI32:
    case OperandKind::kU32: {
      auto v = reader.Fixed(4);
      if (!v) return std::nullopt;
      return Hex(*v);
    }
    case OperandKind::kI64: {
      auto v = reader.Fixed(8);
      if (!v) return std::nullopt;
      return Hex(*v);
    }
    case OperandKind::kVar: {
      auto v = reader.Leb();
      if (!v) return std::nullopt;
      return std::to_string(*v);
    }
    case OperandKind::kTyped: {
      auto v = reader.Leb();
      if (!v) return std::nullopt;
      char text[32];
      // The low two bits hold the width code and the rest the value: 13 gives w1:3.
      std::snprintf(text, sizeof text, "w%d:%d", *v & 3, *v >> 2);
      return std::string(text);
    }
    case OperandKind::kRel16: {
      auto v = reader.Fixed(2);
      if (!v) return std::nullopt;
      // The displacement is signed and counts from the instruction's first byte, not from the end
      // of the operand. At start 0x10, a stored 0xFFF0 is -16 and gives target 0000.
      const std::int64_t target = static_cast<std::int64_t>(start) + static_cast<std::int16_t>(*v);
      char text[32];
      std::snprintf(text, sizeof text, "-> %04llX", static_cast<long long>(target));
      return std::string(text);
    }
    case OperandKind::kLoc: {
      auto v = reader.Fixed(2);
      if (!v) return std::nullopt;
      return LocalText(static_cast<std::uint16_t>(*v));
    }
    // Reads just the condition byte; DecodeInstruction reads the 16-bit displacement that follows
    // it.
    case OperandKind::kCondRel: {
      auto v = reader.Fixed(1);
      if (!v) return std::nullopt;
      return std::to_string(*v);
    }
    case OperandKind::kLocList: {
      auto count = reader.Fixed(1);
      if (!count) return std::nullopt;
      std::string text = "[";
      // The count byte holds one less than the number of locals, so 0 means one entry and 255
      // means 256.
      for (std::uint64_t i = 0; i <= *count; ++i) {
        auto v = reader.Fixed(2);
        if (!v) return std::nullopt;
        text += (i == 0 ? "" : ", ") + LocalText(static_cast<std::uint16_t>(*v));
      }
      return text + "]";
    }
  }
  return std::nullopt;
}

// The text of the instruction at the reader's position, or nullopt when it does not decode.
std::optional<std::string> DecodeInstruction(std::span<const std::uint8_t> code, Reader& reader) {
  // The reader must not be at the end, because the first byte is fetched unchecked; the loop in
  // Disassemble tests done() beforehand.
  const std::size_t start = reader.position();
  const std::uint8_t first = code[start];
  reader.Seek(start + 1);
  if (first == 0x03) {
    auto form = reader.Fixed(1);
    if (!form) return std::nullopt;
    std::string text = "push_var_list";
    // Below 0x80 the form byte is the number of variables less one: form 2 is followed by three
    // LEB values.
    if (*form < 0x80) {
      for (std::uint64_t i = 0; i <= *form; ++i) {
        auto v = reader.Leb();
        if (!v) return std::nullopt;
        text += (i == 0 ? " " : ", ") + std::to_string(*v);
      }
      return text;
    }
    // With one of bits 2 to 6 set, the form is shown as it is and decoding resumes right after the
    // form byte.
    if ((*form & 0x7C) != 0) return text + " form " + Hex(*form);
    // The low two bits pick the immediate's size, so form 0x82 is followed by four bytes.
    const std::size_t widths[] = {1, 2, 4, 8};
    auto v = reader.Fixed(widths[*form & 3]);
    if (!v) return std::nullopt;
    return text + " immediate " + Hex(*v);
  }
  if (first == 0x0B) {
    auto n = reader.Fixed(1);
    if (!n) return std::nullopt;
    // Compares with what is left after the length byte, so a block running past the end fails
    // before the seek. The skipped bytes are data and must not be decoded as instructions.
    if (code.size() - reader.position() < *n) return std::nullopt;
    reader.Seek(reader.position() + *n);
    return "copy_code_bytes " + std::to_string(*n) + " bytes";
  }
  const InstructionEncoding* encoding = nullptr;
  if (first == 0x15) {
    auto mode = reader.Fixed(1);
    if (!mode) return std::nullopt;
    // The mode byte was read only to choose between the two mnemonics by bit 3. Stepping back lets
    // the operand loop read it again as the first operand.
    reader.Seek(start + 1);
    encoding = FindEncoding((*mode & 8) != 0 ? "branch_if_to" : "branch_if");
  } else if (first == 0xFF || first == 0x7F || first == 0x80 || first == 0x81 ||
             (first >= 0x90 && first <= 0x92) || first == 0xA0 || first == 0xB0 || first == 0xC0 ||
             first == 0xD0 || first == 0xE0) {
    auto sub = reader.Fixed(1);
    if (!sub) return std::nullopt;
    encoding = FindEncoding(first, static_cast<std::int16_t>(*sub));
    // Second bytes below 0xF0 that have no encoding of their own are user function numbers.
    if (encoding == nullptr && first == 0xFF && *sub < 0xF0) {
      return "call_user " + std::to_string(*sub);
    }
    // An unlisted pair still consumes both bytes and gets a line, unlike an unknown single-byte
    // opcode, which returns nullopt.
    if (encoding == nullptr) {
      char text[32];
      std::snprintf(text, sizeof text, "group $%02X%02X", first, static_cast<unsigned>(*sub));
      return std::string(text);
    }
  } else {
    encoding = FindEncoding(first, kSingleByte);
  }
  if (encoding == nullptr) return std::nullopt;
  std::string text(encoding->mnemonic);
  bool first_operand = true;
  for (OperandKind kind : encoding->operands) {
    // The operand array is filled from the front, and kNone marks its end.
    if (kind == OperandKind::kNone) break;
    auto operand = DecodeOperand(kind, reader, start);
    if (!operand) return std::nullopt;
    text += (first_operand ? " " : ", ") + *operand;
    first_operand = false;
    if (kind == OperandKind::kCondRel) {
      auto target = DecodeOperand(OperandKind::kRel16, reader, start);
      if (!target) return std::nullopt;
      text += ", " + *target;
    }
  }
  return text;
}

}  // namespace

std::string Disassemble(std::span<const std::uint8_t> code) {
  std::string text;
  Reader reader(code);
  while (!reader.done()) {
    const std::size_t start = reader.position();
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "%04zX: ", start);
    std::optional<std::string> line = DecodeInstruction(code, reader);
    if (!line) {
      char byte[16];
      std::snprintf(byte, sizeof byte, ".byte $%02X", code[start]);
      line = byte;
      // A failed decode may have moved the reader well past the start, so it is set back to the
      // byte after the one just shown.
      reader.Seek(start + 1);
    }
    text += prefix + *line + "\n";
  }
  return text;
}

}  // namespace kve::tools
