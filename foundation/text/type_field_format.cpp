/*
 * Expands a printf-like format with values popped from a script value source and writes the
 * encoded result to a caller's buffer. The format is decoded to UTF-16 and walked once; each field
 * is parsed and checked before its value is popped, and its text is added to a bounded work
 * string. Bytes from "%c" bypass the encoding: the work string holds a placeholder whose position
 * is recorded, and the final step encodes the stretches between placeholders and puts the raw
 * bytes in between. Errors leave through the source and do not return.
 */
#include "foundation/text/type_field_format.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "foundation/text/engine_code_page.h"
#include "foundation/text/text_buffer.h"

namespace kve {
namespace {

// "%c" formats this placeholder and the value's byte replaces it at the end.
constexpr char kPlaceholder = 0x1A;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
// Only collects what may stand inside a field; ParseField checks the order afterwards.
bool IsFieldChar(char16_t c) { return c == u' ' || c == u'-' || c == u'.' || IsDigit(c); }

// Six bytes hold the longest form that EncodeUtf8Char writes. For a code it refuses, the length 0
// gives an empty string.
std::string Utf8Of(std::uint32_t code) {
  char bytes[6];
  return std::string(bytes, EncodeUtf8Char(bytes, code));
}

// A missing precision differs from 0: "%s" prints the whole string, while "%.s" reads as precision
// 0 and prints none of it.
struct Field {
  bool left = false;
  std::size_t width = 0;
  std::optional<std::size_t> precision;
  std::string narrow;  // the field as printf takes it
};

// Serves a single Run, since the work string and the placeholder lists only grow. The two lists
// are extended together, and the same index in both belongs to one "%c".
class Formatter {
 public:
  explicit Formatter(ScriptValueSource& source) : source_(source) {}

  std::size_t Run(std::span<char> dest, std::string_view format_bytes) {
    // The copy ends at the first NUL and supplies the terminator that c_str() hands to the
    // encoding detection, which the view need not have.
    const std::string format_text(format_bytes.substr(0, format_bytes.find('\0')));
    const std::u16string format =
        *DecodeText(DetectedCodePage(format_text.c_str()), format_text, Conversion::kSubstitute);
    std::size_t i = 0;
    while (i < format.size()) {
      if (format[i] != u'%') {
        Append(std::u16string_view(format).substr(i, 1));
        ++i;
        continue;
      }
      const std::size_t start = i++;
      while (i < format.size() && IsFieldChar(format[i])) ++i;
      // Counts the "%", the characters between and the conversion, so at most 253 characters may
      // stand between the two.
      if (i - start + 1 > kTypeFieldLengthLimit) FailFieldTooLong();
      if (i == format.size()) {
        // Does not return, which keeps format[i] below within the format.
        source_.ReportFatalScriptError("型フィールド文字が不完全な記述で終了しています");
      }
      const std::u16string_view flags =
          std::u16string_view(format).substr(start + 1, i - start - 1);
      const char16_t conversion = format[i];
      // Takes no value and ignores whatever stood between the two signs, so "%5%" also prints a
      // single "%".
      if (conversion == u'%') {
        Append(u"%");
      } else if (std::u16string_view(u"dxXfcs").find(conversion) == std::u16string_view::npos) {
        FailNotPermitted(format.c_str() + i);
      } else {
        AppendField(ParseField(flags, conversion), conversion);
      }
      ++i;
    }
    return WriteResult(dest);
  }

 private:
  void AppendField(const Field& field, char16_t conversion) {
    switch (conversion) {
      case u'd':
        AppendPrintf(field, static_cast<int>(source_.Pop()));
        break;
      case u'x':
      case u'X':
        AppendPrintf(field, static_cast<unsigned>(source_.Pop()));
        break;
      case u'f':
        // The cast to a signed type comes before the division: 0x00018000 gives 1.5 and 0xFFFF8000
        // gives -0.5.
        AppendPrintf(field, static_cast<std::int32_t>(source_.Pop()) / 65536.0);
        break;
      case u'c':
        AppendCharacter(field);
        break;
      default:
        AppendString(field);
        break;
    }
  }

  [[noreturn]] void FailNotPermitted(const char16_t* at) {
    std::uint32_t code = 0;
    // Joins a surrogate pair, so the message shows the whole character and not half of it.
    NextWideCharCode(&code, nullptr, at);
    source_.ReportFatalScriptError("使用が許可されていない型フィールド文字 [ " + Utf8Of(code) +
                                   " ] が検出されました");
  }
  [[noreturn]] void FailFieldTooLong() {
    source_.ReportFatalScriptError("型フィールドの記述が上限 [ " +
                                   std::to_string(kTypeFieldLengthLimit) + " ] 文字を超えています");
  }
  [[noreturn]] void FailWorkBuffer() {
    source_.ReportFatalScriptError("書式化した文字列が作業領域の上限 [ " +
                                   std::to_string(kTypeFieldWorkUnits) + " ] を超えました");
  }

