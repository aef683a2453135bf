/*
 * Turns 32-bit words and text bytes into display strings, parses typed strings back into words,
 * and filters keys during typing; the kind chooses the format throughout. FormatToolWindowValue
 * takes raw bytes and hands numbers on to FormatToolValue. FilterToolEdit judges one key at a
 * time, so unfinished text such as a lone "-" can stand in the edit; ParseToolValue judges the
 * whole text and gives nullopt for it.
 */
#include "shell/dialogs/tool_window_values.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "foundation/numeric/rounding.h"
#include "shell/dialogs/dialog_text.h"

namespace kve {
namespace {

constexpr char32_t kUndo = 0x1A;
constexpr double kFixedOne = 65536.0;
constexpr double kFixedTolerance = 1.0 / 16384.0;

bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

// A minus sign may start a text that is empty or begins with a digit.
bool MinusAllowed(const platform::EditState& s) {
  // The minus must land at the very start, so the caret or selection has to begin there.
  if (s.selection_start != 0) return false;
  const std::size_t rest = std::min(s.selection_end, s.text.size());
  // Looks at the first character that survives the input: with the caret at the start of "-5" that
  // is the old minus, and a second one is refused; with all of "-5" selected nothing survives, and
  // the minus is allowed.
  return rest == s.text.size() || IsDigit(s.text[rest]);
}

// Whether the text keeps a "." outside the part that the input replaces.
bool HasPointOutside(const platform::EditState& s) {
  for (std::size_t i = 0; i < s.text.size(); ++i) {
    if (s.text[i] == U'.' && (i < s.selection_start || i >= s.selection_end)) return true;
  }
  return false;
}

// The whole text must be digits of the base, without sign or prefix; empty text gives nullopt.
std::optional<std::uint64_t> Digits(std::string_view text, int base) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    value = value * base + static_cast<std::uint64_t>(digit);
    // Stopping here keeps the value far from overflowing 64 bits however long the text is.
    // 0x100000000 itself still passes, so callers test their own upper limit.
    if (value > 0xFFFFFFFFull + 1) return std::nullopt;
  }
  return value;
}

}  // namespace

std::string FormatToolValue(std::uint32_t kind, std::uint32_t value) {
  char text[64] = "";
  switch (kind) {
    case kToolValueSigned:
      std::snprintf(text, sizeof text, "%d", static_cast<std::int32_t>(value));
      break;
    case kToolValueUnsigned:
      std::snprintf(text, sizeof text, "%u", value);
      break;
    case kToolValueHex:
      std::snprintf(text, sizeof text, "0x%08X", value);
      break;
    case kToolValueFixed:
      // The word is read as signed with 16 fraction bits: 0x00018000 is 98304 / 65536 and prints
      // as "1.500000".
      std::snprintf(text, sizeof text, "%f", static_cast<std::int32_t>(value) / kFixedOne);
      break;
    case kToolValueBoolean:
      return value != 0 ? "TRUE" : "FALSE";
    default:
      break;
  }
  return text;
}

ResultCode FormatToolWindowValue(std::string* out, std::uint32_t kind,
                                 std::span<const std::uint8_t> value, bool convert) {
  if (kind > kToolValueText) return kToolValueBadKind;
  if (kind == kToolValueText) {
    const std::size_t limit = std::min(value.size(), kToolTextBytes);
    const auto* bytes = reinterpret_cast<const char*>(value.data());
    // strnlen stops at the limit, so the bytes need not contain a terminating null.
    const std::string text(bytes, strnlen(bytes, limit));
    if (out != nullptr) *out = convert ? ToDialogText(text) : CutUtf8AtCharacter(text, limit);
    return 0;
  }
  // Every kind other than text needs four bytes; longer input is accepted and the rest ignored.
  if (value.size() < 4) return kToolValueBadKind;
  std::uint32_t word = 0;
  // Copied because the bytes need not be aligned for a 32-bit read.
  std::memcpy(&word, value.data(), 4);
  if (out != nullptr) *out = FormatToolValue(kind, word);
  return 0;
}

