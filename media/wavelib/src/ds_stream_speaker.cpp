/*
 * Streams a source through a looping buffer of chunks, refilled as the play position moves on.
 * Open fills the buffer, ties events to the chunk starts and to the stop, resets the stream state
 * and then joins the shared thread. That thread calls Serve, which passes each set event to
 * OnNotification; this fills the chunks that are due through FillChunk, and stops the buffer when
 * a pause was asked for. lock_ guards the state and must be re-entrant, because FillChunk calls
 * Stop with the lock already held.
 */
#include "media/wavelib/src/ds_stream_speaker.h"

#include <cstring>

#include "media/wavelib/src/wave_box_model.h"

namespace kve::wavelib {
namespace {

constexpr const char* kSourceName = "dsstreamspeaker";
constexpr std::uint32_t kStopEvent = CDSStreamSpeaker::kChunkCount;
// After open or stop, the chunks before this one hold sound.
constexpr std::uint32_t kFirstUnfilledChunk = CDSStreamSpeaker::kChunkCount - 1;

// Treats the two regions as one run and clears it from byte offset from. With regions of 100 and
// 60 bytes, 120 skips the first and clears the last 40 of the second, while 30 clears 70 and then
// all 60.
void ZeroRegions(const platform::AudioLockRegions& regions, std::uint32_t from) {
  if (from < regions.first_bytes) {
    std::memset(regions.first + from, 0, regions.first_bytes - from);
    from = 0;
  } else {
    from -= regions.first_bytes;
  }
  if (regions.second && from < regions.second_bytes) {
    std::memset(regions.second + from, 0, regions.second_bytes - from);
  }
}

}  // namespace

CDSStreamSpeaker::CDSStreamSpeaker() {
  for (auto& event : events_) {
    event = std::make_unique<platform::Event>(platform::Event::Mode::kAutoReset);
  }
}

// Closes here, while the events and the lock still exist; the base destructor would not leave the
// thread.
CDSStreamSpeaker::~CDSStreamSpeaker() { Close(); }

bool CDSStreamSpeaker::BuildFormat() {
  buffer_format_ = {format_.sample_rate, format_.bits_per_sample, format_.channels,
                    SpeakerChannelMask(format_.channels)};
  chunk_frames_ = kChunkMilliseconds * format_.sample_rate / 1000;
  // Five chunks must make up the buffer exactly, so block_align has to equal bytes_per_sample_
  // times the channels. 16-bit stereo at 44100 Hz has 4410 frames and 17640 bytes a chunk, 88200
  // bytes in all.
  chunk_bytes_ = bytes_per_sample_ * chunk_frames_ * format_.channels;
  buffer_frames_ = kChunkCount * chunk_frames_;
  buffer_bytes_ = format_.block_align * buffer_frames_;
  return buffer_bytes_ > 0;
}

std::uint32_t CDSStreamSpeaker::Fill() {
  platform::AudioLockRegions regions;
  if (!buffer_->Lock(0, kFirstUnfilledChunk * chunk_bytes_, &regions)) return kSpeakerLockFailed;
  const std::uint32_t frames = ReadSource(regions);
  ZeroRegions(regions, frames * format_.block_align);
  buffer_->Unlock(regions);
  return 0;
}

std::uint32_t CDSStreamSpeaker::Open(CWaveDevice* source) {
  if (std::uint32_t code = CDSSpeakerModel::Open(source); code != 0) return code;
  {
    BoxLockHolder hold(lock_);
    // Each position sets the speaker's event, then the shared thread's wake.
    std::array<platform::AudioNotification, 2 * kEventCount> notifications;
    for (std::uint32_t i = 0; i < kEventCount; ++i) {
      // Clears a signal left over from an earlier sound, which would otherwise be served for this
      // one.
      events_[i]->Reset();
      const std::uint32_t offset =
          i == kStopEvent ? platform::kAudioNotifyAtStop : i * chunk_bytes_;
      notifications[2 * i] = {offset, events_[i].get()};
      notifications[2 * i + 1] = {offset, &StreamNotificationThread().Wake()};
    }
    if (!buffer_->SetNotifications(notifications)) {
      CDSSpeakerModel::Close();
      return kSpeakerNotificationFailed;
    }
    state_ = StreamState::kFeeding;
    end_chunk_ = -1;
    next_chunk_ = kFirstUnfilledChunk;
    pause_request_ = 0;
    paused_position_ = 0;
  }
  // Joined last, so the thread meets only a speaker whose state is complete, and outside the lock
  // that Serve needs.
  if (!StreamNotificationThread().Join(this)) {
    BoxLockHolder hold(lock_);
    CDSSpeakerModel::Close();
    return kSpeakerThreadFailed;
  }
  return 0;
}

std::uint32_t CDSStreamSpeaker::Play(std::int32_t attenuation) {
  BoxLockHolder hold(lock_);
  std::uint32_t code = CDSSpeakerModel::Play(attenuation);
  if (code == 0) pause_request_ = 0;
  return code;
}

std::uint32_t CDSStreamSpeaker::Pause(std::uint32_t flag) {
  BoxLockHolder hold(lock_);
  if (ready_ == 0) return ReportNotReady(kSourceName, __LINE__);
  // With 0 on a playing buffer only the request below changes, which cancels a pause that has not
  // yet taken effect.
  if (!buffer_->IsPlaying() && flag == 0) {
    buffer_->SetPosition(paused_position_);
    buffer_->Play(true);
  }
  pause_request_ = flag;
  return 0;
}

std::uint32_t CDSStreamSpeaker::Stop() {
  BoxLockHolder hold(lock_);
  // The base rewinds the source first, so that the Fill below reads from its start.
  if (std::uint32_t code = CDSSpeakerModel::Stop(); code != 0) return code;
  state_ = StreamState::kFeeding;
  end_chunk_ = -1;
  next_chunk_ = kFirstUnfilledChunk;
  paused_position_ = 0;
  return Fill();
}

CWaveDevice* CDSStreamSpeaker::Close() {
  // Leaves before taking the lock, so that a Serve in progress can still get it and finish.
  StreamNotificationThread().Leave(this);
  BoxLockHolder hold(lock_);
  return CDSSpeakerModel::Close();
}

void CDSStreamSpeaker::Serve() {
  for (std::uint32_t i = 0; i < kEventCount; ++i) {
    // Polls without waiting. The shared wake does not say which event was set, and a successful
    // wait resets it.
    if (events_[i]->Wait(0)) OnNotification(i);
  }
}

void CDSStreamSpeaker::OnNotification(std::uint32_t index) {
  BoxLockHolder hold(lock_);
  // The stop notification only wakes the thread; a stopped buffer needs no chunk.
  if (index == kStopEvent || ready_ == 0 || !buffer_->IsPlaying()) return;
  // Every chunk that the play position has left since the last one filled is filled, so that
  // notifications taken late or out of turn replay no old sound.
  const std::uint32_t current = buffer_->GetPosition() / chunk_bytes_ % kChunkCount;
  std::uint32_t filled = 0;
  bool stopped = false;
  // With next_chunk_ at 4 and the position in chunk 1, this fills 4 and 0 and ends at 1, the chunk
  // being played.
  while (next_chunk_ != current && !stopped) {
    const std::uint32_t chunk = next_chunk_;
    // Advanced before the fill, because FillChunk may call Stop, which sets next_chunk_ anew;
    // advancing afterwards would spoil that.
    next_chunk_ = (next_chunk_ + 1) % kChunkCount;
    stopped = FillChunk(chunk);
    ++filled;
  }
  if (!stopped && pause_request_ != 0) {
    buffer_->Stop();
    paused_position_ = buffer_->GetPosition();
  }
  // Counted once everything this notification does is done.
  filled_chunks_.fetch_add(filled, std::memory_order_acq_rel);
}

bool CDSStreamSpeaker::FillChunk(std::uint32_t chunk) {
  platform::AudioLockRegions regions;
  // A chunk that cannot be locked keeps its sound.
  if (!buffer_->Lock(chunk * chunk_bytes_, chunk_bytes_, &regions)) return false;
  bool stopped = false;
  if (state_ == StreamState::kFeeding) {
    const std::uint32_t frames = ReadSource(regions);
    // A short read marks the end of the sound. This chunk still has to play, so the speaker stops
    // only when the same chunk comes due again, with silence filled in between.
    if (frames < chunk_frames_) {
      ZeroRegions(regions, frames * format_.block_align);
      state_ = StreamState::kEnding;
      end_chunk_ = static_cast<std::int32_t>(chunk);
    }
    buffer_->Unlock(regions);
  } else {
    ZeroRegions(regions, 0);
    buffer_->Unlock(regions);
    stopped = end_chunk_ == static_cast<std::int32_t>(chunk);
  }
  // Comes after the unlock, since Stop locks the buffer again to refill it.
  if (stopped) Stop();
  return stopped;
}

}  // namespace kve::wavelib
