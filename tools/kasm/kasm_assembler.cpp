/*
 * Turns kasm source text into a program image in one pass over the lines. AssembleSource cuts the
 * text into lines, Line splits each into tokens and checks numbers against their ranges, and
 * SourceAssembler matches the leading word with a directive, an assembler mnemonic or a named
 * group row and emits code through ScriptAssembler. Labels may be used before they are defined, so
 * whether they exist and are within reach is settled in Finish, which must come after the last
 * line. Errors found in the source are thrown as SourceError with file, line and column.
 */
#include "tools/kasm/kasm_assembler.h"

#include <cstdio>
#include <limits>
#include <map>
#include <optional>

#include "foundation/text/text_conversion.h"

namespace kve::tools {
namespace {

using K = OperandKind;

// The number is set for kNumber alone, and column counts bytes from 1. Each line's list closes
// with a kEnd token whose column is one past the text.
struct Token {
  enum Kind { kEnd, kName, kNumber, kString, kPunct } kind = kEnd;
  std::string text;  // a name, the string's bytes, or the punctuation character
  std::int64_t number = 0;
  int column = 0;
};

struct Range {
  std::int64_t low;
  std::int64_t high;
};

constexpr std::int64_t kI32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kI32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kU32Max = std::numeric_limits<std::uint32_t>::max();

// The dot counts as a name character so that a directive such as .byte is one token; BindLabel is
// what keeps it from starting a label.
bool IsNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '.';
}
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One source line: tokens, and the errors that name its columns.
class Line {
 public:
  // Tokenize runs in the body, after file_ and number_ are set, because it may already call Fail.
  Line(const std::string& file, int number, std::string_view text) : file_(file), number_(number) {
    Tokenize(text);
  }

  [[noreturn]] void Fail(int column, const std::string& message) const {
    throw SourceError(file_, number_, column, message);
  }
  const Token& Peek() const { return tokens_[index_]; }
  // Stays on the closing kEnd token however often it is called, so parsers can read on at the end
  // of a line and report the missing operand there.
  const Token& Next() { return index_ + 1 < tokens_.size() ? tokens_[index_++] : tokens_.back(); }
  bool TakePunct(char c) {
    if (Peek().kind != Token::kPunct || Peek().text[0] != c) return false;
    ++index_;
    return true;
  }
  void ExpectPunct(char c) {
    if (!TakePunct(c)) Fail(Peek().column, std::string("'") + c + "' expected");
  }
  void ExpectEnd() {
    if (Peek().kind != Token::kEnd) Fail(Peek().column, "unexpected text after the operands");
  }
  std::int64_t Number(Range range, std::string_view what) {
    const Token& token = Next();
    if (token.kind != Token::kNumber) Fail(token.column, std::string(what) + " expected");
    if (token.number < range.low || token.number > range.high) {
      Fail(token.column, std::string(what) + " " + std::to_string(token.number) +
                             " is out of range (" + std::to_string(range.low) + " to " +
                             std::to_string(range.high) + ")");
    }
    return token.number;
  }
  // "wN" of a typed operand or a local; the width code N.
  std::uint32_t WidthCode() {
    const Token& token = Next();
    if (token.kind != Token::kName || token.text.size() != 2 || token.text[0] != 'w' ||
        token.text[1] < '0' || token.text[1] > '3') {
      Fail(token.column, "width code w0, w1, w2 or w3 expected");
    }
    return static_cast<std::uint32_t>(token.text[1] - '0');
  }
  Local ParseLocal() {
    const Token& token = Next();
    if (token.kind != Token::kName || token.text != "local") {
      Fail(token.column, "local(wN, distance) expected");
    }
    ExpectPunct('(');
    Local local;
    local.width_code = WidthCode();
    ExpectPunct(',');
    local.distance = static_cast<std::uint32_t>(Number({0, 0x3FFF}, "distance"));
    ExpectPunct(')');
    return local;
  }

