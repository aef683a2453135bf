// Building engine text: copying, comparing, joining, replacing and wrapping.
//
// Destination forms take the destination's capacity (in bytes, or UTF-16 units for the wide
// ones) and write the whole result with its terminator, or nothing: when it does not fit they
// leave the destination untouched and return -1 (StrCopy: null). The allocating forms return
// the same result. Sources may overlap the destination. Null text counts as empty.
//
// Re-encoding here uses substitutes (see platform/system/text.h), so one character without a form
// in the target code page does not drop a whole part; the path joins are strict instead, because a
// path with a substitute names another file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "foundation/text/text_encoding.h"

namespace kve {

// Copy without leading blanks (space, tab), each run of blanks reduced to its first, and the
// one trailing blank removed. Returns the length.
std::string CollapseSpaces(const char* src);
int CollapseSpaces(std::span<char> dest, const char* src);

// src with every occurrence of pattern (searched in src's detected encoding) replaced by the
// replacement re-encoded into src's encoding. Returns the number of replacements; an empty
// pattern or no match copies src and gives 0.
std::string ReplaceSubstrings(const char* src, const char* pattern, const char* replacement,
                              int* count);
int ReplaceSubstrings(std::span<char> dest, const char* src, const char* pattern,
                      const char* replacement);

// Returns dest's start, or null when src and its terminator do not fit.
char* StrCopy(std::span<char> dest, const char* src);
// -1, 0 or 1 comparing as unsigned bytes; 0 means equal.
int StrCompare(const char* a, const char* b);
// dest = a then b; returns the length.
int ConcatStrings(std::span<char> dest, const char* a, const char* b);

// a and b both re-encoded into one encoding, then joined: the given encoding (0 or 1; other
// values the engine text mode), or with kEncodingUnspecified the one detected in a (the engine
// text mode when a is pure ASCII). Returns the length.
std::string ConcatInCodePage(const char* a, const char* b, EncodingCode encoding);
int ConcatInCodePage(std::span<char> dest, const char* a, const char* b, EncodingCode encoding);

// a unchanged, then b converted into a's detected encoding (the engine text mode when a is pure
// ASCII). Returns the length.
std::string ConcatWideTail(const char* a, const char16_t* b);
int ConcatWideTail(std::span<char> dest, const char* a, const char16_t* b);

// head then tail converted to UTF-16, no separator. Strict: nullopt / -1 when the tail does not
// convert. Returns the length in units.
std::optional<std::u16string> JoinWidePath(const char16_t* head, const char* tail);
int JoinWidePath(std::span<char16_t> dest, const char16_t* head, const char* tail);

// folder, "\", name, all as UTF-16. Strict as JoinWidePath. Returns the length in units.
std::optional<std::u16string> JoinWidePathWithSeparator(const char* folder, const char* name);
int JoinWidePathWithSeparator(std::span<char16_t> dest, const char* folder, const char* name);

// The character, the text, the character again: UTF-8 encoded in UTF-8 mode, the code's low
// byte in Shift-JIS mode. Returns the length.
std::string WrapWithCharCode(const char* text, std::uint32_t code);
int WrapWithCharCode(std::span<char> dest, const char* text, std::uint32_t code);

}  // namespace kve
