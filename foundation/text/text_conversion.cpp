/*
 * Moves text between byte encodings and UTF-16, with UTF-16 as the middle step from one byte
 * encoding to another. The forms that fill a buffer finish the conversion in storage of their own
 * and copy afterwards, so a failure writes nothing. Strict conversions give up the whole text for
 * one bad character, while the mixed one cuts the text into stretches by encoding and substitutes
 * what does not convert.
 */
#include "foundation/text/text_conversion.h"

#include <vector>

#include "foundation/text/engine_code_page.h"
#include "foundation/text/text_buffer.h"

namespace kve {
namespace {

template <typename Text>
std::optional<Text> NonEmpty(std::optional<Text> text) {
  if (text && text->empty()) return std::nullopt;
  return text;
}

// False stands for both a failed conversion and a short buffer; a text of n units needs room for n
// + 1.
template <typename Unit>
bool CopyResult(std::span<Unit> dest, const std::optional<std::basic_string<Unit>>& text) {
  return text && CopyWithTerminator(dest, std::basic_string_view<Unit>(*text));
}

}  // namespace

std::optional<std::u16string> ToWideString(const char* text) {
  if (text == nullptr) return std::nullopt;
  return NonEmpty(DecodeText(DetectedCodePage(text), text, Conversion::kStrict));
}

bool ToWideString(std::span<char16_t> dest, const char* text) {
  return CopyResult(dest, ToWideString(text));
}

std::optional<std::string> ToMultiByteString(const char16_t* text, EncodingCode encoding) {
  if (text == nullptr) return std::nullopt;
  return NonEmpty(EncodeText(CodePageForEncoding(encoding), text, Conversion::kStrict));
}

bool ToMultiByteString(std::span<char> dest, const char16_t* text, EncodingCode encoding) {
  return CopyResult(dest, ToMultiByteString(text, encoding));
}

std::optional<std::string> ConvertToCodePage(const char* text, EncodingCode encoding) {
  if (text == nullptr) return std::nullopt;
  const platform::CodePage target = CodePageForEncoding(encoding);
  const EncodingCode detected = DetectUtf8(text);
  const platform::CodePage source =
      detected == kEncodingUtf8 ? platform::CodePage::kUtf8 : platform::CodePage::kShiftJis;
  // This copy is not validated: when the code page need not change, bytes that a strict decode
  // would refuse pass through. It also lets an empty text succeed.
  if (detected == kEncodingSingleByte || source == target) return std::string(text);
  const auto units = DecodeText(source, text, Conversion::kStrict);
  if (!units) return std::nullopt;
  return NonEmpty(EncodeText(target, *units, Conversion::kStrict));
}

bool ConvertToCodePage(std::span<char> dest, const char* text, EncodingCode encoding) {
  return CopyResult(dest, ConvertToCodePage(text, encoding));
}

std::optional<std::string> ShiftJisToUtf8(const char* text) {
  if (text == nullptr) return std::nullopt;
  const auto units = DecodeText(platform::CodePage::kShiftJis, text, Conversion::kStrict);
  if (!units) return std::nullopt;
  return NonEmpty(EncodeText(platform::CodePage::kUtf8, *units, Conversion::kStrict));
}

bool ShiftJisToUtf8(std::span<char> dest, const char* text) {
  return CopyResult(dest, ShiftJisToUtf8(text));
}

// A scanner that decides stretch by stretch. In a Shift-JIS stretch one valid three-byte UTF-8
// sequence is only tentative, because two Shift-JIS characters can look like one; a second
// sequence, or ASCII punctuation and digits (below 0x40) between it and the next invalid byte,
// settle it as UTF-8.
std::u16string MixedToWideString(const char* text) {
  std::u16string out;
  if (text == nullptr) return out;
  enum class State { kUndecided, kShiftJis, kUtf8 };
  State state = State::kUndecided;
  // Bytes from stretch up to p are not yet converted; tentative, when set, lies between them and
  // marks where UTF-8 may have begun.
  const char* stretch = text;
  const char* tentative = nullptr;
  bool low_ascii_after_tentative = false;
  auto emit = [&out](const char* from, const char* to, platform::CodePage page) {
    out += *DecodeText(page, std::string_view(from, static_cast<std::size_t>(to - from)),
                       Conversion::kSubstitute);
  };
  auto shift_jis_step = [](const char* p) {
    return NextCharCode(nullptr, nullptr, p, kEncodingShiftJis);
  };

  const char* p = text;
  while (*p != 0) {
    std::size_t length = 1;
    const EncodingCode kind = CheckUtf8Sequence(length, p);
    switch (state) {
      case State::kUndecided:
        if (kind == kEncodingUtf8) {
          state = State::kUtf8;
          p += length;
        } else if (kind == kEncodingShiftJis) {
          state = State::kShiftJis;
          p += shift_jis_step(p);
        } else {
          // ASCII decides nothing and stays in the stretch for whichever encoding follows.
          ++p;
        }
        break;
      case State::kUtf8:
        if (kind == kEncodingShiftJis) {
          emit(stretch, p, platform::CodePage::kUtf8);
          stretch = p;
          state = State::kShiftJis;
          p += shift_jis_step(p);
        } else {
          p += length;
        }
        break;
      case State::kShiftJis:
        if (kind == kEncodingSingleByte) {
          // A Shift-JIS trail byte is at least 0x40, so a lower byte cannot complete a character
          // begun by the sequence's third byte.
          if (tentative != nullptr && static_cast<unsigned char>(*p) < 0x40) {
            low_ascii_after_tentative = true;
          }
          ++p;
        } else if (kind == kEncodingUtf8) {
          if (tentative == nullptr && length == 3) {
            tentative = p;
            low_ascii_after_tentative = false;
          } else {
            // The cut falls at the first of two sequences, or at this one when none was waiting
            // and its length is not three.
            const char* split = tentative != nullptr ? tentative : p;
            emit(stretch, split, platform::CodePage::kShiftJis);
            stretch = split;
            state = State::kUtf8;
            tentative = nullptr;
          }
          p += length;
        } else if (tentative != nullptr && !low_ascii_after_tentative) {
          // In 82 A0 E3 81 82 A0 the bytes E3 81 82 look like UTF-8, but the last A0 is invalid
          // there, so they are taken as the Shift-JIS pairs E3 81 and 82 A0. The step is one byte
          // because that A0 is the second pair's trail byte.
          tentative = nullptr;
          ++p;
        } else {
          if (tentative != nullptr) {
            // In 82 A0 E3 81 82 2E 82 A0 the 2E settles it: bytes 0 to 1 convert as Shift-JIS, 2
            // to 5 as UTF-8, and a new Shift-JIS stretch starts at 6.
            emit(stretch, tentative, platform::CodePage::kShiftJis);
            emit(tentative, p, platform::CodePage::kUtf8);
            stretch = p;
            tentative = nullptr;
          }
          p += shift_jis_step(p);
        }
        break;
    }
  }
  // Pure ASCII and a sequence still tentative at the end both convert as Shift-JIS.
  emit(stretch, p,
       state == State::kUtf8 ? platform::CodePage::kUtf8 : platform::CodePage::kShiftJis);
  return out;
}

int ToCharCodeArray(const char* text) {
  if (text == nullptr) return -1;
  const EncodingCode encoding = DetectUtf8(text);
  int count = 0;
  for (const char* p = text; *p != 0; p += NextCharCode(nullptr, nullptr, p, encoding)) ++count;
  return count;
}

int ToCharCodeArray(std::span<std::uint16_t> dest, const char* text) {
  if (text == nullptr) return -1;
  const EncodingCode encoding = DetectUtf8(text);
  std::vector<std::uint16_t> codes;
  for (const char* p = text; *p != 0;) {
    std::uint32_t code = 0;
    p += NextCharCode(&code, nullptr, p, encoding);
    // Only the low 16 bits are kept: 0x1F600 is stored as 0xF600.
    codes.push_back(static_cast<std::uint16_t>(code));
  }
  // Codes are gathered before this test so that a short buffer stays untouched; five codes need
  // six elements.
  if (codes.size() >= dest.size()) return -1;
  std::copy(codes.begin(), codes.end(), dest.begin());
  dest[codes.size()] = 0;
  return static_cast<int>(codes.size());
}

}  // namespace kve
