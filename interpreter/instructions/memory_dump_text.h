// The text of a memory dump: one line "\n0x%.4X : " per 16 bytes with a hex column and a
// character column (control bytes as blanks, UTF-8 sequences whole, other high bytes with the
// byte after them).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kve {

std::string FormatMemoryDump(std::span<const std::uint8_t> bytes);

}  // namespace kve
