// Numbers written in kanji numerals, as messages that count for people name a position ("the
// second part"): 0 is 零; otherwise each digit with its place unit within its group of four
// (十, 百, 千; a 1 is left out before them) and the group units 万 and 億.
#pragma once

#include <cstdint>
#include <string>

namespace kve {

// UTF-8.
std::string FormatKanjiNumber(std::uint32_t n);

}  // namespace kve
