/*
 * Builds a result in a string of its own and then copies it to the caller's buffer whole or not at
 * all, which is what lets a source overlap the destination. Where byte texts are combined, the
 * leading or source text normally sets the encoding and the others are converted to it, with the
 * engine text mode deciding for pure ASCII. Path parts go strictly to UTF-16 instead, and one that
 * fails makes the join fail.
 */
#include "foundation/text/text_edit.h"

#include <cstring>
#include <string_view>

#include "foundation/text/engine_code_page.h"
#include "foundation/text/text_buffer.h"
#include "foundation/text/text_mode.h"
#include "foundation/text/text_search.h"

namespace kve {
namespace {

std::string_view View(const char* text) { return text == nullptr ? "" : text; }
std::u16string_view View(const char16_t* text) { return text == nullptr ? u"" : text; }

template <typename Unit>
int CopyOut(std::span<Unit> dest, std::basic_string_view<Unit> text) {
  return CopyWithTerminator(dest, text) ? static_cast<int>(text.size()) : -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The code page of text detected in `text`, the engine text mode's for pure ASCII.
platform::CodePage CodePageOfText(const char* text) {
  // ASCII fits either code page, so the text itself cannot decide the encoding of what is joined
  // to it.
  switch (DetectUtf8(text)) {
    case kEncodingUtf8:
      return platform::CodePage::kUtf8;
    case kEncodingShiftJis:
      return platform::CodePage::kShiftJis;
    default:
      return CodePageForEncoding(kEncodingUnspecified);
  }
}

// Converts a multibyte path part strictly; an empty part converts to an empty string.
std::optional<std::u16string> PathPart(const char* text) {
  return DecodeText(DetectedCodePage(text), View(text), Conversion::kStrict);
}

}  // namespace

std::string CollapseSpaces(const char* src) {
  std::string out;
  bool after_blank = true;  // drops leading blanks
  for (const char c : View(src)) {
    if (IsBlank(c)) {
      if (!after_blank) out += c;
      after_blank = true;
    } else {
      out += c;
      after_blank = false;
    }
  }
  // Runs are already down to one blank, so removing one is enough: " a  b " gives "a b", and
  // blanks alone give an empty string.
  if (!out.empty() && IsBlank(out.back())) out.pop_back();
  return out;
}

int CollapseSpaces(std::span<char> dest, const char* src) {
  return CopyOut(dest, std::string_view(CollapseSpaces(src)));
}

std::string ReplaceSubstrings(const char* src, const char* pattern, const char* replacement,
                              int* count) {
  int replaced = 0;
  std::string out;
  const char* rest = src == nullptr ? "" : src;
  // An empty pattern skips the loop, where a match of length 0 would not advance.
  if (pattern != nullptr && *pattern != 0) {
    // Detected once for the whole source, since the rest after a match may be pure ASCII and be
    // classed differently.
    const EncodingCode encoding = DetectUtf8(rest);
    const std::string with = ReencodeWithSubstitutes(replacement, CodePageOfText(rest));
    for (std::optional<TextMatch> match; (match = FindSubstringMatch(rest, pattern, encoding));) {
      out.append(rest, match->offset);
      out += with;
      // The search resumes behind the match in the source and does not see inserted text, so
      // replacing X by XX in aXaX ends with aXXaXX and a count of 2.
      rest += match->offset + match->length;
      ++replaced;
    }
  }
  out += rest;
  if (count != nullptr) *count = replaced;
  return out;
}

int ReplaceSubstrings(std::span<char> dest, const char* src, const char* pattern,
                      const char* replacement) {
  int count = 0;
  const std::string result = ReplaceSubstrings(src, pattern, replacement, &count);
  // The result is the count, not the length: 0 means that the text was copied unchanged.
  return CopyWithTerminator(dest, std::string_view(result)) ? count : -1;
}

char* StrCopy(std::span<char> dest, const char* src) {
  const std::string copy(View(src));
  return CopyWithTerminator(dest, std::string_view(copy)) ? dest.data() : nullptr;
}

int StrCompare(const char* a, const char* b) {
  // Both views come from NUL-terminated strings, a null one from the empty literal, so data()
  // suits strcmp; only the sign of its result is kept.
  const int r = std::strcmp(View(a).data(), View(b).data());
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int ConcatStrings(std::span<char> dest, const char* a, const char* b) {
  std::string joined(View(a));
  joined += View(b);
  return CopyOut(dest, std::string_view(joined));
}

std::string ConcatInCodePage(const char* a, const char* b, EncodingCode encoding) {
  // Unspecified is tested first because CodePageForEncoding would choose the text mode without
  // looking at a.
  const platform::CodePage target =
      encoding == kEncodingUnspecified ? CodePageOfText(a) : CodePageForEncoding(encoding);
  return ReencodeWithSubstitutes(a, target) + ReencodeWithSubstitutes(b, target);
}

int ConcatInCodePage(std::span<char> dest, const char* a, const char* b, EncodingCode encoding) {
  return CopyOut(dest, std::string_view(ConcatInCodePage(a, b, encoding)));
}

std::string ConcatWideTail(const char* a, const char16_t* b) {
  return std::string(View(a)) + *EncodeText(CodePageOfText(a), View(b), Conversion::kSubstitute);
}

int ConcatWideTail(std::span<char> dest, const char* a, const char16_t* b) {
  return CopyOut(dest, std::string_view(ConcatWideTail(a, b)));
}

std::optional<std::u16string> JoinWidePath(const char16_t* head, const char* tail) {
  auto converted = PathPart(tail);
  if (!converted) return std::nullopt;
  return std::u16string(View(head)) + *converted;
}

int JoinWidePath(std::span<char16_t> dest, const char16_t* head, const char* tail) {
  const auto joined = JoinWidePath(head, tail);
  return joined ? CopyOut(dest, std::u16string_view(*joined)) : -1;
}

std::optional<std::u16string> JoinWidePathWithSeparator(const char* folder, const char* name) {
  // Each part's encoding is detected on its own, so folder and name may differ in it.
  const auto wide_folder = PathPart(folder);
  const auto wide_name = PathPart(name);
  if (!wide_folder || !wide_name) return std::nullopt;
  // The separator is added whatever folder ends with: a and b give a\b, three units, and an empty
  // folder gives \b.
  return *wide_folder + u"\\" + *wide_name;
}

int JoinWidePathWithSeparator(std::span<char16_t> dest, const char* folder, const char* name) {
  const auto joined = JoinWidePathWithSeparator(folder, name);
  return joined ? CopyOut(dest, std::u16string_view(*joined)) : -1;
}

std::string WrapWithCharCode(const char* text, std::uint32_t code) {
  std::string mark;
  // The engine mode, not the text's own encoding, decides the mark's bytes. With code 0x22 either
  // mode puts one byte at each end, so abc gives length 5.
  if (IsUtf8Mode()) {
    char bytes[6];
    mark.assign(bytes, EncodeUtf8Char(bytes, code));
  } else {
    mark.assign(1, static_cast<char>(code & 0xFF));
  }
  return mark + std::string(View(text)) + mark;
}

int WrapWithCharCode(std::span<char> dest, const char* text, std::uint32_t code) {
  return CopyOut(dest, std::string_view(WrapWithCharCode(text, code)));
}

}  // namespace kve
