// The per-row kernels behind ComposeBitmap, in two builds that give identical pixels: plain
// scalar code, which states each formula once, and SSE2 code that works on two pixels per
// 16-byte step. The dispatcher uses the vector build; tests and benchmarks compare the two.
#pragma once

#include <cstdint>
#include <span>

#include "graphics/image_descriptor.h"

namespace kve {

enum class ComposeKernelKind { kScalar, kVector };

// The work of ComposeBitmap after its argument tests, on the calling thread: turns the
// operation and level into a kernel (op 32 -> 1, 33-35 -> 2-4 at 256 - L, ...) and runs it over
// the area both descriptors cover. colour serves only 8-bit sources of op 128.
void RunComposeKernels(ComposeKernelKind kind, const ImageDescriptor& destination,
                       const ImageDescriptor& source, std::uint32_t op, std::uint32_t level,
                       std::uint32_t colour);

// The cross-fade of a and b into the destination over the area common to the three; formats
// already checked (all 1 or all 2).
void RunCrossFadeKernel(ComposeKernelKind kind, const ImageDescriptor& destination,
                        const ImageDescriptor& a, const ImageDescriptor& b, std::uint32_t level);

// A row kernel: width pixels of destination and source rows at the given level.
using ComposeRowKernel = void (*)(std::uint8_t* destination, const std::uint8_t* source,
                                  std::uint32_t width, std::uint32_t level);

// The kernels the dispatcher picks from, by internal kernel id and pair.
enum class KernelOp {
  kDraw,
  kTransparent,
  kAdd,
  kAddAllChannels,  // op 2, 32 onto 32 bits with the additive alpha switch at 1
  kSubtract,
  kMultiply,
  kFadeBlack,
  kPunchOut,
  kConvert,
  kMix,
};
// A row of a kernel table: the kernel of one operation and format pair.
struct KernelEntry {
  KernelOp op;
  std::uint32_t destination;
  std::uint32_t source;
  ComposeRowKernel kernel;
};
// The kernel of the pair in a table, or null.
ComposeRowKernel FindRowKernelIn(std::span<const KernelEntry> table, KernelOp op,
                                 std::uint32_t destination_format, std::uint32_t source_format);

ComposeRowKernel FindScalarRowKernel(KernelOp op, std::uint32_t destination_format,
                                     std::uint32_t source_format);
// The SSE2 kernel of the pair, or the scalar one where the pair has no vector build.
ComposeRowKernel FindVectorRowKernel(KernelOp op, std::uint32_t destination_format,
                                     std::uint32_t source_format);

// One row of the cross-fade (32-bit pixels of format 1 or 2).
void CrossFadeRowScalar(std::uint32_t format, std::uint8_t* destination, const std::uint8_t* a,
                        const std::uint8_t* b, std::uint32_t width, std::uint32_t level);
void CrossFadeRowVector(std::uint32_t format, std::uint8_t* destination, const std::uint8_t* a,
                        const std::uint8_t* b, std::uint32_t width, std::uint32_t level);

}  // namespace kve
