/*
 * Builds the character lists into one table at compile time, and uses it to test Shift-JIS codes
 * and to measure runs at the start of a text. Each list sets its own flag bit, so one lookup
 * answers for all the lists at once. The Shift-JIS test converts its code to UTF-16 first and then
 * asks the same table, so both kinds of code follow one set of lists.
 */
#include "text/layout/line_rules.h"

#include <array>
#include <optional>
#include <string>

#include "foundation/text/engine_code_page.h"
#include "foundation/text/text_encoding.h"

namespace kve::layout {
namespace {

// The plain line-start list.
constexpr std::array<std::uint16_t, 35> kPlainLineStart = {
    0x002C, 0x002E, 0xFF64, 0xFF61, 0x003A, 0x003B, 0x003F, 0x0021, 0xFF9E, 0xFF9F, 0xFF65, 0x3001,
    0x3002, 0xFF0C, 0xFF0E, 0xFF1A, 0xFF1B, 0xFF1F, 0xFF01, 0x309B, 0x309C, 0x2010, 0x005D, 0x007D,
    0x0029, 0xFF09, 0x3015, 0xFF3D, 0xFF5D, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x201D};
// The extended layout's line-start list.
constexpr std::array<std::uint16_t, 63> kExtendedLineStart = {
    0x0022, 0x0027, 0x002C, 0x002E, 0x003F, 0x0021, 0xFF9E, 0xFF9F, 0xFF0C, 0xFF0E, 0x3001,
    0x3002, 0xFF1F, 0xFF01, 0x201D, 0x309B, 0x309C, 0x005D, 0x007D, 0x0029, 0xFF09, 0x3015,
    0xFF3D, 0xFF5D, 0x3009, 0x226B, 0x300B, 0x300D, 0x300F, 0x3011, 0x30FD, 0x30FE, 0x309D,
    0x309E, 0x3005, 0x30FB, 0x2025, 0x2026, 0x2501, 0x2015, 0x2500, 0x30FC, 0xFF5E, 0x266A,
    0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x30A1, 0x30A3,
    0x30A5, 0x30A7, 0x30A9, 0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x3000};
// Closing characters kept with the character before them.
constexpr std::array<std::uint16_t, 71> kTrailingRun = {
    0x0022, 0x0027, 0x002C, 0x002E, 0x003A, 0x003B, 0x003F, 0x0021, 0xFF9E, 0xFF9F, 0xFF65, 0xFF0C,
    0xFF0E, 0x3001, 0x3002, 0xFF1A, 0xFF1B, 0xFF1F, 0xFF01, 0x201D, 0x309B, 0x309C, 0x2010, 0x005D,
    0x007D, 0x0029, 0xFF09, 0x3015, 0xFF3D, 0xFF5D, 0x3009, 0x226B, 0x300B, 0x300D, 0x300F, 0x3011,
    0x30FD, 0x30FE, 0x309D, 0x309E, 0x3005, 0x30FB, 0x2025, 0x2026, 0x2501, 0x2015, 0x2500, 0x30FC,
    0xFF5E, 0x266A, 0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x30A1,
    0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x3092, 0x30F2, 0x3000};
// Opening brackets.
constexpr std::array<std::uint16_t, 14> kLineEnd = {0x005B, 0x007B, 0x0028, 0xFF08, 0x3014,
                                                    0xFF3B, 0xFF5B, 0x3008, 0x226A, 0x300A,
                                                    0x300C, 0x300E, 0x3010, 0x201C};
// Indentation marks.
constexpr std::array<std::uint16_t, 8> kIndentMarks = {0x300C, 0x3000, 0xFF08, 0x300E,
                                                       0x2018, 0x201C, 0x0028, 0x0022};

// The table under construction, with the count of blocks taken.
struct TableBuild {
  LineRuleTable table;
  // Counting starts at 1 because block 0 stays empty: it serves every high byte that no list uses.
  std::size_t used = 1;