 private:
  void Tokenize(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
      const char c = text[i];
      const int column = static_cast<int>(i) + 1;
      if (c == ' ' || c == '\t' || c == '\r') {
        ++i;
      } else if (c == ';') {
        // A semicolon starts a comment; one inside quotes does not get here, because String
        // consumes the whole literal.
        break;
      } else if (c == '"') {
        i = String(text, i, column);
      } else if (IsNameStart(c)) {
        std::size_t end = i;
        while (end < text.size() && IsNameChar(text[end])) ++end;
        tokens_.push_back({Token::kName, std::string(text.substr(i, end - i)), 0, column});
        i = end;
      } else if ((c >= '0' && c <= '9') || c == '$' ||
                 (c == '-' && i + 1 < text.size() &&
                  ((text[i + 1] >= '0' && text[i + 1] <= '9') || text[i + 1] == '$'))) {
        // A minus sign belongs to a number when a digit or $ follows directly. There are no
        // expressions, so a lone '-' falls through to the error below.
        i = NumberToken(text, i, column);
      } else if (c == ',' || c == ':' || c == '(' || c == ')' || c == '[' || c == ']') {
        tokens_.push_back({Token::kPunct, std::string(1, c), 0, column});
        ++i;
      } else {
        const auto byte = static_cast<unsigned char>(c);
        char shown[8];
        std::snprintf(shown, sizeof shown, byte < 0x20 || byte >= 0x7F ? "\\x%02X" : "%c", byte);
        Fail(column, std::string("unexpected character '") + shown + "'");
      }
    }
    tokens_.push_back({Token::kEnd, "", 0, static_cast<int>(text.size()) + 1});
  }

  std::size_t NumberToken(std::string_view text, std::size_t i, int column) {
    const bool negative = text[i] == '-';
    if (negative) ++i;
    int base = 10;
    if (text[i] == '$') {
      base = 16, ++i;
    } else if (text[i] == '0' && i + 1 < text.size() &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
      base = 16, i += 2;
    }
    std::uint64_t value = 0;
    std::size_t digits = 0;
    // Runs over name characters, not just digits, so 12ab or 1.5 is one malformed number and not a
    // number followed by a name.
    for (; i < text.size() && IsNameChar(text[i]); ++i, ++digits) {
      const int digit = HexDigit(text[i]);
      if (digit < 0 || digit >= base) Fail(column, "malformed number");
      // Checked before the multiplication so that it cannot overflow: a value up to
      // 0x0FFFFFFFFFFFFFFF times 16 plus 15 still fits 64 bits, and base 10 needs less.
      if (value > (std::numeric_limits<std::uint64_t>::max() >> 4))
        Fail(column, "number too large");
      value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    }
    if (digits == 0) Fail(column, "malformed number");
    // Bounding the magnitude by the largest std::int64_t keeps both the cast and the negation
    // below from overflowing.
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      Fail(column, "number too large");
    }
    const std::int64_t signed_value = static_cast<std::int64_t>(value);
    tokens_.push_back({Token::kNumber, "", negative ? -signed_value : signed_value, column});
    return i;
  }

  // Returns the index after the closing quote. Escapes are resolved here, so the token holds the
  // final bytes; bytes above 0x7F pass through unchanged, and their encoding is left to the
  // directive.
  std::size_t String(std::string_view text, std::size_t i, int column) {
    std::string bytes;
    ++i;
    while (i < text.size() && text[i] != '"') {
      char c = text[i++];
      if (c == '\\') {
        // A backslash at the end of the line leaves the loop with i at the end, which the check
        // below reports as a missing quote.
        if (i >= text.size()) break;
        const char escape = text[i++];
        switch (escape) {
          case 'n':
            c = '\n';
            break;
          case 't':
            c = '\t';
            break;
          case 'r':
            c = '\r';
            break;
          case '"':
            c = '"';
            break;
          case '\\':
            c = '\\';
            break;
          case 'x': {
            const int high = i < text.size() ? HexDigit(text[i]) : -1;
            const int low = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
            // Here i is two past the backslash and columns count from 1, so i - 1 is the
            // backslash's column.
            if (high < 0 || low < 0) Fail(static_cast<int>(i) - 1, "\\x takes two hex digits");
            c = static_cast<char>(high << 4 | low);
            i += 2;
            break;
          }
          default:
            Fail(static_cast<int>(i) - 1, std::string("unknown escape \\") + escape);
        }
        // Only \x00 can produce this. Four characters were consumed, so i - 3 is again the column
        // of the backslash: one at index 4 leaves i at 8 and gives column 5.
        if (c == '\0') Fail(static_cast<int>(i) - 3, "a string cannot hold a NUL");
      }
      bytes += c;
    }
    if (i >= text.size()) Fail(column, "string without its closing quote");
    tokens_.push_back({Token::kString, std::move(bytes), 0, column});
    return i + 1;
  }

  const std::string& file_;
  int number_;
  std::vector<Token> tokens_;
  std::size_t index_ = 0;
};

