/*
 * Converts between UTF-16 and the two code pages, choosing the page from an encoding code or from
 * the text itself. UTF-8 goes straight to the platform conversions. Shift-JIS text is cut into
 * runs at each user-defined character: the runs go to the platform, and the characters between
 * them are mapped here. In strict mode one bad run fails the whole text.
 */
#include "foundation/text/engine_code_page.h"

#include "foundation/text/text_mode.h"

namespace kve {
namespace {

constexpr unsigned char kUserDefinedLead = 0xFF;
constexpr char16_t kUserDefinedFirst = 0xF001;
constexpr char16_t kUserDefinedLast = 0xF0FF;

bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Converts one run and appends it. Two adjacent user-defined characters leave an empty run between
// them, which must convert to empty text rather than fail.
bool AppendDecoded(std::u16string& out, std::string_view run, Conversion conversion) {
  if (conversion == Conversion::kSubstitute) {
    out += platform::ToUtf16Lossy(platform::CodePage::kShiftJis, run);
    return true;
  }
  const auto units = platform::ToUtf16Strict(platform::CodePage::kShiftJis, run);
  if (!units) return false;
  out += *units;
  return true;
}

bool AppendEncoded(std::string& out, std::u16string_view run, Conversion conversion) {
  if (conversion == Conversion::kSubstitute) {
    out += platform::FromUtf16Lossy(platform::CodePage::kShiftJis, run);
    return true;
  }
  const auto bytes = platform::FromUtf16Strict(platform::CodePage::kShiftJis, run);
  if (!bytes) return false;
  out += *bytes;
  return true;
}

// Shift-JIS with the user-defined characters taken out before the platform sees the rest.
std::optional<std::u16string> DecodeShiftJis(std::string_view in, Conversion conversion) {
  std::u16string out;
  // Start of the bytes not yet converted; everything before it is already in out.
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < in.size()) {
    const auto b = static_cast<unsigned char>(in[i]);
    // A lead byte at the very end or before a zero byte is not taken as a pair and stays in the
    // run for the platform to judge.
    if (b == kUserDefinedLead && i + 1 < in.size() && in[i + 1] != 0) {
      if (!AppendDecoded(out, in.substr(run, i - run), conversion)) return std::nullopt;
      // The second byte becomes the low byte of the code: FF 41 gives U+F041.
      out += static_cast<char16_t>(0xF000 | static_cast<unsigned char>(in[i + 1]));
      i += 2;
      run = i;
    } else {
      // A double-byte character is stepped over whole, so its second byte is never tested as a
      // user-defined lead.
      i += IsLeadByte(b) ? 2 : 1;
    }
  }
  if (!AppendDecoded(out, in.substr(run), conversion)) return std::nullopt;
  return out;
}

std::optional<std::string> EncodeShiftJis(std::u16string_view in, Conversion conversion) {
  std::string out;
  std::size_t run = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    // U+F000 lies outside the range because its low byte would be 0, which decoding does not
    // accept after the lead byte.
    if (in[i] < kUserDefinedFirst || in[i] > kUserDefinedLast) continue;
    if (!AppendEncoded(out, in.substr(run, i - run), conversion)) return std::nullopt;
    out += static_cast<char>(kUserDefinedLead);
    out += static_cast<char>(in[i] & 0xFF);
    run = i + 1;
  }
  if (!AppendEncoded(out, in.substr(run), conversion)) return std::nullopt;
  return out;
}

}  // namespace

platform::CodePage CodePageForEncoding(EncodingCode encoding) {
  if (encoding == kEncodingShiftJis) return platform::CodePage::kShiftJis;
  if (encoding == kEncodingUtf8) return platform::CodePage::kUtf8;
  return IsUtf8Mode() ? platform::CodePage::kUtf8 : platform::CodePage::kShiftJis;
}

platform::CodePage DetectedCodePage(const char* text) {
  // Pure ASCII counts as UTF-8 here, since its bytes read the same there.
  return DetectUtf8(text) != kEncodingShiftJis ? platform::CodePage::kUtf8
                                               : platform::CodePage::kShiftJis;
}

std::optional<std::u16string> DecodeText(platform::CodePage page, std::string_view bytes,
                                         Conversion conversion) {
  if (page == platform::CodePage::kShiftJis) return DecodeShiftJis(bytes, conversion);
  if (conversion == Conversion::kSubstitute) return platform::ToUtf16Lossy(page, bytes);
  return platform::ToUtf16Strict(page, bytes);
}

std::optional<std::string> EncodeText(platform::CodePage page, std::u16string_view text,
                                      Conversion conversion) {
  if (page == platform::CodePage::kShiftJis) return EncodeShiftJis(text, conversion);
  if (conversion == Conversion::kSubstitute) return platform::FromUtf16Lossy(page, text);
  return platform::FromUtf16Strict(page, text);
}

std::string ReencodeWithSubstitutes(const char* text, platform::CodePage target) {
  const EncodingCode detected = DetectUtf8(text);
  const platform::CodePage source =
      detected == kEncodingUtf8 ? platform::CodePage::kUtf8 : platform::CodePage::kShiftJis;
  // Pure ASCII needs no conversion for either target, so it returns before the source page chosen
  // above matters.
  if (detected == kEncodingSingleByte || source == target) return text == nullptr ? "" : text;
  const auto units = DecodeText(source, text, Conversion::kSubstitute);
  // Substitution always yields a value, so both results are dereferenced unchecked.
  return *EncodeText(target, *units, Conversion::kSubstitute);
}

}  // namespace kve
