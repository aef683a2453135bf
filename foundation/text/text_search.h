// Character-aware search in engine text, case folding of ASCII letters, and the longest common
// subsequence of two UTF-16 texts. The search routines step whole characters of the encoding
// given, or of the one that DetectUtf8 finds in the searched text when kEncodingUnspecified is
// given, so that a Shift-JIS trail byte is never taken for an ASCII character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "foundation/text/text_encoding.h"

namespace kve {

// First occurrence of the pattern, or null. Pure ASCII text (or kEncodingSingleByte) is searched
// byte by byte; an empty pattern matches at the start; an empty or null text gives null, and so
// does an encoding other than the four codes.
const char* FindSubstring(const char* text, const char* pattern,
                          EncodingCode encoding = kEncodingUnspecified);
// The same as a byte offset; -1 when absent.
int FindSubstringIndex(const char* text, const char* pattern,
                       EncodingCode encoding = kEncodingUnspecified);
// The first occurrence as the bytes of the text that matched, which may be more or fewer than the
// pattern's own: a character can be written in more than one way (an overlong or cut UTF-8
// sequence decodes to the same code as the short form). Searching goes on behind `length`.
struct TextMatch {
  std::size_t offset = 0;
  std::size_t length = 0;
};
std::optional<TextMatch> FindSubstringMatch(const char* text, const char* pattern,
                                            EncodingCode encoding = kEncodingUnspecified);
// First character with that code; code 0 finds the terminator; null when absent.
const char* FindCharCode(const char* text, std::uint32_t code,
                         EncodingCode encoding = kEncodingUnspecified);
// Last character with that code in the detected encoding (the backslash before a folder's
// last part); code 0 finds the terminator; null when absent.
const char* FindLastCharCode(const char* text, std::uint32_t code);

inline char* FindSubstring(char* text, const char* pattern,
                           EncodingCode encoding = kEncodingUnspecified) {
  return const_cast<char*>(FindSubstring(const_cast<const char*>(text), pattern, encoding));
}
inline char* FindCharCode(char* text, std::uint32_t code,
                          EncodingCode encoding = kEncodingUnspecified) {
  return const_cast<char*>(FindCharCode(const_cast<const char*>(text), code, encoding));
}
inline char* FindLastCharCode(char* text, std::uint32_t code) {
  return const_cast<char*>(FindLastCharCode(const_cast<const char*>(text), code));
}

// Lowers the one-byte letters A-Z in place, stepping characters of the detected encoding;
// returns the text.
char* LowerCaseAscii(char* text);

// Length of the longest common subsequence of UTF-16 units; 0 when a is empty, -1 when either
// is null.
int CommonSubsequenceLength(const char16_t* a, const char16_t* b);

}  // namespace kve