// Holds the state that lasts from line to line: the code emitted so far, the labels and their
// uses, and the header size. It refers to the file name and the group names without copying them,
// so both must outlive it. Call AssembleLine for the lines in order, then Finish once.
class SourceAssembler {
 public:
  SourceAssembler(const std::string& file, const GroupRowNames& names)
      : file_(file), names_(names) {}

  void AssembleLine(int number, std::string_view text) {
    line_number_ = number;
    Line line(file_, number, text);
    if (line.Peek().kind == Token::kEnd) return;
    const Token first = line.Next();
    if (first.kind != Token::kName) line.Fail(first.column, "instruction or label expected");
    Token word = first;
    // One label may precede the instruction on a line; a second name with a colon would be taken
    // as an instruction.
    if (line.TakePunct(':')) {
      BindLabel(line, first);
      if (line.Peek().kind == Token::kEnd) return;
      word = line.Next();
      if (word.kind != Token::kName) line.Fail(word.column, "instruction expected");
    }
    if (word.text[0] == '.') {
      Directive(line, word);
    } else {
      Instruction(line, word);
    }
    // Instruction and Directive stop after their last operand; this check rejects whatever is
    // left, including anything written after a group row, which takes no operands.
    line.ExpectEnd();
  }

  std::vector<std::uint8_t> Finish() {
    // The map is ordered by name, so of several undefined labels the first by name is reported, at
    // the place where it was first used.
    for (const auto& [name, label] : labels_) {
      if (!label.bound) {
        throw SourceError(file_, label.line, label.column, "label '" + name + "' is not defined");
      }
    }
    for (const Use& use : uses_) {
      // The distance counts from the first byte of the instruction, not from its end: a jump
      // starting at 48 to a label at 16 gives -32. The limits are those of a signed 16-bit number.
      const std::int64_t distance =
          static_cast<std::int64_t>(labels_[use.name].offset) - use.instruction_start;
      if (distance < -32768 || distance > 32767) {
        throw SourceError(
            file_, use.line, use.column,
            "label '" + use.name + "' is too far away (" + std::to_string(distance) + " bytes)");
      }
    }
    // The header size is read here at the end, so a .header line works anywhere in the source and
    // the last one counts.
    return MakeProgramImage(assembler_.Finish(), header_size_);
  }

 private:
  struct LabelState {
    Label label;
    bool bound = false;
    std::uint32_t offset = 0;
    int line = 0;  // where it was first named
    int column = 0;
  };
  struct Use {
    std::string name;
    std::uint32_t instruction_start = 0;
    int line = 0;
    int column = 0;
  };

  // Uses and definitions both come through here, whichever is first, so one name maps to one Label
  // of the assembler. The line and column are kept from the first mention.
  LabelState& LabelNamed(const std::string& name, int line, int column) {
    auto [it, added] = labels_.try_emplace(name);
    if (added) it->second = {assembler_.NewLabel(), false, 0, line, column};
    return it->second;
  }

