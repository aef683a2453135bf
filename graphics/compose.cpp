/*
 * Checks compose requests, narrows them to the area concerned and passes them to the pixel
 * kernels. ComposeBitmap, ComposeOver and CopyConvertPixels all end in ComposeWithColour, and
 * ComposeAt clips both images before it calls ComposeBitmap. For a parallel run the image is split
 * into bands, whose workers call the same functions again with the parallel flag off.
 * CrossFadeImages follows this pattern with three images, while ComposeCrossFade works through
 * small pieces on the calling thread.
 */
#include "graphics/compose.h"

#include <algorithm>

#include "graphics/band_job.h"
#include "graphics/compose_kernels.h"
#include "graphics/image_library.h"
#include "graphics/image_result.h"

namespace kve {
namespace {

struct ComposeParameters {
  std::uint32_t op;
  std::uint32_t level;
  std::uint32_t colour;
};

// Also accepts codes that ComposeOp doesn't name, such as 6 to 9 and 33 to 39.
bool IsComposeOp(std::uint32_t op) {
  return op <= 9 || (op >= 32 && op <= 39) || op == kComposePunchOut ||
         op == kComposeClearOverlap || op == kComposeCopy || op == kComposeFadeBlackAlt ||
         op == kComposeFadeWhite || op == kComposeMix || op == kComposeChannelView;
}

std::uint32_t ComposeWithColour(const ImageDescriptor& destination, const ImageDescriptor& source,
                                std::uint32_t op, std::uint32_t level, std::uint32_t colour,
                                bool parallel);

// Takes one band per call and returns 0 when none is left. The descriptors come in the order of
// the inputs array, destination first. The result code can be ignored, because the same formats,
// operation and level passed CheckCompose before the split.
std::uint32_t ComposeBand(void* context) {
  auto* job = static_cast<BandJob*>(context);
  const ImageDescriptor* band = FetchNextBand(nullptr, 0, job);
  if (band == nullptr) return 0;
  const auto& parameters = *static_cast<const ComposeParameters*>(job->parameters);
  ComposeWithColour(band[0], band[1], parameters.op, parameters.level, parameters.colour, false);
  return 1;
}

std::uint32_t CrossFadeBand(void* context) {
  auto* job = static_cast<BandJob*>(context);
  const ImageDescriptor* band = FetchNextBand(nullptr, 0, job);
  if (band == nullptr) return 0;
  const auto level = *static_cast<const std::uint32_t*>(job->parameters);
  // The cleared flag keeps a worker from splitting its own band again.
  CrossFadeImages(band[0], band[1], band[2], level, false);
  return 1;
}

std::uint32_t ComposeWithColour(const ImageDescriptor& destination, const ImageDescriptor& source,
                                std::uint32_t op, std::uint32_t level, std::uint32_t colour,
                                bool parallel) {
  const std::uint32_t code = CheckCompose(destination.format, source.format, op, level);
  if (code != kImageOk) return code;
  // Comes after the check, so a refused request builds nothing, and before the split, so the
  // tables are there when the first band starts.
  BuildImageTables();
  if (parallel) {
    const ImageDescriptor inputs[2] = {destination, source};
    const ComposeParameters parameters{op, level, colour};
    // A false result means that the bands were not run, and the whole image is then composed on
    // this thread below.
    if (RunBandParallel(ComposeBand, inputs, 2, source, kBandTableNone, nullptr, &parameters,
                        kSplitRows)) {
      return kImageOk;
    }
  }
  RunComposeKernels(BestComposeKernelKind(), destination, source, op, level, colour);
  return kImageOk;
}

}  // namespace

std::uint32_t CheckCompose(std::uint32_t destination_format, std::uint32_t source_format,
                           std::uint32_t op, std::uint32_t level) {
  // The order decides which code a request with several faults gets: the pair is tested first,
  // then the level, then the operation.
  if (!CanComposePair(destination_format, source_format)) return kImagePairNotAllowed;
  if (level > kMaxComposeLevel) return kImageLevelTooHigh;
  if (!IsComposeOp(op)) return kImageUnknownOperation;
  return kImageOk;
}

bool CanComposePair(std::uint32_t destination_format, std::uint32_t source_format) {
  if (destination_format > kPixel8 || source_format > kPixel8) {
    return destination_format == source_format && destination_format < kPixel24Source;
  }
  if (destination_format == source_format) return true;
  // Packs both formats into one case value. The relation is not symmetric: destination 1 with
  // source 3 is 7 and allowed, destination 3 with source 1 is 13 and refused.
  switch (destination_format * 4 + source_format) {
    case 1 * 4 + 2:
    case 1 * 4 + 3:
    case 2 * 4 + 1:
    case 2 * 4 + 3:
    case 3 * 4 + 2:
      return true;
    default:
      return false;
  }
}

bool CanComposeOntoScreen(const ImageDescriptor& source) {
  return CanComposePair(GetScreenPixelFormat(), source.format);
}

std::uint32_t ComposeBitmap(const ImageDescriptor& destination, const ImageDescriptor& source,
                            std::uint32_t op, std::uint32_t level, bool parallel) {
  return ComposeWithColour(destination, source, op, level, 0, parallel);
}

std::uint32_t ComposeAt(const ImageDescriptor& destination, std::int32_t x, std::int32_t y,
                        const ImageDescriptor& source, std::uint32_t op, std::uint32_t level,
                        bool parallel) {
  PixelRect area;
  RectFromDescriptor(&area, source);
  PixelRect target;
  RectFromDescriptor(&target, destination);
  // Moved in 64 bits and clamped: a far-off position must not wrap around onto the image.
  const auto shift = [](std::int32_t edge, std::int64_t by) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        edge - by, INT32_MIN + std::int64_t{1}, INT32_MAX - std::int64_t{1}));
  };
  // Moves the destination into the source's coordinates, so one intersection clips both images.
  // With x = -5 a left edge of 0 becomes 5, and the source's first five columns drop out.
  target = {shift(target.left, x), shift(target.top, y), shift(target.right, x),
            shift(target.bottom, y)};
  // Returns before any format, level or operation check, so a request off the image gives this
  // code even if its operation is unknown.
  if (!IntersectPixelRect(&area, target)) return kImageNoOverlap;
  ImageDescriptor narrowed_source = source;
  ClipDescriptorToRect(&narrowed_source, area);
  // Moves the overlap back into destination coordinates: the left edge 5 from x = -5 becomes 0
  // again. The source has to be clipped before this step, as both clips use the same rectangle.
  OffsetPixelRect(&area, x, y);
  ImageDescriptor narrowed_destination = destination;
  ClipDescriptorToRect(&narrowed_destination, area);
  return ComposeBitmap(narrowed_destination, narrowed_source, op, level, parallel);
}

