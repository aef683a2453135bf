// The arguments of imageop's `run` steps, written as the operations take them: bitmap numbers
// in place of descriptors (N, or N:X,Y,W,H for a window of bitmap N), integers in decimal or
// 0x hex, floats with a decimal point, @FILE for a table of little-endian u32 values, text as
// one argument and `none` for an absent optional image. An operation row is made from a lambda
// whose parameter types say how each argument is read.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "graphics/image_descriptor.h"

namespace kve::tools::imageop {

// A bad argument or step; the message says which and why.
class StepError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A bitmap (or a window of one) of the published graphics manager.
struct Bitmap {
  ImageDescriptor descriptor;
  operator const ImageDescriptor&() const { return descriptor; }
};
// A bitmap, or none.
struct OptionalBitmap {
  std::optional<ImageDescriptor> descriptor;
  const ImageDescriptor* get() const { return descriptor ? &*descriptor : nullptr; }
};
// The values of an @FILE table (none for no table).
struct Table {
  std::vector<std::uint32_t> values;
};
// One argument taken as text.
struct Text {
  std::string value;
};

// Reads one argument as T; throws StepError.
template <typename T>
T ParseArgument(const std::string& text);
template <>
std::uint32_t ParseArgument<std::uint32_t>(const std::string& text);
template <>
std::int32_t ParseArgument<std::int32_t>(const std::string& text);
template <>
bool ParseArgument<bool>(const std::string& text);
template <>
double ParseArgument<double>(const std::string& text);
template <>
Bitmap ParseArgument<Bitmap>(const std::string& text);
template <>
OptionalBitmap ParseArgument<OptionalBitmap>(const std::string& text);
template <>
Table ParseArgument<Table>(const std::string& text);
template <>
Text ParseArgument<Text>(const std::string& text);

// One operation: its name as the Parts give it, its argument count, and a runner that reads the
// arguments and returns the operation's result, if it has one.
struct ImageOpRow {
  std::string_view name;
  std::size_t arity;
  std::function<std::optional<std::uint32_t>(std::span<const std::string>)> run;
};

namespace detail {

template <typename>
struct Signature;
template <typename C, typename R, typename... A>
struct Signature<R (C::*)(A...) const> {
  using Result = R;
  using Arguments = std::tuple<std::decay_t<A>...>;
};

}  // namespace detail

// The row of an operation written as a lambda; a result of bool or an integer type is printed.
template <typename F>
ImageOpRow Op(std::string_view name, F f) {
  using S = detail::Signature<decltype(&F::operator())>;
  using Arguments = typename S::Arguments;
  constexpr std::size_t kArity = std::tuple_size_v<Arguments>;
  return {name, kArity, [f](std::span<const std::string> args) -> std::optional<std::uint32_t> {
            return [&]<std::size_t... I>(std::index_sequence<I...>)->std::optional<std::uint32_t> {
              Arguments values{ParseArgument<std::tuple_element_t<I, Arguments>>(args[I])...};
              if constexpr (std::is_void_v<typename S::Result>) {
                std::apply(f, values);
                return std::nullopt;
              } else {
                return static_cast<std::uint32_t>(std::apply(f, values));
              }
            }
            (std::make_index_sequence<kArity>{});
          }};
}

// The operation families; the tool looks names up in all of them.
std::span<const ImageOpRow> CoreImageOps();
std::span<const ImageOpRow> EffectImageOps();
std::span<const ImageOpRow> GeometryImageOps();

}  // namespace kve::tools::imageop
