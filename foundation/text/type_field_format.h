// The script's formatted print: a format with type fields filled from the VM thread's
// evaluation stack, written into script memory in the engine text mode's code page.
//
// Type fields: "%" then any of blank, "-", "0", width digits, "." and precision digits, then a
// conversion: "d" (signed 32-bit), "x", "X" (unsigned 32-bit), "f" (a 16.16 fixed-point value
// printed as a double), "s" (a script pointer to a string in either encoding), "c" (the low
// byte of a value, placed as a byte of its own into the result), "%". Numbers format exactly as
// the C runtime's printf does with the same field. Values are popped in the order in which the
// fields appear.
//
// Every misuse is a fatal script error, raised through the source: a format that ends inside a
// field, a conversion or flag character that is not permitted (or out of place), a field longer
// than 255 characters, a result longer than the 65,535 UTF-16 units of the work buffer, a
// result that does not fit the destination with its terminator, and a "%s" string without its
// terminator in the memory behind its pointer. A null "%s" pointer prints "(null)".
//
// The format and the "%s" strings are read with substitutes for invalid characters, and the
// result is written with substitutes for characters that the code page cannot hold.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "foundation/text/script_value_source.h"

namespace kve {

inline constexpr std::size_t kTypeFieldWorkUnits = 65536;
inline constexpr std::size_t kTypeFieldLengthLimit = 255;

// Writes the result and its terminator into dest and returns the result's length in bytes. The
// format ends at its first NUL or at the end of the view.
std::size_t FormatTypeFields(std::span<char> dest, std::string_view format,
                             ScriptValueSource& source);

}  // namespace kve
