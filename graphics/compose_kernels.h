// The per-row kernels behind ComposeBitmap, in builds that give identical pixels: plain scalar
// code, which states each formula once; SSE2 code that works on two to four pixels per 16-byte
// step; and AVX2 and AVX-512 code for the hottest kernels, eight pixels per 32-byte step and
// sixteen per 64-byte step, used where the processor and the system support them. The
// dispatcher uses the widest build the machine runs; tests and benchmarks compare them all.
#pragma once

#include <cstdint>
#include <span>

#include "graphics/image_descriptor.h"

namespace kve {

// A build of the kernels. Each one falls back to the next narrower build for the kernels it does
// not have.
enum class ComposeKernelKind { kScalar, kSse2, kAvx2, kAvx512 };

// The widest build this machine runs (decided once from the processor's identification).
ComposeKernelKind BestComposeKernelKind();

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

// The kernel of the pair in a build (or in the narrower builds it falls back to), or null.
ComposeRowKernel FindRowKernel(ComposeKernelKind kind, KernelOp op,
                               std::uint32_t destination_format, std::uint32_t source_format);
// The kernels of each build alone.
ComposeRowKernel FindScalarRowKernel(KernelOp op, std::uint32_t destination_format,
                                     std::uint32_t source_format);
ComposeRowKernel FindSse2RowKernel(KernelOp op, std::uint32_t destination_format,
                                   std::uint32_t source_format);
ComposeRowKernel FindAvx2RowKernel(KernelOp op, std::uint32_t destination_format,
                                   std::uint32_t source_format);
ComposeRowKernel FindAvx512RowKernel(KernelOp op, std::uint32_t destination_format,
                                     std::uint32_t source_format);

// One row of the cross-fade (32-bit pixels of format 1 or 2).
void CrossFadeRowScalar(std::uint32_t format, std::uint8_t* destination, const std::uint8_t* a,
                        const std::uint8_t* b, std::uint32_t width, std::uint32_t level);
void CrossFadeRowSse2(std::uint32_t format, std::uint8_t* destination, const std::uint8_t* a,
                      const std::uint8_t* b, std::uint32_t width, std::uint32_t level);

}  // namespace kve
