/*
 * Hands out frames from the data stream under the box lock, going back to the loop start as often
 * as one request needs. The derived box supplies the stream, the length and the loop handling,
 * while reader_position_ tracks the frames handed out.
 */
#include "media/wavelib/src/wave_box_model.h"

#include <algorithm>
#include <new>

namespace kve::wavelib {

std::uint32_t CWaveBoxModel::Read(void* destination, std::uint32_t frames) {
  BoxLockHolder hold(lock_);
  const std::uint32_t block_align = format_.block_align;
  if (!data_stream_ || !destination || block_align == 0) return 0;
  auto* bytes = static_cast<std::uint8_t*>(destination);
  const std::uint32_t length = GetLength();
  // No request may ask for more than 4 GiB of bytes at once.
  const std::uint32_t largest_step = 0xFFFFFFFFu / block_align;
  std::uint32_t got = 0;
  while (got < frames && reader_position_ < length) {
    // At position 900 of 1000 with 300 frames asked, this step takes 100; a looping sound then
    // supplies the rest from its loop start.
    const std::uint32_t wanted = std::min({frames - got, length - reader_position_, largest_step});
    std::uint32_t read = data_stream_->Read(bytes + static_cast<std::size_t>(got) * block_align,
                                            wanted * block_align);
    if (read == kStreamFailed) read = 0;
    const std::uint32_t taken = read / block_align;
    got += taken;
    reader_position_ += taken;
    if (reader_position_ >= length) {
      if (GetLoopFlag() == 0) break;
      GoToLoopStart();
    } else if (taken < wanted) {
      // A short read before the sound's end means the stream has no more for now, so the caller
      // gets what there is instead of the loop spinning under the lock.
      break;
    }
  }
  return got;
}

void CWaveBoxModel::Notify(std::uint32_t code) {
  if (code == kWaveNotifyRewind) Rewind();
}

void CWaveBoxModel::Close() {
  reader_position_ = 0;
  // The pointer does not own the stream, so it is only dropped; Read returns 0 from here on.
  data_stream_ = nullptr;
}

bool CWaveBoxModel::AllocateScratch() {
  if (!scratch_) scratch_.reset(new (std::nothrow) std::uint8_t[kScratchBytes]);
  return scratch_ != nullptr;
}

}  // namespace kve::wavelib
