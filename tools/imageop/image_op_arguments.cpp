/*
 * Turns the text of script arguments into typed values, with one ParseArgument specialisation for
 * each type. Whole numbers, including the parts of a bitmap argument, go through a single integer
 * parser that is given the allowed range. Bitmap arguments are looked up in the graphics manager
 * at parse time, so a slot has to be filled before a step names it. Tables are read from files in
 * full. Input that cannot be used ends in a StepError, so the image operations are not called with
 * half-parsed values.
 */
#include "tools/imageop/image_op_arguments.h"

#include <charconv>
#include <cstring>

#include "graphics/graphic_mngr.h"
#include "platform/files/file.h"
#include "platform/files/path.h"

namespace kve::tools::imageop {
namespace {

// An integer in decimal (with an optional minus sign) or 0x hex, within [low, high].
std::int64_t ParseInteger(const std::string& text, std::int64_t low, std::int64_t high) {
  std::string_view digits = text;
  int base = 10;
  bool negative = false;
  if (!digits.empty() && digits.front() == '-') {
    negative = true;
    digits.remove_prefix(1);
  }
  // The prefix is looked for after the minus sign is removed, so -0x10 gives -16. Both have to be
  // stripped by hand, as from_chars accepts neither for an unsigned value.
  if (digits.starts_with("0x") || digits.starts_with("0X")) {
    base = 16;
    digits.remove_prefix(2);
  }
  std::uint64_t magnitude = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
  // Comparing the end pointer rejects trailing characters, as in 12a. The cap on the magnitude
  // keeps the negation below well inside 64 bits.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
      magnitude > (std::uint64_t{1} << 32)) {
    throw StepError("not an integer: " + text);
  }
  const std::int64_t value =
      negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  if (value < low || value > high) throw StepError("out of range: " + text);
  return value;
}

ImageDescriptor Descriptor(std::int64_t number) {
  DCGraphicMngr* manager = GetGraphicMngr();
  ImageDescriptor descriptor;
  // The number is still 64 bits wide when it is compared, so the narrowing cast is reached with a
  // valid slot index alone.
  if (manager == nullptr || number < 0 || number >= DCGraphicMngr::kSlotCount ||
      !manager->GetBitmapDescriptor(&descriptor, static_cast<std::int32_t>(number))) {
    throw StepError("bitmap " + std::to_string(number) + " is empty");
  }
  return descriptor;
}

}  // namespace

template <>
std::uint32_t ParseArgument<std::uint32_t>(const std::string& text) {
  return static_cast<std::uint32_t>(ParseInteger(text, 0, UINT32_MAX));
}

// Hex values up to 0xFFFFFFFF stand for the signed value of the same bits.
template <>
std::int32_t ParseArgument<std::int32_t>(const std::string& text) {
  const std::int64_t value = ParseInteger(text, INT32_MIN, UINT32_MAX);
  // 0xFFFFFFFF passes and becomes -1 in the cast below, whereas 4294967295 is refused as a decimal
  // that does not fit.
  if (value > INT32_MAX && text.find('x') == std::string::npos &&
      text.find('X') == std::string::npos) {
    throw StepError("out of range: " + text);
  }
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

template <>
bool ParseArgument<bool>(const std::string& text) {
  return ParseInteger(text, 0, 1) != 0;
}

template <>
double ParseArgument<double>(const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.find('.') == std::string::npos || error != std::errc() ||
      end != text.data() + text.size()) {
    throw StepError("not a float (with a decimal point): " + text);
  }
  return value;
}

template <>
Bitmap ParseArgument<Bitmap>(const std::string& text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) return {Descriptor(ParseInteger(text, 0, INT32_MAX))};
  ImageDescriptor descriptor = Descriptor(ParseInteger(text.substr(0, colon), 0, INT32_MAX));
  std::int64_t window[4];
  std::size_t start = colon + 1;
  for (int i = 0; i < 4; ++i) {
    // The fourth field runs to the end of the text, so a fifth value ends up inside it, as in
    // "4,5", and fails as an integer.
    const std::size_t comma = i < 3 ? text.find(',', start) : text.size();
    if (comma == std::string::npos) throw StepError("a window is N:X,Y,W,H: " + text);
    window[i] = ParseInteger(text.substr(start, comma - start), i < 2 ? INT32_MIN : 1, INT32_MAX);
    start = comma + 1;
  }
  // The rectangle's edges are inclusive: X 10 with W 20 ends at 29. The sum is made in 64 bits so
  // that the test below sees an overflow.
  const std::int64_t right = window[0] + window[2] - 1;
  const std::int64_t bottom = window[1] + window[3] - 1;
  if (right > INT32_MAX || bottom > INT32_MAX) throw StepError("window too large: " + text);
  const PixelRect rect{static_cast<std::int32_t>(window[0]), static_cast<std::int32_t>(window[1]),
                       static_cast<std::int32_t>(right), static_cast<std::int32_t>(bottom)};
  if (!ClipDescriptorToRect(&descriptor, rect))
    throw StepError("window outside the bitmap: " + text);
  return {descriptor};
}

template <>
OptionalBitmap ParseArgument<OptionalBitmap>(const std::string& text) {
  if (text == "none") return {};
  return {ParseArgument<Bitmap>(text).descriptor};
}

template <>
Table ParseArgument<Table>(const std::string& text) {
  if (text == "none") return {};
  if (!text.starts_with("@")) throw StepError("a table is @FILE: " + text);
  const std::string path = text.substr(1);
  platform::FileResult<platform::File> file =
      platform::File::Open(platform::PosixToEnginePath(path), platform::OpenMode::kRead);
  if (!file) throw StepError("cannot open " + path);
  platform::FileResult<std::uint64_t> size = file->Size();
  // The size is checked before the buffer is allocated, with a limit of 1 GiB. An empty file
  // passes and gives an empty table.
  if (!size || *size % 4 != 0 || *size > (std::uint64_t{1} << 30)) {
    throw StepError("a table holds whole u32 values: " + path);
  }
  std::vector<std::uint8_t> bytes(*size);
  platform::FileResult<std::size_t> read = file->Read(bytes.data(), bytes.size());
  if (!read || *read != bytes.size()) throw StepError("cannot read " + path);
  Table table;
  table.values.resize(bytes.size() / 4);
  for (std::size_t i = 0; i < table.values.size(); ++i) {
    // The bytes are joined by shifts, so the result does not depend on the host's byte order: 78
    // 56 34 12 gives 0x12345678.
    table.values[i] = std::uint32_t{bytes[4 * i]} | std::uint32_t{bytes[4 * i + 1]} << 8 |
                      std::uint32_t{bytes[4 * i + 2]} << 16 | std::uint32_t{bytes[4 * i + 3]} << 24;
  }
  return table;
}

template <>
Text ParseArgument<Text>(const std::string& text) {
  return {text};
}

}  // namespace kve::tools::imageop
