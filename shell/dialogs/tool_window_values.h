// The values that script tool windows show and edit, by kind: 0 a signed 32-bit value ("%d"),
// 1 unsigned ("%u"), 2 unsigned in hexadecimal ("0x%08X"), 3 a 16.16 fixed-point value ("%f" of
// value / 65536), 4 a truth value ("TRUE" or "FALSE"), 5 a text. The edit dialog filters what is
// typed by kind and parses the result back.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "foundation/engine/result_code.h"
#include "platform/dialogs/dialogs.h"

namespace kve {

inline constexpr std::uint32_t kToolValueSigned = 0;
inline constexpr std::uint32_t kToolValueUnsigned = 1;
inline constexpr std::uint32_t kToolValueHex = 2;
inline constexpr std::uint32_t kToolValueFixed = 3;
inline constexpr std::uint32_t kToolValueBoolean = 4;
inline constexpr std::uint32_t kToolValueText = 5;
inline constexpr ResultCode kToolValueBadKind = 0x8000000E;
// A text value is read up to its NUL, at most this many bytes.
inline constexpr std::size_t kToolTextBytes = 1024;

// The display text of a value of kinds 0-4.
std::string FormatToolValue(std::uint32_t kind, std::uint32_t value);
// The display text (UTF-8) of the value in memory: 4 bytes for kinds 0-4, a text up to its NUL
// for kind 5, converted from the engine's multibyte text when convert is set and taken as UTF-8
// otherwise. kToolValueBadKind for another kind or memory too short for the kind.
ResultCode FormatToolWindowValue(std::string* out, std::uint32_t kind,
                                 std::span<const std::uint8_t> value, bool convert);
// An edited text of kinds 0-4 as a value; nullopt when it does not parse. Kind 3 is multiplied by
// 65536 and rounded down unless within 1/16384 of the next whole number.
std::optional<std::uint32_t> ParseToolValue(std::uint32_t kind, std::string_view text);
// The edit dialog's filter (platform::EditFilter) for a kind.
char32_t FilterToolEdit(std::uint32_t kind, const platform::EditState& state, char32_t typed);

}  // namespace kve
