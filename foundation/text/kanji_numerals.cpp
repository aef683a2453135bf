/*
 * Walks the decimal digits from the left, using each digit's distance from the right end to pick
 * its units.
 */
#include "foundation/text/kanji_numerals.h"

#include <array>

namespace kve {

std::string FormatKanjiNumber(std::uint32_t n) {
  if (n == 0) return "零";
  static constexpr std::array<const char*, 10> kDigits = {"",   "一", "二", "三", "四",
                                                          "五", "六", "七", "八", "九"};
  static constexpr std::array<const char*, 4> kPlaces = {"", "十", "百", "千"};
  // Three groups suffice: a 32-bit number has at most ten digits, so position / 4 never exceeds 2.
  static constexpr std::array<const char*, 3> kGroups = {"", "万", "億"};
  const std::string decimal = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < decimal.size(); ++i) {
    const std::size_t position = decimal.size() - 1 - i;
    const std::size_t place = position % 4;
    const int digit = decimal[i] - '0';
    // 110 gives 百十, while 10203 gives 一万二百三, keeping the 1 that ends a group.
    if (digit != 0 && (digit != 1 || place == 0)) out += kDigits[digit];
    if (digit != 0) out += kPlaces[place];
    // A group's unit stands even when its digits are all 0.
    if (place == 0 && position != 0) out += kGroups[position / 4];
  }
  return out;
}

}  // namespace kve
