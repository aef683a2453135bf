// CDSStreamSpeaker: plays a streamed sound through a looping buffer of five 100 ms chunks. Open
// fills the first four; the notification thread that all stream speakers share refills each chunk
// after the play position has left it, woken by notifications at the chunk starts (and at stop).
// When the source runs short the rest is silence, and once the chunk where the sound ended comes
// round again the speaker stops itself at position 0, ready to play again. A pause takes effect at
// the next notification, after one more chunk has been filled.
//
// The thread and the calls take the speaker's lock, then the source's.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "foundation/threads/exclusion_ctrl_light.h"
#include "media/wavelib/src/ds_speaker_model.h"
#include "media/wavelib/src/shared_service_thread.h"
#include "platform/system/sync.h"

namespace kve::wavelib {

class CDSStreamSpeaker final : public CDSSpeakerModel, public CSharedServiceThread::Client {
 public:
  static constexpr std::uint32_t kChunkCount = 5;
  static constexpr std::uint32_t kEventCount = 6;
  static constexpr std::uint32_t kChunkMilliseconds = 100;

  CDSStreamSpeaker();
  ~CDSStreamSpeaker() override;

  // Opens as the base does, then sets the notifications (kSpeakerNotificationFailed) and joins
  // the notification thread (kSpeakerThreadFailed).
  std::uint32_t Open(CWaveDevice* source) override;
  // Plays as the base does and drops a pause request.
  std::uint32_t Play(std::int32_t attenuation) override;
  // A nonzero flag asks for a pause at the next notification; 0 plays a stopped stream on from
  // where it paused.
  std::uint32_t Pause(std::uint32_t flag) override;
  // Stops as the base does and leaves the speaker as open does: the first four chunks refilled
  // from the rewound source and the next start at the first frame.
  std::uint32_t Stop() override;
  // Leaves the notification thread, then closes as the base does.
  CWaveDevice* Close() override;

  // On the notification thread: handles each set event in turn, the lowest first.
  void Serve() override;

  // The chunks the notification thread has filled since the speaker was built, for tests that
  // wait for it.
  std::uint32_t GetFilledChunks() const { return filled_chunks_.load(std::memory_order_acquire); }

 protected:
  bool BuildFormat() override;
  // Fills the first four chunks; the rest of them is silence when the source runs short.
  std::uint32_t Fill() override;
  bool PlaysLooping() override { return true; }

 private:
  enum class StreamState : std::uint8_t { kFeeding = 1, kEnding = 2 };

  void OnNotification(std::uint32_t index);
  // Fills one chunk from the source or with silence: true when the speaker stopped at the end.
  bool FillChunk(std::uint32_t chunk);

  std::uint32_t chunk_bytes_ = 0;
  std::uint32_t chunk_frames_ = 0;
  std::array<std::unique_ptr<platform::Event>, kEventCount> events_;
  CExclusionCtrlLight lock_;
  // Under lock_.
  StreamState state_ = StreamState::kFeeding;
  std::int32_t end_chunk_ = -1;
  std::uint32_t next_chunk_ = 0;  // the chunk to fill next, once the play position has left it
  std::uint32_t pause_request_ = 0;
  std::uint32_t paused_position_ = 0;
  std::atomic<std::uint32_t> filled_chunks_{0};
};

}  // namespace kve::wavelib