std::uint32_t CopyConvertPixels(const ImageDescriptor& destination, const ImageDescriptor& source,
                                std::uint32_t colour) {
  // Level 0 always passes the level check, so only the pair of formats can make this fail.
  return ComposeWithColour(destination, source, kComposeCopy, 0, colour, false);
}

std::uint32_t ComposeOver(const ImageDescriptor& destination, const ImageDescriptor& source) {
  return ComposeBitmap(destination, source, kComposeDraw, 0, false);
}

std::uint32_t CrossFadeImages(const ImageDescriptor& destination, const ImageDescriptor& a,
                              const ImageDescriptor& b, std::uint32_t level, bool parallel) {
  if (destination.format != kPixel24 && destination.format != kPixel32) {
    return kImageDestinationFormat;
  }
  if (a.format != b.format || a.format != destination.format) return kImageFormatsDiffer;
  if (level > kMaxComposeLevel) return kImageLevelTooHigh;
  if (parallel) {
    const ImageDescriptor inputs[3] = {destination, a, b};
    // The workers get the level by address, and CrossFadeBand reads it back as a single 32-bit
    // value, unlike the parameter struct of ComposeBand.
    if (RunBandParallel(CrossFadeBand, inputs, 3, a, kBandTableNone, nullptr, &level, kSplitRows)) {
      return kImageOk;
    }
  }
  RunCrossFadeKernel(BestComposeKernelKind(), destination, a, b, level);
  return kImageOk;
}

std::uint32_t ComposeCrossFade(const ImageDescriptor& destination, const ImageDescriptor& a,
                               const ImageDescriptor& b, std::uint32_t fade, std::uint32_t level) {
  if (destination.format != kPixel24) return kImageDestinationFormat;
  if (a.format != kPixel32 || b.format != kPixel32) return kImageFormatsDiffer;
  if (fade > kMaxComposeLevel || level > kMaxComposeLevel) return kImageLevelTooHigh;
  // At 256 the faded image would be fully transparent. Leaving here, after the checks, still
  // reports wrong formats and levels.
  if (level == kMaxComposeLevel) return kImageOk;
  BuildImageTables();
  // Only the area common to the three images is touched; a zero width or height leaves the loops
  // without a pass.
  const std::uint32_t width = std::min({destination.width, a.width, b.width});
  const std::uint32_t height = std::min({destination.height, a.height, b.height});
  if (destination.pixels == nullptr || a.pixels == nullptr || b.pixels == nullptr) return kImageOk;
  // Each row is cross-faded piece by piece into a small buffer and composed from there at once,
  // with the same kernels as the two-step path, so both give the same pixels.
  constexpr std::uint32_t kChunk = 256;
  alignas(16) std::uint8_t faded[kChunk * 4];
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; x += kChunk) {
      // The last piece of a row may be shorter: a width of 600 is done as 256, 256 and 88 pixels.
      const std::uint32_t count = std::min(kChunk, width - x);
      CrossFadeRowSse2(kPixel32, faded, a.Row(y) + 4 * x, b.Row(y) + 4 * x, count, fade);
      // Wraps the buffer as a 32-bit image one row high, so the ordinary compose kernels can read
      // it as a source.
      const ImageDescriptor piece{
          faded, static_cast<std::int32_t>(sizeof faded), count, 1, kPixel32, 4};
      ImageDescriptor target = destination;
      // The destination advances four bytes per pixel just as the two sources do, so x = 256
      // starts at byte 1024 of all three rows. Width and height are cut to the piece to keep the
      // kernel inside it.
      target.pixels = destination.Row(y) + 4 * x;
      target.width = count;
      target.height = 1;
      RunComposeKernels(BestComposeKernelKind(), target, piece, kComposeTransparent, level, 0);
    }
  }
  return kImageOk;
}

}  // namespace kve
