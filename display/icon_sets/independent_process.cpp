/*
 * Gives a frame-driven helper its message queue and redraw handling. Posted messages wait until
 * Update drains them, and the redraw check follows, so a message handled in this frame can still
 * cause this frame's redraw. The destructor gives the owner's link back only if the constructor's
 * claim succeeded.
 */
#include "display/icon_sets/independent_process.h"

#include "display/objects/dsp_obj.h"
#include "shell/frame_presentation.h"

namespace kve {
namespace {

std::uint32_t process_counter = 0;

}  // namespace

DCIndProc::DCIndProc(CDspObj* owner) : serial_(++process_counter), owner_(owner) {
  holds_link_ = owner_ != nullptr && owner_->ClaimCooperatingProcedure(this);
}

DCIndProc::~DCIndProc() {
  if (holds_link_) owner_->ReleaseCooperatingProcedure(this);
}

bool DCIndProc::PostMessage(std::span<const std::uint32_t> words) {
  if (words.empty() || words.size() > kMaxProcessMessageWords) return false;
  messages_.emplace_back(words.begin(), words.end());
  return true;
}

std::uint32_t DCIndProc::HandleMessage(std::span<const std::uint32_t>) { return 1; }

std::uint32_t DCIndProc::Update() {
  DispatchMessages();
  FlushRedraw();
  return 0;
}

void DCIndProc::DispatchMessages() {
  while (!messages_.empty()) {
    // Taken off the queue before it is handled, so a handler may post more messages; the loop
    // handles those in the same call.
    const std::vector<std::uint32_t> message = std::move(messages_.front());
    messages_.pop_front();
    if (message[0] == 0) {
      // {0, 5} stores 5 as the flag; {0} alone or {0, 5, 1} is dropped.
      if (message.size() == 2) active_ = message[1];
    } else {
      HandleMessage(message);
    }
  }
}

void DCIndProc::FlushRedraw() {
  if (redraw_pending_ == 0) return;
  redraw_pending_ = 0;
  if (active_ != 0 && IsOwnerAboveThreshold()) RequestRedraw();
}

}  // namespace kve