std::optional<std::uint32_t> ParseToolValue(std::uint32_t kind, std::string_view text) {
  switch (kind) {
    case kToolValueSigned: {
      const bool negative = !text.empty() && text[0] == '-';
      const std::optional<std::uint64_t> magnitude = Digits(text.substr(negative ? 1 : 0), 10);
      // The negative side reaches one further: "-2147483648" is accepted, "2147483648" is not.
      if (!magnitude || *magnitude > (negative ? 0x80000000ull : 0x7FFFFFFFull))
        return std::nullopt;
      // Negated in 64 bits, since 2147483648 does not fit a signed 32-bit value. "-1" returns
      // 0xFFFFFFFF.
      const auto value = static_cast<std::int64_t>(*magnitude);
      return static_cast<std::uint32_t>(static_cast<std::int32_t>(negative ? -value : value));
    }
    case kToolValueUnsigned: {
      const std::optional<std::uint64_t> value = Digits(text, 10);
      if (!value || *value > 0xFFFFFFFFull) return std::nullopt;
      return static_cast<std::uint32_t>(*value);
    }
    case kToolValueHex: {
      // The prefix is optional; "0x" alone leaves an empty text, which Digits refuses.
      if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
      const std::optional<std::uint64_t> value = Digits(text, 16);
      if (!value || *value > 0xFFFFFFFFull) return std::nullopt;
      return static_cast<std::uint32_t>(*value);
    }
    case kToolValueFixed: {
      // Digits with one point at most, after an optional minus.
      const std::string_view number = text.substr(!text.empty() && text[0] == '-' ? 1 : 0);
      // Checked by hand first because from_chars would also take words such as "inf" and "nan".
      std::size_t digits = 0;
      std::size_t points = 0;
      for (char c : number) {
        if (c == '.') {
          ++points;
        } else if (c >= '0' && c <= '9') {
          ++digits;
        } else {
          return std::nullopt;
        }
      }
      // Refuses "", "-" and "-.", which contain no digit.
      if (digits == 0 || points > 1) return std::nullopt;
      double value = 0;
      const auto [end, error] =
          std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
      // Anything left unread after the number makes the whole text invalid.
      if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
      // "1.5" gives 98304 and "-0.5" gives -32768. A remaining fraction is rounded down, not
      // toward zero.
      const double fixed =
          std::floor(RoundWithinToleranceDouble(value * kFixedOne, kFixedTolerance));
      // Tested while still a double, because converting an out-of-range double to an integer is
      // undefined.
      if (fixed < std::numeric_limits<std::int32_t>::min() ||
          fixed > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
      return static_cast<std::uint32_t>(static_cast<std::int32_t>(fixed));
    }
    case kToolValueBoolean:
      // The match is exact, in the capitals that FormatToolValue writes.
      if (text == "TRUE") return 1u;
      if (text == "FALSE") return 0u;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// Returns the character to insert, which for hex may differ from the typed one, or 0 to refuse it.
char32_t FilterToolEdit(std::uint32_t kind, const platform::EditState& state, char32_t typed) {
  if (typed == kUndo) return typed;
  const bool control = typed < 0x20 || typed == platform::kDeleteKey;
  if (kind == kToolValueHex) {
    const bool prefixed = state.text.size() >= 2 && state.text[0] == U'0' && state.text[1] == U'x';
    const std::size_t start = state.selection_start;
    if (prefixed) {
      // Nothing goes into the "0x", or out of it.
      const bool selection = state.selection_end > state.selection_start;
      // Backspace removes the character before the caret, so at position 2 it would take the "x"
      // and is refused; a selection starting at 2 holds only digits and may go.
      if (typed == platform::kBackspaceKey) return (selection ? start < 2 : start <= 2) ? 0 : typed;
      // Delete works forward from the caret, so position 2 is already allowed.
      if (typed == platform::kDeleteKey) return start < 2 ? 0 : typed;
      if (control) return typed;
      if (start < 2) return 0;
    } else if (control) {
      return typed;
    }
    if (IsDigit(typed) || (typed >= U'A' && typed <= U'F')) return typed;
    // Small letters become capitals, matching the form that FormatToolValue prints.
    if (typed >= U'a' && typed <= U'f') return typed - U'a' + U'A';
    return 0;
  }
  if (control) return typed;
  switch (kind) {
    case kToolValueSigned:
      if (typed == U'-') return MinusAllowed(state) ? typed : 0;
      return IsDigit(typed) ? typed : 0;
    case kToolValueUnsigned:
      return IsDigit(typed) ? typed : 0;
    case kToolValueFixed: {
      if (typed == U'-') return MinusAllowed(state) ? typed : 0;
      if (typed == U'.') {
        // Not before the first digit's place, which follows a leading minus.
        const std::size_t first_digit =
            !state.text.empty() && state.text[0] == U'-' && state.selection_start > 0 ? 1 : 0;
        // In "-12" the point is refused at positions 0 and 1 and accepted from 2 on; in "12" it is
        // accepted from 1 on. A point inside the selection does not count, since the input
        // replaces it.
        return !HasPointOutside(state) && state.selection_start > first_digit ? typed : 0;
      }
      return IsDigit(typed) ? typed : 0;
    }
    case kToolValueText:
      return typed;
    default:
      return 0;
  }
}

}  // namespace kve
