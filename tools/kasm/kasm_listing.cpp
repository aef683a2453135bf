/*
 * Turns a program image back into source text and proves each instruction and string line before
 * keeping it. DecodeLines walks the code twice: the first walk gathers the offsets that 0x05
 * instructions point to, the second cuts the code into lines, reading a string where such an
 * offset begins. AssemblesBack assembles each candidate line on its own, and one that does not
 * give its own bytes is replaced by a single .byte. DisassembleProgram checks the header first,
 * then chooses labels from the finished lines and renders them. Offsets count from the start of
 * the code, not of the image.
 */
#include "tools/kasm/kasm_listing.h"

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "foundation/text/text_conversion.h"
#include "interpreter/vm/group_dispatch.h"
#include "tools/code_reader.h"
#include "tools/kasm/kasm_assembler.h"

namespace kve::tools {
namespace {

using K = OperandKind;

// An operand's text; a code-relative one shows its target's label when the target has one.
struct Piece {
  // For a relative piece this is the displacement as a number, which Render falls back to when the
  // target has no label.
  std::string text;
  bool relative = false;
  // Signed, because a negative displacement can point before the start of the code.
  std::int64_t target = 0;
};

// One line of output and the code bytes it stands for, from start for length bytes.
// DecodeInstruction leaves length at 0, and DecodeLines fills it in from where the reader stopped.
struct Line {
  std::size_t start = 0;
  std::size_t length = 0;
  std::string head;  // the mnemonic or directive
  std::vector<Piece> pieces;
};

// Digits is a minimum width padded with zeros: 0x1A with 4 digits gives "$001A", and a larger
// value is not cut.
std::string Hex(std::uint64_t value, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "$%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

// The low 14 bits are the displacement and the bits above them the w number: 0x8005 gives
// "local(w2, 5)".
std::string LocalText(std::uint64_t descriptor) {
  return "local(w" + std::to_string(descriptor >> 14) + ", " + std::to_string(descriptor & 0x3FFF) +
         ")";
}

// Reads one operand and moves the reader past it; nullopt when the reader has no value left to
// give. A kRel16 also gives nullopt, because DecodeInstruction must read it itself to work out the
// target.
std::optional<std::string> OperandText(OperandKind kind, CodeReader& reader) {
  const auto fixed = [&reader](std::size_t width) { return reader.Fixed(width); };
  switch (kind) {
    case K::kI8:
      if (auto v = fixed(1)) return std::to_string(static_cast<std::int8_t>(*v));
      return std::nullopt;
    case K::kU8:
    case K::kCondRel:
      // Bit 3 of the mode is already told by the mnemonic, branch_if_to or branch_if, so it is
      // masked out here: mode 0x0A is shown as 2.
      if (auto v = fixed(1)) return std::to_string(kind == K::kCondRel ? (*v & 0xF7) : *v);
      return std::nullopt;
    case K::kI16:
      if (auto v = fixed(2)) return std::to_string(static_cast<std::int16_t>(*v));
      return std::nullopt;
    case K::kU16:
    case K::kOff16:
      if (auto v = fixed(2)) return std::to_string(*v);
      return std::nullopt;
    case K::kI32:
      if (auto v = fixed(4)) return std::to_string(static_cast<std::int32_t>(*v));
      return std::nullopt;
    case K::kU32:
      if (auto v = fixed(4)) return Hex(*v, 8);
      return std::nullopt;
    case K::kI64:
      if (auto v = fixed(8)) return std::to_string(static_cast<std::int64_t>(*v));
      return std::nullopt;
    case K::kVar:
      if (auto v = reader.Leb()) return std::to_string(*v);
      return std::nullopt;
    case K::kTyped:
      // The low two bits of the number are the w part and the rest is the value: 22 gives "w2:5".
      if (auto v = reader.Leb())
        return "w" + std::to_string(*v & 3) + ":" + std::to_string(*v >> 2);
      return std::nullopt;
    case K::kLoc:
      if (auto v = fixed(2)) return LocalText(*v);
      return std::nullopt;
    case K::kLocList: {
      auto count = fixed(1);
      if (!count) return std::nullopt;
      std::string text = "[";
      // The count byte holds one less than the number of entries, so 0 means one local and 255
      // means 256.
      for (std::uint64_t i = 0; i <= *count; ++i) {
        auto v = fixed(2);
        if (!v) return std::nullopt;
        text += (i == 0 ? "" : ", ") + LocalText(*v);
      }
      return text + "]";
    }
    case K::kRel16:
    case K::kNone:
      break;
  }
  return std::nullopt;
}

// The instruction at the reader's position, or nullopt when its bytes do not decode.
std::optional<Line> DecodeInstruction(std::span<const std::uint8_t> code, CodeReader& reader,
                                      const GroupRowNames& names) {
  Line line;
  line.start = reader.position();
  const std::uint8_t first = code[line.start];
  reader.Seek(line.start + 1);
  // These two opcodes carry a count byte and a run of operands whose length varies, which the
  // encoding table's operand list is not used for.
  if (first == 0x03 || first == 0x0B) {
    auto count = reader.Fixed(1);
    if (!count || (first == 0x03 && *count >= 0x80)) return std::nullopt;
    line.head = first == 0x03 ? "push_var_list" : "copy_code_bytes";
    // For 0x03 the count is one less than the operands that follow, for 0x0B it is their exact
    // number: a count of 2 means three variable-length numbers in the first case and two bytes in
    // the second.
    for (std::uint64_t i = 0; i < *count + (first == 0x03 ? 1 : 0); ++i) {
      auto text = first == 0x03 ? OperandText(K::kVar, reader) : OperandText(K::kU8, reader);
      if (!text) return std::nullopt;
      line.pieces.push_back({*text});
    }
    return line;
  }
  const InstructionEncoding* encoding = nullptr;
  // Two mnemonics share opcode 0x15, and bit 3 of the mode byte chooses between them. The mode is
  // only peeked at: the reader goes back so that the operand loop reads it again as the kCondRel
  // operand.
  if (first == 0x15) {
    auto mode = reader.Fixed(1);
    if (!mode) return std::nullopt;
    reader.Seek(line.start + 1);
    encoding = FindEncoding((*mode & 8) != 0 ? "branch_if_to" : "branch_if");
  } else if (first == 0xFF || GroupInstructionTable(first) != nullptr) {
    auto sub = reader.Fixed(1);
    if (!sub) return std::nullopt;
    // The second byte selects the row within the group. A row without an encoding of its own is
    // shown by its registered name and takes no code-stream operands; one without a name does not
    // decode.
    encoding = FindEncoding(first, static_cast<std::int16_t>(*sub));
    if (encoding == nullptr && first == 0xFF) {
      // 0xFF can also stand alone. When no two-byte form matches, the second byte belongs to the
      // next instruction, so the reader gives it back.
      reader.Seek(line.start + 1);
      encoding = FindEncoding(first, kSingleByte);
    } else if (encoding == nullptr) {
      const std::string* name = names.NameOf(first, static_cast<std::uint8_t>(*sub));
      if (name == nullptr) return std::nullopt;
      line.head = *name;
      return line;
    }
  } else {
    encoding = FindEncoding(first, kSingleByte);
  }
  if (encoding == nullptr) return std::nullopt;
  line.head = encoding->mnemonic;
  for (OperandKind kind : encoding->operands) {
    // The operand list has a fixed size and ends at the first kNone.
    if (kind == K::kNone) break;
    if (kind != K::kRel16) {
      auto text = OperandText(kind, reader);
      if (!text) return std::nullopt;
      line.pieces.push_back({*text});
    }
    // A kCondRel makes two pieces, the mode added above and the displacement added here, while a
    // kRel16 makes only the displacement.
    if (kind == K::kRel16 || kind == K::kCondRel) {
      auto value = reader.Fixed(2);
      if (!value) return std::nullopt;
      const std::int16_t displacement = static_cast<std::int16_t>(*value);
      // The target is counted from the instruction's first byte, not from its end: a displacement
      // of -16 in an instruction at 0x20 leads to 0x10.
      line.pieces.push_back({std::to_string(displacement), true,
                             static_cast<std::int64_t>(line.start) + displacement});
    }
  }
  return line;
}

// Control characters are refused except the three that Quoted can escape, so whatever passes can
// be written inside quotes. Empty text passes.
bool IsUtf8Text(std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::uint8_t b = bytes[i];
    if (b < 0x80) {
      if ((b < 0x20 && b != '\n' && b != '\t' && b != '\r') || b == 0x7F) return false;
      ++i;
      continue;
    }
    // Bytes 0x80 to 0xC1 cannot begin a character and get length 0. Bytes from 0xF5 up come out as
    // 3 here, which is why the next line tests for them separately.
    const std::size_t length = b >= 0xF0 && b < 0xF5 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
    if (length == 0 || b >= 0xF5 || i + length > bytes.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// Bytes of multi-byte characters are copied unchanged. Other control characters need no escape
// because DecodeString lets only text that passed IsUtf8Text get here.
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\t':
        quoted += "\\t";
        break;
      case '\r':
        quoted += "\\r";
        break;
      default:
        quoted += c;
    }
  }
  return quoted + "\"";
}

// The NUL-ended text at the start of bytes as a .string or .sjis line, when it reads as text.
std::optional<Line> DecodeString(std::span<const std::uint8_t> bytes, std::size_t start) {
  std::size_t end = 0;
  while (end < bytes.size() && bytes[end] != 0) ++end;
  // Without a NUL before the end of the code there is no string, since both directives append one.
  if (end == bytes.size()) return std::nullopt;
  const std::span<const std::uint8_t> text = bytes.first(end);
  const std::string raw(text.begin(), text.end());
  // UTF-8 is tried first, so plain ASCII is shown as .string and not .sjis. The length includes
  // the NUL.
  if (IsUtf8Text(text)) return Line{start, end + 1, ".string", {{Quoted(raw)}}};
  const std::optional<std::string> utf8 = ShiftJisToUtf8(raw.c_str());
  if (!utf8 ||
      !IsUtf8Text(std::span(reinterpret_cast<const std::uint8_t*>(utf8->data()), utf8->size()))) {
    return std::nullopt;
  }
  // Different Shift-JIS byte pairs can stand for the same character, so the text is encoded again
  // and kept only when it gives back the original bytes.
  const std::optional<std::u16string> wide = ToWideString(utf8->c_str());
  const std::optional<std::string> back =
      wide ? ToMultiByteString(wide->c_str(), kEncodingShiftJis) : std::nullopt;
  if (!back || *back != raw) return std::nullopt;
  return Line{start, end + 1, ".sjis", {{Quoted(*utf8)}}};
}

// At least four hex digits, more for larger offsets: 0x1A becomes "L001A".
std::string LabelName(std::int64_t offset) {
  char text[16];
  std::snprintf(text, sizeof text, "L%04llX", static_cast<long long>(offset));
  return text;
}

// A target outside labels is written as its displacement, so an empty set gives a line that
// depends on no other line.
std::string Render(const Line& line, const std::set<std::int64_t>& labels) {
  std::string text = line.head;
  for (std::size_t i = 0; i < line.pieces.size(); ++i) {
    const Piece& piece = line.pieces[i];
    text += i == 0 ? " " : ", ";
    text +=
        piece.relative && labels.count(piece.target) != 0 ? LabelName(piece.target) : piece.text;
  }
  return text;
}

// Whether the line's text assembles to exactly its bytes (numbers in place of labels).
bool AssemblesBack(const Line& line, std::span<const std::uint8_t> code,
                   const GroupRowNames& names) {
  try {
    // The 8-byte header is the smallest that DisassembleProgram accepts; those bytes are skipped
    // before the comparison.
    const std::vector<std::uint8_t> image =
        AssembleSource(".header 8\n" + Render(line, {}), "", names);
    const auto bytes = std::span(image).subspan(8);
    return std::equal(bytes.begin(), bytes.end(), code.begin() + line.start,
                      code.begin() + line.start + line.length) &&
           bytes.size() == line.length;
  } catch (const SourceError&) {
    return false;
  }
}

// The lines cover the code from its first byte to its last with no gap or overlap, which the
// byte-for-byte listing depends on.
std::vector<Line> DecodeLines(std::span<const std::uint8_t> code, const GroupRowNames& names) {
  // The texts that code pointers refer to.
  std::set<std::size_t> texts;
  CodeReader reader(code);
  while (!reader.done()) {
    const std::size_t start = reader.position();
    const std::optional<Line> line = DecodeInstruction(code, reader, names);
    if (!line) {
      // A failed decode may have moved the reader partway, so the walk resumes one byte after the
      // failed start.
      reader.Seek(start + 1);
    } else if (code[start] == 0x05 && line->pieces[0].target >= 0 &&
               line->pieces[0].target < static_cast<std::int64_t>(code.size())) {
      texts.insert(static_cast<std::size_t>(line->pieces[0].target));
    }
  }
  std::vector<Line> lines;
  reader.Seek(0);
  while (!reader.done()) {
    const std::size_t start = reader.position();
    std::optional<Line> line;
    // A string is preferred to an instruction where a pointer leads, since text bytes often decode
    // as instructions too. DecodeString does not touch the reader, so a refusal leaves it at start
    // for the decode below.
    if (texts.count(start) != 0) line = DecodeString(code.subspan(start), start);
    if (!line) {
      line = DecodeInstruction(code, reader, names);
      if (line) line->length = reader.position() - start;
    }
    // A text that begins inside the instruction is shown as itself, the bytes before as data.
    const auto next_text = texts.upper_bound(start);
    // This holds for strings as well: with texts at 0x10 and 0x13, a six-byte string at 0x10 is
    // dropped, its first byte becomes .byte and decoding goes on at 0x11.
    if (line && next_text != texts.end() && *next_text < start + line->length) line.reset();
    if (!line || !AssemblesBack(*line, code, names)) {
      line = Line{start, 1, ".byte", {{Hex(code[start], 2)}}};
    }
    // The reader may be short of the line's end after a string, or past it after a rejected
    // instruction. Every line is at least one byte long, so the loop ends.
    reader.Seek(start + line->length);
    lines.push_back(*line);
  }
  return lines;
}

// Little-endian. The caller makes sure that four bytes exist at the offset.
std::uint32_t Read32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                    static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

}  // namespace

std::string DisassembleProgram(std::span<const std::uint8_t> image, const GroupRowNames& names) {
  if (image.size() < 8) throw ListingError("too short for a program header");
  const std::uint32_t header_size = Read32(image, 0);
  const std::uint32_t code_size = Read32(image, 4);
  // The size of the file bounds the header before the subtraction, which would wrap otherwise. A
  // 16-byte header with 100 bytes of code needs a file of exactly 116 bytes.
  if (header_size < 8 || header_size > image.size() || code_size != image.size() - header_size) {
    throw ListingError("the header's sizes do not match the file (header " +
                       std::to_string(header_size) + ", code " + std::to_string(code_size) +
                       ", file " + std::to_string(image.size()) + " bytes)");
  }
  // The source text can state only the header's size, so any other content after the two sizes
  // would be lost and the file is refused instead.
  for (std::size_t i = 8; i < header_size; ++i) {
    if (image[i] != 0) throw ListingError("the header holds bytes other than 0");
  }
  const std::span<const std::uint8_t> code = image.subspan(header_size);
  const std::vector<Line> lines = DecodeLines(code, names);
  // A label can stand only in front of a line, so a target inside an instruction or outside the
  // code stays a number.
  std::set<std::int64_t> starts;
  for (const Line& line : lines) starts.insert(static_cast<std::int64_t>(line.start));
  // Collected from all lines before any is rendered, because a jump forward must know whether its
  // target gets a label.
  std::set<std::int64_t> labels;
  for (const Line& line : lines) {
    for (const Piece& piece : line.pieces) {
      if (piece.relative && starts.count(piece.target) != 0) labels.insert(piece.target);
    }
  }
  std::string text;
  // 16 is what the assembler assumes without the directive.
  if (header_size != 16) text += ".header " + std::to_string(header_size) + "\n";
  for (const Line& line : lines) {
    if (labels.count(static_cast<std::int64_t>(line.start)) != 0) {
      text += LabelName(static_cast<std::int64_t>(line.start)) + ":\n";
    }
    text += "    " + Render(line, labels) + "\n";
  }
  return text;
}

}  // namespace kve::tools
