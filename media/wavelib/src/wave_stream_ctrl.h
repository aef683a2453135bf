// CWaveStreamCtrl: the feeder of a streamed wave box. It decodes ahead of the speaker into a ring
// buffer that holds four seconds of sound: the ring is primed whole at the start and at every
// restart, and the thread that all feeders share tops it up in half-second units whenever more
// than half a second of it is free. The box reads the ring through the control's reading side,
// which wakes that thread as soon as a read leaves more than half a second free; between such
// reads it sleeps, so that streams whose reads make room together cost one wake-up between them
// rather than one each. At the end of a looping sound it calls the box back
// (CWaveStreamCtrlEventListener) to reposition the decoder at the loop start, so that the ring
// goes on without a gap. A loop that yields no frame between two restarts ends the sound.
//
// Lock order: the box's lock, then the control's. The loop restart runs with both held.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "foundation/containers/rotate_buffer.h"
#include "foundation/threads/exclusion_ctrl_light.h"
#include "media/wavelib/src/shared_service_thread.h"
#include "media/wavelib/src/wave_box_model.h"

namespace kve::wavelib {

class CWaveStreamCtrlEventListener {
 public:
  virtual ~CWaveStreamCtrlEventListener() = default;
  // The decoder reached the end of a looping sound: go on from the loop start.
  virtual void OnLoopRestart() = 0;
};

class CWaveStreamCtrl final : public CSharedServiceThread::Client {
 public:
  static constexpr std::uint32_t kBufferedSeconds = 4;

  // The decoder box and its listener part are not owned.
  CWaveStreamCtrl(CWaveBoxModel* decoder, CWaveStreamCtrlEventListener* listener,
                  std::uint32_t sample_rate, std::uint32_t block_align);
  // Stops the feeder.
  ~CWaveStreamCtrl() override;
  CWaveStreamCtrl(const CWaveStreamCtrl&) = delete;
  CWaveStreamCtrl& operator=(const CWaveStreamCtrl&) = delete;

  // Creates and primes the ring and joins the feeders' thread: the ring's reading side, which the
  // box reads, or null when the thread cannot be started.
  CInputStreamModel* Start();
  // Empties the ring and primes it from the decoder's position, so that feeding goes on when it
  // had ended. The box's rewind calls it with the box's lock held.
  void Restart();
  // Leaves the feeders' thread, waiting without a limit while it feeds this ring, and deletes
  // the ring.
  void Stop();
  // True from the start until the stop while the sound is not decoded to its end (a sound that
  // does not loop ends feeding by itself).
  bool IsFeeding();

  // On the feeders' thread: tops the ring up while it has room for a refill unit.
  void Serve() override;

 private:
  // Reads the ring and wakes the feeder once the read leaves room for a refill unit.
  class RingReader final : public CInputStreamModel {
   public:
    explicit RingReader(CWaveStreamCtrl& control) : control_(control) {}
    std::uint32_t Read(void* buffer, std::uint32_t n) override;
    std::uint32_t GetReadable() override { return control_.ring_->GetReadable(); }

   private:
    CWaveStreamCtrl& control_;
  };

  // True when more than a refill unit of the ring is free.
  bool HasRoomForUnit();
  // Under the control lock.
  void Prime();
  // Decodes wanted frames into the ring, calling the listener at the end of a looping sound:
  // false when the sound has ended before.
  bool Fill(std::uint32_t wanted);

  const std::uint32_t block_align_;
  const std::uint32_t sample_rate_;
  std::unique_ptr<CRotateBufferSecurity> ring_;
  RingReader reader_{*this};
  CWaveBoxModel* const decoder_;
  CWaveStreamCtrlEventListener* const listener_;
  CExclusionCtrlLight lock_;
  // Under the control lock.
  bool finished_ = false;
  bool joined_ = false;
  bool restarted_without_frames_ = false;
};

}  // namespace kve::wavelib
