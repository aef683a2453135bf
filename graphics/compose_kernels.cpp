/*
 * Turns a compose request into one pass over pixel rows. A request is clipped to the shared area
 * on local copies, its operation and level are reduced to a basic form, and a switch then ends it
 * early, hands it to a registered external kernel, or names a row kernel that is looked up and run
 * row by row. The external table is the only state that changes at run time; its entries are
 * atomic, so registering may overlap with composing. A request with no matching kernel leaves the
 * destination untouched.
 */
#include "graphics/compose_kernels.h"

#include <algorithm>
#include <atomic>

#include "graphics/compose.h"
#include "graphics/image_library.h"
#include "platform/system/processor.h"

namespace kve {
namespace {

// Kernels other parts of the library register, by operation slot and pair (formats 0-3).
constexpr std::uint32_t kExternalOps[] = {5, 6, 7, 8, 9, 128, 193, 255};
constexpr std::size_t kExternalOpCount = std::size(kExternalOps);
// Static storage starts as null pointers, meaning nothing is registered. The first index is the
// position in kExternalOps, not the operation code: op 128 lives in slot 5.
std::atomic<ExternalComposeKernel> external_kernels[kExternalOpCount][4][4];

int ExternalSlot(std::uint32_t op) {
  for (std::size_t i = 0; i < kExternalOpCount; ++i) {
    if (kExternalOps[i] == op) return static_cast<int>(i);
  }
  return -1;
}

ExternalComposeKernel FindExternalKernel(std::uint32_t op, std::uint32_t destination_format,
                                         std::uint32_t source_format) {
  const int slot = ExternalSlot(op);
  // Must come before the table access, since -1 or a format above 3 would index outside the array.
  if (slot < 0 || destination_format > 3 || source_format > 3) return nullptr;
  return external_kernels[slot][destination_format][source_format].load(std::memory_order_acquire);
}

// The common top-left area of two descriptors, or false when there is nothing to touch.
bool CommonArea(ImageDescriptor* destination, ImageDescriptor* source) {
  const std::uint32_t width = std::min(destination->width, source->width);
  const std::uint32_t height = std::min(destination->height, source->height);
  if (width == 0 || height == 0 || destination->pixels == nullptr || source->pixels == nullptr) {
    return false;
  }
  // Both get the same size, so later code may take it from either one: 100x50 with 80x60 gives
  // 80x50.
  destination->width = source->width = width;
  destination->height = source->height = height;
  return true;
}

void RunRows(ComposeRowKernel kernel, const ImageDescriptor& destination,
             const ImageDescriptor& source, std::uint32_t level) {
  for (std::uint32_t y = 0; y < source.height; ++y) {
    kernel(destination.Row(y), source.Row(y), source.width, level);
  }
}

void RunExternal(std::uint32_t op, const ImageDescriptor& destination,
                 const ImageDescriptor& source, std::uint32_t level, std::uint32_t colour) {
  // The pointer is loaded once and then tested and called, so a registration in between cannot
  // change it.
  if (ExternalComposeKernel kernel = FindExternalKernel(op, destination.format, source.format)) {
    kernel(destination, source, level, colour);
  }
}

// Bits of the processor's identification (leaf 7, register EBX) and of the state the system
// saves (the 128- and 256-bit vector halves; the mask registers and the two upper parts of the
// 512-bit registers).
constexpr std::uint32_t kAvx2 = 1u << 5;
constexpr std::uint32_t kAvx512Foundation = 1u << 16;
constexpr std::uint32_t kAvx512BytesAndWords = 1u << 30;
constexpr std::uint64_t kVectorState = 0x6;
// Includes the bits of kVectorState, so passing this test implies the AVX2 one.
constexpr std::uint64_t kAvx512State = 0xE6;

ComposeKernelKind WidestBuild() {
  platform::CpuidRegisters basic;
  platform::CpuidRegisters extended;
  // Leaf 0 returns the highest supported leaf in EAX; leaf 7 is meaningful only from 7 up.
  if (!platform::ReadCpuid(0, 0, basic) || basic.eax < 7) return ComposeKernelKind::kSse2;
  platform::ReadCpuid(7, 0, extended);
  const std::uint64_t saved = platform::ReadSavedStateMask();
  // AVX2 is required as well, because FindRowKernel falls back to AVX2 kernels for what the
  // AVX-512 table lacks.
  constexpr std::uint32_t kAvx512 = kAvx2 | kAvx512Foundation | kAvx512BytesAndWords;
  if ((extended.ebx & kAvx512) == kAvx512 && (saved & kAvx512State) == kAvx512State) {
    return ComposeKernelKind::kAvx512;
  }
  if ((extended.ebx & kAvx2) != 0 && (saved & kVectorState) == kVectorState) {
    return ComposeKernelKind::kAvx2;
  }
  return ComposeKernelKind::kSse2;
}

}  // namespace

ComposeKernelKind BestComposeKernelKind() {
  static const ComposeKernelKind best = WidestBuild();
  return best;
}

// Tries tables from wide to narrow until one has the pair. With kAvx512, kConvert from format 2
// onto 1 is not in the AVX-512 table and so comes from the AVX2 one. The >= test relies on the
// enum running from narrow to wide.
ComposeRowKernel FindRowKernel(ComposeKernelKind kind, KernelOp op,
                               std::uint32_t destination_format, std::uint32_t source_format) {
  ComposeRowKernel kernel = nullptr;
  if (kind == ComposeKernelKind::kAvx512) {
    kernel = FindAvx512RowKernel(op, destination_format, source_format);
  }
  if (kernel == nullptr && kind >= ComposeKernelKind::kAvx2) {
    kernel = FindAvx2RowKernel(op, destination_format, source_format);
  }
  if (kernel == nullptr && kind != ComposeKernelKind::kScalar) {
    kernel = FindSse2RowKernel(op, destination_format, source_format);
  }
  if (kernel == nullptr) kernel = FindScalarRowKernel(op, destination_format, source_format);
  return kernel;
}

bool RegisterComposeKernel(std::uint32_t op, std::uint32_t destination_format,
                           std::uint32_t source_format, ExternalComposeKernel kernel) {
  const int slot = ExternalSlot(op);
  if (slot < 0 || destination_format > 3 || source_format > 3) return false;
  // The release store pairs with the acquire load in FindExternalKernel, so whatever the
  // registering thread wrote beforehand is visible to the thread that calls the kernel. A later
  // call replaces the entry, and null empties it.
  external_kernels[slot][destination_format][source_format].store(kernel,
                                                                  std::memory_order_release);
  return true;
}

void RunComposeKernels(ComposeKernelKind kind, const ImageDescriptor& destination_in,
                       const ImageDescriptor& source_in, std::uint32_t op, std::uint32_t level,
                       std::uint32_t colour) {
  // Copies, because clipping rewrites width and height.
  ImageDescriptor destination = destination_in;
  ImageDescriptor source = source_in;
  if (!CommonArea(&destination, &source)) return;

  // Alias codes and the levels at which an operation turns into another one.
  if (op == kComposeTransparentAlt) op = kComposeTransparent;
  if (op == kComposeFadeBlackAlt) op = kComposeFadeBlack;
  // 33 becomes 2 and 35 becomes 4; 36 gives 5 and is moved on to 6. Op 36 at level 56 thus runs as
  // op 6 at level 200. The level is flipped before the tests below, so op 33 at level 256 counts
  // as level 0.
  if ((op >= 33 && op <= 35) || (op >= 36 && op <= 39)) {
    op -= 31;
    if (op >= 5) ++op;  // 36-39 are 6-9
    level = 256 - level;
  }
  // More than a shortcut: the levelled kernels expect at least 1. At level 0 the 24-bit one would
  // weigh an opaque pixel by 127/128, turning 255 over 0 into 253, where drawing gives 255.
  if (op == kComposeTransparent && level == 0) op = kComposeDraw;
  if ((op == kComposeFadeBlack || op == kComposeMix) && level == 0) op = kComposeCopy;
  if (op == kComposeChannelView && level >= 4) op = kComposeDraw;

  KernelOp kernel_op;
  switch (op) {
    case kComposeDraw:
      kernel_op = KernelOp::kDraw;
      break;
    case kComposeTransparent:
      // At 256 nothing of the source is left, and above it the kernels' 256 - level would go below
      // zero.
      if (level >= 256) return;
      kernel_op = KernelOp::kTransparent;
      break;
    case kComposeAdd:
      if (level == 0) return;
      // The switch is read once per request, and only for 32-bit pairs, so all rows use the same
      // formula.
      kernel_op = destination.format == kPixel32 && source.format == kPixel32 &&
                          GetAdditiveAlphaSwitch() == 1
                      ? KernelOp::kAddAllChannels
                      : KernelOp::kAdd;
      break;
    case kComposeSubtract:
      if (level == 0) return;
      kernel_op = KernelOp::kSubtract;
      break;
    case kComposeMultiply:
      if (level == 0) return;
      kernel_op = KernelOp::kMultiply;
      break;
    case kComposeFadeBlack:
      if (destination.format == kPixel555)
        return RunExternal(op, destination, source, level, colour);
      kernel_op = KernelOp::kFadeBlack;
      break;
    case kComposePunchOut:
      kernel_op = KernelOp::kPunchOut;
      break;
    case kComposeClearOverlap:
      // Clears just the clipped area; the source matters only for its size and for having pixels.
      ClearRect(destination, nullptr);
      return;
    case kComposeCopy:
      if (destination.format == source.format) return CopyRows(destination, source);
      if (destination.format == kPixel32 && source.format == kPixel8) {
        // Goes to an external kernel, which receives colour; row kernels have no parameter for it.
        return RunExternal(op, destination, source, level, colour);
      }
      kernel_op = KernelOp::kConvert;
      break;
    case kComposeMix:
      if (level >= 256) return;
      kernel_op = KernelOp::kMix;
      break;
    // Codes outside kExternalOps also end here and do nothing, as their slot is -1.
    default:  // 6-9, 193 and 255 at levels 0-3
      return RunExternal(op, destination, source, level, colour);
  }
  const ComposeRowKernel kernel = FindRowKernel(kind, kernel_op, destination.format, source.format);
  if (kernel != nullptr) RunRows(kernel, destination, source, level);
}

// The format is taken from the destination alone, so a and b must share it. Every kind except
// kScalar runs the SSE2 row, including the two AVX kinds.
void RunCrossFadeKernel(ComposeKernelKind kind, const ImageDescriptor& destination,
                        const ImageDescriptor& a, const ImageDescriptor& b, std::uint32_t level) {
  const std::uint32_t width = std::min({destination.width, a.width, b.width});
  const std::uint32_t height = std::min({destination.height, a.height, b.height});
  if (destination.pixels == nullptr || a.pixels == nullptr || b.pixels == nullptr) return;
  for (std::uint32_t y = 0; y < height; ++y) {
    if (kind != ComposeKernelKind::kScalar) {
      CrossFadeRowSse2(destination.format, destination.Row(y), a.Row(y), b.Row(y), width, level);
    } else {
      CrossFadeRowScalar(destination.format, destination.Row(y), a.Row(y), b.Row(y), width, level);
    }
  }
}

}  // namespace kve
