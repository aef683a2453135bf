/*
 * Holds copies of bitmaps for an animated mark in one module-wide list. Setting the frames
 * replaces the whole list, the message procedure reads it through a span as its wait goes on, and
 * freeing empties it again.
 */
#include "text/messages/wait_mark.h"

#include <vector>

#include "graphics/compose.h"
#include "graphics/graphic_mngr.h"

namespace kve::messages {
namespace {

std::vector<layout::OwnedImage> frames;

// A 32-bit copy of the bitmap; false when it is missing or cannot be copied.
bool CopyFrame(layout::OwnedImage* frame, std::uint32_t number) {
  DCGraphicMngr* manager = GetGraphicMngr();
  ImageDescriptor source;
  if (manager == nullptr ||
      manager->GetBitmapDescriptor(&source, static_cast<std::int32_t>(number)) == 0) {
    return false;
  }
  if (!frame->Allocate(source.width, source.height, kPixel32)) return false;
  if (CopyConvertPixels(frame->descriptor(), source, 0) != 0) {
    frame->Free();
    return false;
  }
  return true;
}

}  // namespace

std::uint32_t SetMessageWaitMarkFrames(std::uint32_t count, std::span<const std::uint32_t> bitmaps,
                                       std::uint32_t* failing) {
  frames.clear();
  if (count < 2 || bitmaps.size() < count) return 1;
  frames.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    // The slot stays in the list as an empty image, and the procedure hides the mark for that
    // turn.
    if (bitmaps[i] == kNoBitmap) continue;
    if (!CopyFrame(&frames[i], bitmaps[i])) {
      *failing = bitmaps[i];
      return 0;
    }
  }
  return 1;
}

void FreeMessageWaitMark() { frames.clear(); }

// The span points into the list itself, so it must not be kept across a call that sets or frees
// the frames.
std::span<const layout::OwnedImage> GetMessageWaitMarkFrames() { return frames; }

std::uint32_t GetWaitMarkFrameWidth() { return frames.empty() ? 0 : frames.front().width(); }

std::uint32_t GetWaitMarkFrameHeight() { return frames.empty() ? 0 : frames.front().height(); }

}  // namespace kve::messages
