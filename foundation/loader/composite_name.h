// Composite picture names: one bitmap made of several picture files, named as parts separated
// by "/". Each part holds a file name and up to four number fields, each introduced by "," or
// ">": x, y, compose operation and level, for example "base.bg/face.bg,100,50,1,128". A name of
// one part is an ordinary file name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kve {

struct CompositePart {
  std::string file_name;
  // The position is used only when both x and y are given.
  bool has_position = false;
  std::int32_t x = 0;
  std::int32_t y = 0;
  // A given operation v below 8 selects compose operation 32 + v, any other value 128; not
  // given: 0.
  std::uint32_t operation = 0;
  // Up to 256 as given, larger values 0; not given: 0.
  std::uint32_t level = 0;
};

struct CompositeName {
  std::vector<CompositePart> parts;
  // The 0-based index of the first part without a file name; npos when every part has one.
  std::size_t bad_part = std::string_view::npos;

  bool ok() const { return bad_part == std::string_view::npos; }
};

// Splits a composite name into its parts. Spaces before and after a part's file name are cut.
// On a part without a file name the parts before it are kept and bad_part names it.
CompositeName ParseCompositeName(std::string_view name);

// One number field: lower-cased, leading spaces skipped, an optional "-", then "0x" and
// hexadecimal digits or decimal digits, read up to the first other character (wrapping at 32
// bits). False, for an absent field, when it holds no digit.
bool ParseCompositeNumber(std::string_view field, std::int32_t* value);

}  // namespace kve
