#include "media/wavelib/src/wave_stream_ctrl.h"

namespace kve::wavelib {

CWaveStreamCtrl::CWaveStreamCtrl(CWaveBoxModel* decoder, CWaveStreamCtrlEventListener* listener,
                                 std::uint32_t sample_rate, std::uint32_t block_align)
    : block_align_(block_align), sample_rate_(sample_rate), decoder_(decoder), listener_(listener) {
  thread_.SetInfiniteStopWait();
}

CWaveStreamCtrl::~CWaveStreamCtrl() { Stop(); }

CInputStreamModel* CWaveStreamCtrl::Start() {
  ring_ = std::make_unique<CRotateBufferSecurity>(kBufferedSeconds * sample_rate_ * block_align_);
  {
    BoxLockHolder hold(lock_);
    Prime();
    running_ = true;
  }
  if (thread_.Start(Feeder, this) != 0) {
    BoxLockHolder hold(lock_);
    running_ = false;
    return nullptr;
  }
  return &reader_;
}

void CWaveStreamCtrl::Restart() {
  BoxLockHolder hold(lock_);
  if (!ring_) return;
  Prime();
  if (!running_) {
    // The feeder ended by itself: forget it and start a new one on the refilled ring.
    thread_.Stop(platform::kWaitForever);
    running_ = thread_.Start(Feeder, this) == 0;
  }
}

void CWaveStreamCtrl::Stop() {
  wake_.Set();
  thread_.Stop(platform::kWaitForever);
  BoxLockHolder hold(lock_);
  running_ = false;
  ring_.reset();
}

std::uint32_t CWaveStreamCtrl::RingReader::Read(void* buffer, std::uint32_t n) {
  const std::uint32_t got = control_.ring_->Read(buffer, n);
  if (control_.HasRoomForUnit()) control_.room_.Set();
  return got;
}

bool CWaveStreamCtrl::HasRoomForUnit() {
  return ring_->GetFree() > block_align_ * (sample_rate_ / 2);
}

bool CWaveStreamCtrl::IsFeeding() {
  BoxLockHolder hold(lock_);
  return running_;
}

void CWaveStreamCtrl::Prime() {
  ring_->Reset();
  finished_ = false;
  restarted_without_frames_ = false;
  if (!Fill(ring_->GetCapacity() / block_align_)) finished_ = true;
}

bool CWaveStreamCtrl::Fill(std::uint32_t wanted) {
  std::uint32_t got = 0;
  while (got < wanted) {
    const std::uint32_t asked = wanted - got;
    const std::uint32_t produced = decoder_->Decode(ring_.get(), asked);
    got += produced;
    if (produced > 0) restarted_without_frames_ = false;
    if (produced < asked) {
      if (decoder_->GetLoopFlag() == 0 || restarted_without_frames_) return false;
      listener_->OnLoopRestart();
      restarted_without_frames_ = true;
    }
  }
  return true;
}

std::uint32_t CWaveStreamCtrl::Feeder(void* self, const std::atomic<std::uint32_t>* stop_flag) {
  auto* control = static_cast<CWaveStreamCtrl*>(self);
  const std::uint32_t unit = control->sample_rate_ / 2;
  platform::Event* const wakes[] = {&control->wake_, &control->room_};
  while (true) {
    bool finished = false;
    {
      BoxLockHolder hold_box(control->decoder_->GetLock());
      BoxLockHolder hold(control->lock_);
      if (stop_flag->load(std::memory_order_acquire) != 0 || control->finished_) {
        control->running_ = false;
        return 0;
      }
      while (control->HasRoomForUnit() && !control->finished_ &&
             stop_flag->load(std::memory_order_acquire) == 0) {
        if (!control->Fill(unit)) control->finished_ = true;
      }
      finished = control->finished_;
    }
    // A sound decoded to its end ends the thread at once. Otherwise a read that made room after
    // the look above has set the event, so nothing is missed.
    if (!finished) platform::WaitForAnyEvent(wakes, platform::kWaitForever);
  }
}

}  // namespace kve::wavelib