  constexpr void Mark(std::uint32_t code, LineRule rule) {
    std::uint8_t& block = table.block_of[code >> 8];
    // The first code with a new high byte takes the next free block; later codes with that high
    // byte find it through block_of.
    if (block == 0) block = static_cast<std::uint8_t>(used++);
    // Flags add up. U+3001 is in the plain, extended and trailing-run lists, so entry 0x01 of the
    // block for 0x30 ends as 1 + 2 + 4 = 7.
    table.blocks[block][code & 0xFF] |= rule;
  }
  template <std::size_t N>
  constexpr void Mark(const std::array<std::uint16_t, N>& list, LineRule rule) {
    for (const std::uint16_t code : list) Mark(code, rule);
  }
};

constexpr TableBuild BuildTable() {
  TableBuild build;
  // Latin word characters: U+0021..U+007E but "<", U+00A1..U+00AC and U+00AE..U+0FFF, the
  // high bytes 1 to 15 sharing one block.
  for (std::uint32_t code = 0x21; code <= 0xFF; ++code) {
    // "<" is left out so that a word stops where a tag may begin.
    if ((code <= 0x7E && code != '<') || (code >= 0xA1 && code != 0xAD)) {
      build.Mark(code, kLatinWordRule);
    }
  }
  // This one mark only makes high byte 1 take a block, which is then filled and shared.
  build.Mark(0x100, kLatinWordRule);
  const std::uint8_t latin = build.table.block_of[1];
  // The fill overwrites whole entries, so it must come before the lists, whose marks add bits to
  // what is there.
  build.table.blocks[latin].fill(kLatinWordRule);
  for (std::size_t high = 2; high <= 0xF; ++high) build.table.block_of[high] = latin;
  build.Mark(kPlainLineStart, kPlainLineStartRule);
  build.Mark(kExtendedLineStart, kExtendedLineStartRule);
  build.Mark(kTrailingRun, kTrailingRunRule);
  build.Mark(kLineEnd, kLineEndRule);
  build.Mark(kIndentMarks, kIndentMarkRule);
  return build;
}
constexpr TableBuild kBuild = BuildTable();
// The high bytes 0x00, 0x20, 0x22, 0x25, 0x26, 0x30 and 0xFF take a block each and 1 to 15 share
// one; with block 0 that makes 9. A list entry with a new high byte needs a larger blocks array.
static_assert(kBuild.used == kBuild.table.blocks.size());

constexpr char16_t kSoftHyphen = 0x00AD;

}  // namespace

// A constexpr variable is local to its source file by default; the extern declaration in the
// header is what lets other files link to it.
constexpr LineRuleTable kLineRuleTable = kBuild.table;

bool IsLineStartForbiddenSjis(std::uint32_t code) {
  if (code > 0xFF) {
    const char16_t unit = CharCodeToUtf16(code);
    return unit != 0 && IsLineStartForbidden(unit);
  }
  // A one-byte code: ASCII or half-width katakana as code page 932 maps it.
  const char byte = static_cast<char>(code);
  // Byte 0xA4 becomes U+FF64, which is on the plain list, so the result is true. A byte that does
  // not convert to exactly one unit gives false.
  const std::optional<std::u16string> wide =
      DecodeText(platform::CodePage::kShiftJis, std::string_view(&byte, 1), Conversion::kStrict);
  return wide && wide->size() == 1 && IsLineStartForbidden((*wide)[0]);
}

std::size_t CopyTrailingRun(std::u16string* out, std::u16string_view text) {
  std::size_t count = 0;
  while (count < text.size() && IsTrailingRunChar(text[count])) ++count;
  // The previous content of out is replaced, so a count of 0 leaves it empty.
  if (out != nullptr) out->assign(text.substr(0, count));
  return count;
}

std::size_t CopyLatinWord(std::u16string* out, std::u16string_view text) {
  std::size_t length = 0;
  while (length < text.size() && IsLatinWordChar(text[length])) ++length;
  // At most one soft hyphen is taken, and the word ends there: "ab", U+00AD, "cd" gives 3. A text
  // that starts with a soft hyphen gives 1.
  if (length < text.size() && text[length] == kSoftHyphen) ++length;
  if (out != nullptr) out->assign(text.substr(0, length));
  return length;
}

}  // namespace kve::layout
