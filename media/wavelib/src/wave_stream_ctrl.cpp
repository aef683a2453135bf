/*
 * Keeps a ring buffer filled with decoded frames for a streamed box. Start primes the ring and
 * then joins the feeder thread; the reader drains the ring and wakes the feeder once there is
 * room, and Serve refills it in half-second units until the decoder is finished. Serve takes the
 * decoder's box lock before this object's own, and code that needs both must keep that order to
 * avoid a deadlock.
 */
#include "media/wavelib/src/wave_stream_ctrl.h"

namespace kve::wavelib {

CWaveStreamCtrl::CWaveStreamCtrl(CWaveBoxModel* decoder, CWaveStreamCtrlEventListener* listener,
                                 std::uint32_t sample_rate, std::uint32_t block_align)
    : block_align_(block_align),
      sample_rate_(sample_rate),
      decoder_(decoder),
      listener_(listener) {}

CWaveStreamCtrl::~CWaveStreamCtrl() { Stop(); }

CInputStreamModel* CWaveStreamCtrl::Start() {
  ring_ = std::make_unique<CRotateBufferSecurity>(kBufferedSeconds * sample_rate_ * block_align_);
  {
    BoxLockHolder hold(lock_);
    Prime();
    // Set before Join, so that IsFeeding already answers correctly when the thread first learns of
    // this object; a refused join takes it back.
    joined_ = true;
  }
  if (!StreamFeederThread().Join(this)) {
    BoxLockHolder hold(lock_);
    joined_ = false;
    return nullptr;
  }
  return &reader_;
}

void CWaveStreamCtrl::Restart() {
  BoxLockHolder hold(lock_);
  if (ring_) Prime();
}

void CWaveStreamCtrl::Stop() {
  // Leaving the feeder comes before the ring is freed, because Serve decodes into it.
  StreamFeederThread().Leave(this);
  BoxLockHolder hold(lock_);
  joined_ = false;
  ring_.reset();
}

std::uint32_t CWaveStreamCtrl::RingReader::Read(void* buffer, std::uint32_t n) {
  const std::uint32_t got = control_.ring_->Read(buffer, n);
  if (control_.HasRoomForUnit()) StreamFeederThread().Wake().Set();
  return got;
}

bool CWaveStreamCtrl::HasRoomForUnit() {
  // At 44100 Hz and 4 bytes a frame, more than 88200 bytes must be free.
  return ring_->GetFree() > block_align_ * (sample_rate_ / 2);
}

bool CWaveStreamCtrl::IsFeeding() {
  BoxLockHolder hold(lock_);
  return joined_ && !finished_;
}

void CWaveStreamCtrl::Prime() {
  ring_->Reset();
  finished_ = false;
  restarted_without_frames_ = false;
  // The whole ring is filled on the calling thread, so the first read finds frames waiting.
  if (!Fill(ring_->GetCapacity() / block_align_)) finished_ = true;
}

// Callers must ask for no more than the ring has room for: a decode cut short by a full ring looks
// the same as the end of the sound and would cause a loop restart.
bool CWaveStreamCtrl::Fill(std::uint32_t wanted) {
  std::uint32_t got = 0;
  while (got < wanted) {
    const std::uint32_t asked = wanted - got;
    const std::uint32_t produced = decoder_->Decode(ring_.get(), asked);
    got += produced;
    if (produced > 0) restarted_without_frames_ = false;
    if (produced < asked) {
      // A second restart with no frame decoded since the first would repeat forever, so it ends
      // the feeding. The flag is a member and so holds across calls.
      if (decoder_->GetLoopFlag() == 0 || restarted_without_frames_) return false;
      listener_->OnLoopRestart();
      restarted_without_frames_ = true;
    }
  }
  return true;
}

void CWaveStreamCtrl::Serve() {
  BoxLockHolder hold_box(decoder_->GetLock());
  BoxLockHolder hold(lock_);
  while (!finished_ && HasRoomForUnit()) {
    if (!Fill(sample_rate_ / 2)) finished_ = true;
  }
}

}  // namespace kve::wavelib
