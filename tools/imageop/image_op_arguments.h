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

// A result together with the values the operation wrote to its out arguments, in their order.
struct WithOutputs {
  std::uint32_t result;
  std::vector<std::int64_t> outputs;
};

// One operation: its name as the engine calls it, its argument count, and a runner that reads the
// arguments and returns the operation's result, if it has one.
struct ImageOpRow {
  std::string_view name;
  std::size_t arity;
  std::function<std::optional<WithOutputs>(std::span<const std::string>)> run;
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

// The row of an operation written as a lambda; a result of bool or an integer type is printed,
// and so are the out values of a WithOutputs result.
template <typename F>
ImageOpRow Op(std::string_view name, F f) {
  using S = detail::Signature<decltype(&F::operator())>;
  using Arguments = typename S::Arguments;
  constexpr std::size_t kArity = std::tuple_size_v<Arguments>;
  return {name, kArity, [f](std::span<const std::string> args) -> std::optional<WithOutputs> {
            return [&]<std::size_t... I>(std::index_sequence<I...>)->std::optional<WithOutputs> {
              Arguments values{ParseArgument<std::tuple_element_t<I, Arguments>>(args[I])...};
              if constexpr (std::is_void_v<typename S::Result>) {
                std::apply(f, values);
                return std::nullopt;
              } else if constexpr (std::is_same_v<typename S::Result, WithOutputs>) {
                return std::apply(f, values);
              } else {
                return WithOutputs{static_cast<std::uint32_t>(std::apply(f, values)), {}};
              }
            }
            (std::make_index_sequence<kArity>{});
          }};
}

// The row of an operation that is a plain function.
template <typename R, typename... A>
ImageOpRow Op(std::string_view name, R (*f)(A...)) {
  return Op(name, [f](A... arguments) { return f(arguments...); });
}

// The operation families; the tool looks names up in all of them.
std::span<const ImageOpRow> CoreImageOps();
std::span<const ImageOpRow> EffectImageOps();
std::span<const ImageOpRow> GeometryImageOps();
std::span<const ImageOpRow> BodyImageOps();

}  // namespace kve::tools::imageop