  // Flags, then width, then precision: anything out of that order is not permitted.
  Field ParseField(std::u16string_view flags, char16_t conversion) {
    Field field;
    std::size_t k = 0;
    // Takes every leading zero as a flag, so the width starts at the first digit from 1 to 9:
    // "%-08d" has width 8 and is left-aligned.
    for (; k < flags.size() && (flags[k] == u' ' || flags[k] == u'-' || flags[k] == u'0'); ++k) {
      if (flags[k] == u'-') field.left = true;
    }
    field.width = ReadNumber(flags, k);
    if (k < flags.size() && flags[k] == u'.') {
      ++k;
      field.precision = ReadNumber(flags, k);
    }
    // Whatever the three steps above did not consume is out of order: in "%5-d" the "-" is left
    // over behind width 5.
    if (k < flags.size()) FailNotPermitted(flags.data() + k);
    // Wider fields than the work buffer could never fit; a "%s" precision is only a cap.
    if (field.width >= kTypeFieldWorkUnits) FailWorkBuffer();
    if (field.precision && *field.precision >= kTypeFieldWorkUnits && conversion != u's') {
      FailWorkBuffer();
    }
    field.narrow = "%";
    // Narrowing loses nothing because the flags passed IsFieldChar and the conversion is one of
    // the permitted ASCII letters.
    for (const char16_t c : flags) field.narrow += static_cast<char>(c);
    field.narrow += static_cast<char>(conversion);
    return field;
  }

  // Moves k past the digits and returns 0 when there are none. Capping at each digit keeps a long
  // number from overflowing, and the cap of 65536 is still large enough to fail the limit checks
  // in ParseField.
  static std::size_t ReadNumber(std::u16string_view text, std::size_t& k) {
    std::size_t value = 0;
    for (; k < text.size() && IsDigit(text[k]); ++k) {
      value = std::min<std::size_t>(value * 10 + (text[k] - u'0'), kTypeFieldWorkUnits);
    }
    return value;
  }

  void Append(std::u16string_view text) {
    // The comparison includes equality, so the work string holds at most 65535 units.
    if (work_.size() + text.size() >= kTypeFieldWorkUnits) FailWorkBuffer();
    work_ += text;
  }

  template <typename T>
  std::string Printf(const Field& field, T value) {
    // The first call only measures. The second needs room for the terminator that snprintf writes,
    // which pop_back then removes.
    const int length = std::snprintf(nullptr, 0, field.narrow.c_str(), value);
    if (length < 0 || static_cast<std::size_t>(length) >= kTypeFieldWorkUnits) FailWorkBuffer();
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), field.narrow.c_str(), value);
    text.pop_back();
    return text;
  }

  template <typename T>
  void AppendPrintf(const Field& field, T value) {
    const std::string text = Printf(field, value);
    Append(std::u16string(text.begin(), text.end()));
  }

  void AppendCharacter(const Field& field) {
    const char byte = static_cast<char>(source_.Pop() & 0xFF);
    const std::string text = Printf(field, static_cast<int>(kPlaceholder));
    // The offset must be taken before Append lengthens the work string. With "%3c" the placeholder
    // follows two blanks, so it lies 2 behind the current end.
    placeholders_.push_back(work_.size() + text.find(kPlaceholder));
    characters_.push_back(byte);
    Append(std::u16string(text.begin(), text.end()));
  }

  void AppendString(const Field& field) {
    const auto string = source_.ReadString(source_.Pop());
    std::u16string text = u"(null)";
    if (string) {
      text = *DecodeText(DetectedCodePage(string->data()), *string, Conversion::kSubstitute);
    }
    // Precision and width count UTF-16 units, and the cut comes before the padding. It applies to
    // "(null)" too, so "%.3s" prints "(nu".
    if (field.precision && text.size() > *field.precision) text.resize(*field.precision);
    const std::size_t padding = field.width > text.size() ? field.width - text.size() : 0;
    if (field.left) {
      text.append(padding, u' ');
    } else {
      // Pads with blanks even when the field has a "0" flag.
      text.insert(0, padding, u' ');
    }
    Append(text);
  }

  // Placeholders are recorded from left to right, so each stretch starts at or before the next
  // one. With the placeholder at 1 in a work string of three units, unit 0 is encoded, the raw
  // byte follows, and `from` becomes 2 for the rest. Recorded positions also keep a 0x1A from the
  // format itself from being replaced.
  std::size_t WriteResult(std::span<char> dest) {
    const platform::CodePage page = CodePageForEncoding(kEncodingUnspecified);
    const std::u16string_view work(work_);
    std::string out;
    std::size_t from = 0;
    for (std::size_t k = 0; k < placeholders_.size(); ++k) {
      out += *EncodeText(page, work.substr(from, placeholders_[k] - from), Conversion::kSubstitute);
      out += characters_[k];
      from = placeholders_[k] + 1;
    }
    out += *EncodeText(page, work.substr(from), Conversion::kSubstitute);
    if (!CopyWithTerminator(dest, std::string_view(out))) {
      source_.ReportFatalScriptError("書式化した文字列 [ " + std::to_string(out.size()) +
                                     " バイト ] が出力先の大きさ [ " + std::to_string(dest.size()) +
                                     " バイト ] に収まりません");
    }
    return out.size();
  }

  ScriptValueSource& source_;
  std::u16string work_;
  std::vector<std::size_t> placeholders_;  // positions in work_ that "%c" filled
  std::vector<char> characters_;           // their bytes, in the same order
};

}  // namespace

std::size_t FormatTypeFields(std::span<char> dest, std::string_view format,
                             ScriptValueSource& source) {
  return Formatter(source).Run(dest, format);
}

}  // namespace kve