  void BindLabel(Line& line, const Token& name) {
    if (name.text[0] == '.') line.Fail(name.column, "a label cannot begin with '.'");
    LabelState& label = LabelNamed(name.text, line_number_, name.column);
    if (label.bound) line.Fail(name.column, "label '" + name.text + "' is defined twice");
    label.bound = true;
    label.offset = assembler_.offset();
    assembler_.Bind(label.label);
  }

  Operand Rel16(Line& line, std::uint32_t instruction_start) {
    const Token& token = line.Peek();
    if (token.kind == Token::kName) {
      line.Next();
      // Recorded because the label's offset may still be unknown; Finish checks the reach.
      uses_.push_back({token.text, instruction_start, line_number_, token.column});
      return LabelNamed(token.text, line_number_, token.column).label;
    }
    return line.Number({-32768, 32767}, "label or displacement");
  }

  Operand ParseOperand(Line& line, OperandKind kind, std::uint32_t start) {
    switch (kind) {
      case K::kI8:
        return line.Number({-128, 127}, "number");
      case K::kU8:
        return line.Number({0, 255}, "number");
      case K::kCondRel:
        return line.Number({0, 255}, "jump mode");
      case K::kI16:
        return line.Number({-32768, 32767}, "number");
      case K::kU16:
      case K::kOff16:
        return line.Number({0, 65535}, "number");
      case K::kI32:
      case K::kU32:
        // The range takes both spellings of a 32-bit pattern: -1 and 4294967295 are equally
        // accepted.
        return line.Number({kI32Min, kU32Max}, "number");
      case K::kI64:
        return line.Number(
            {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()},
            "number");
      case K::kVar:
        return line.Number({kI32Min, kI32Max}, "number");
      case K::kRel16:
        return Rel16(line, start);
      case K::kTyped: {
        Typed typed;
        typed.width_code = line.WidthCode();
        line.ExpectPunct(':');
        // This is the range of a signed 30-bit number, -536870912 to 536870911.
        typed.value = static_cast<std::int32_t>(line.Number({-(1 << 29), (1 << 29) - 1}, "value"));
        return typed;
      }
      case K::kLoc:
        return line.ParseLocal();
      case K::kLocList: {
        LocalList list;
        const int column = line.Peek().column;
        line.ExpectPunct('[');
        // The loop body runs before the first test, so an empty list [] is an error.
        do {
          list.locals.push_back(line.ParseLocal());
        } while (line.TakePunct(','));
        line.ExpectPunct(']');
        if (list.locals.size() > 256) line.Fail(column, "a list holds at most 256 locals");
        return list;
      }
      case K::kNone:
        break;
    }
    return std::int64_t{0};
  }

  std::vector<std::int64_t> NumberList(Line& line, Range range, bool may_be_empty) {
    std::vector<std::int64_t> values;
    if (may_be_empty && line.Peek().kind == Token::kEnd) return values;
    do {
      values.push_back(line.Number(range, "number"));
    } while (line.TakePunct(','));
    return values;
  }

  void Instruction(Line& line, const Token& word) {
    // Taken before anything is emitted, since label distances are measured from here.
    const std::uint32_t start = assembler_.offset();
    const InstructionEncoding* encoding = FindEncoding(word.text);
    if (encoding == nullptr) {
      // Reached when the assembler has no such mnemonic, so its own names win over group rows of
      // the same name.
      const std::optional<GroupCode> row = names_.Find(word.text);
      if (!row) line.Fail(word.column, "unknown instruction '" + word.text + "'");
      assembler_.EmitGroup(row->group, row->sub);
      return;
    }
    if (encoding->first == 0x03) {
      const std::vector<std::int64_t> values = NumberList(line, {kI32Min, kI32Max}, false);
      if (values.size() > 128) line.Fail(word.column, "push_var_list takes 1 to 128 values");
      // Narrowing loses nothing, as NumberList has held each value to the signed 32-bit range.
      std::vector<std::int32_t> narrow(values.begin(), values.end());
      assembler_.PushVarList(narrow);
      return;
    }
    if (encoding->first == 0x0B) {
      const std::vector<std::int64_t> values = NumberList(line, {-128, 255}, true);
      if (values.size() > 255) line.Fail(word.column, "copy_code_bytes takes at most 255 bytes");
      std::vector<std::uint8_t> bytes;
      for (std::int64_t value : values) bytes.push_back(static_cast<std::uint8_t>(value));
      assembler_.CopyCodeBytes(bytes);
      return;
    }
    std::vector<Operand> operands;
    for (OperandKind kind : encoding->operands) {
      if (kind == K::kNone) break;
      if (!operands.empty()) line.ExpectPunct(',');
      operands.push_back(ParseOperand(line, kind, start));
      // A conditional jump is one operand kind in the table but two operands to Emit: the mode,
      // then the target.
      if (kind == K::kCondRel) {
        line.ExpectPunct(',');
        operands.push_back(Rel16(line, start));
      }
    }
    try {
      assembler_.Emit(word.text, operands);
    } catch (const AssemblerError& error) {
      // The caught error is rethrown with the source position, at the instruction's column.
      line.Fail(word.column, error.what());
    }
  }

