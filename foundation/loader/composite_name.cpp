/*
 * Turns a composite picture name into a list of parts, each with its file name and placement
 * numbers. ParseCompositeName cuts at "/", has SplitFields cut each piece into a name and number
 * fields, and reads up to four of these with ParseCompositeNumber. A missing or unreadable number
 * leaves its default, but a part without a file name ends the parse.
 */
#include "foundation/loader/composite_name.h"

namespace kve {
namespace {

std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The fields of a part: the file name, then the number fields, cut at every "," and ">".
std::vector<std::string_view> SplitFields(std::string_view part) {
  // There is at least one field, even for an empty part, so the caller may read fields[0]. Empty
  // fields are kept so that later ones hold their place: "a,,,5" gives operation 37 and no
  // position.
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t cut = part.find_first_of(",>", start);
    fields.push_back(part.substr(start, cut == std::string_view::npos ? cut : cut - start));
    if (cut == std::string_view::npos) return fields;
    start = cut + 1;
  }
}

int DigitValue(char c, bool hexadecimal) {
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (c >= '0' && c <= '9') return c - '0';
  if (hexadecimal && c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// " -0x10" gives -16 and "12ab" gives 12, while "0x" has no digit and leaves the value untouched.
bool ParseCompositeNumber(std::string_view field, std::int32_t* value) {
  while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
  const bool negative = !field.empty() && field.front() == '-';
  if (negative) field.remove_prefix(1);
  const bool hexadecimal =
      field.size() >= 2 && field[0] == '0' && (field[1] == 'x' || field[1] == 'X');
  if (hexadecimal) field.remove_prefix(2);
  const std::uint32_t base = hexadecimal ? 16 : 10;
  std::uint32_t number = 0;
  std::size_t digits = 0;
  for (char c : field) {
    const int digit = DigitValue(c, hexadecimal);
    if (digit < 0) break;
    number = number * base + static_cast<std::uint32_t>(digit);
    ++digits;
  }
  if (digits == 0) return false;
  *value = static_cast<std::int32_t>(negative ? 0u - number : number);
  return true;
}

CompositeName ParseCompositeName(std::string_view name) {
  CompositeName result;
  std::size_t start = 0;
  while (true) {
    const std::size_t cut = name.find('/', start);
    const std::string_view part =
        name.substr(start, cut == std::string_view::npos ? cut : cut - start);
    const std::vector<std::string_view> fields = SplitFields(part);
    CompositePart parsed;
    parsed.file_name = std::string(TrimSpaces(fields[0]));
    if (parsed.file_name.empty()) {
      // The count of parts kept so far equals the index of this one: "a//b" gives 1.
      result.bad_part = result.parts.size();
      return result;
    }
    std::int32_t numbers[4] = {};
    bool given[4] = {};
    for (std::size_t i = 0; i < 4 && i + 1 < fields.size(); ++i) {
      given[i] = ParseCompositeNumber(fields[i + 1], &numbers[i]);
    }
    parsed.has_position = given[0] && given[1];
    if (parsed.has_position) {
      parsed.x = numbers[0];
      parsed.y = numbers[1];
    }
    if (given[2]) {
      // As unsigned, a negative number becomes a large one and takes the branch for other values:
      // 1 gives 33, -1 gives 128.
      const auto v = static_cast<std::uint32_t>(numbers[2]);
      parsed.operation = v < 8 ? 32 + v : 128;
    }
    if (given[3]) {
      const auto v = static_cast<std::uint32_t>(numbers[3]);
      parsed.level = v <= 256 ? v : 0;
    }
    result.parts.push_back(std::move(parsed));
    if (cut == std::string_view::npos) return result;
    start = cut + 1;
  }
}

}  // namespace kve