  void Directive(Line& line, const Token& word) {
    if (word.text == ".string" || word.text == ".sjis") {
      const Token& text = line.Next();
      if (text.kind != Token::kString) line.Fail(text.column, "string expected");
      if (word.text == ".string") {
        assembler_.String(text.text);
        return;
      }
      std::optional<std::string> sjis = text.text;
      // Text that DetectUtf8 reports as single-byte is taken as it is. Anything else is converted
      // by way of wide characters, and a failure on that way leaves sjis empty.
      if (DetectUtf8(text.text.c_str()) != kEncodingSingleByte) {
        const std::optional<std::u16string> wide = ToWideString(text.text.c_str());
        sjis = wide ? ToMultiByteString(wide->c_str(), kEncodingShiftJis) : std::nullopt;
      }
      if (!sjis) line.Fail(text.column, "the text cannot be written in Shift-JIS");
      assembler_.String(*sjis);
    } else if (word.text == ".byte") {
      for (std::int64_t value : NumberList(line, {-128, 255}, false)) {
        assembler_.Byte(static_cast<std::uint8_t>(value));
      }
    } else if (word.text == ".u16") {
      for (std::int64_t value : NumberList(line, {-32768, 65535}, false)) {
        assembler_.U16(static_cast<std::uint16_t>(value));
      }
    } else if (word.text == ".u32") {
      for (std::int64_t value : NumberList(line, {kI32Min, kU32Max}, false)) {
        assembler_.U32(static_cast<std::uint32_t>(value));
      }
    } else if (word.text == ".align") {
      assembler_.Align(static_cast<std::uint32_t>(line.Number({1, 65536}, "alignment")));
    } else if (word.text == ".header") {
      header_size_ = static_cast<std::uint32_t>(line.Number({8, 65536}, "header size"));
    } else {
      line.Fail(word.column, "unknown directive '" + word.text + "'");
    }
  }

 private:
  int line_number_ = 0;
  const std::string& file_;
  const GroupRowNames& names_;
  ScriptAssembler assembler_;
  std::map<std::string, LabelState> labels_;
  std::vector<Use> uses_;
  std::uint32_t header_size_ = 16;
};

}  // namespace

SourceError::SourceError(std::string file, int line, int column, const std::string& message)
    : std::runtime_error(file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " +
                         message),
      line_(line),
      column_(column) {}

std::vector<std::uint8_t> AssembleSource(std::string_view source, const std::string& file_name,
                                         const GroupRowNames& names) {
  SourceAssembler assembler(file_name, names);
  std::size_t start = 0;
  int number = 0;
  // Comparing with <= gives an empty source, or the text after a last newline, its own empty line,
  // which assembles to nothing: "a\n" yields "a" and "". The loop still ends, because start moves
  // to end + 1, past the size.
  while (start <= source.size()) {
    std::size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    assembler.AssembleLine(++number, source.substr(start, end - start));
    start = end + 1;
  }
  return assembler.Finish();
}

}  // namespace kve::tools
