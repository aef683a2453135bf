// DCIndProc: an object that works beside a display object, outside the script thread that made
// it. Scripts queue messages for it; every frame the registry updates it, and it handles them in
// order. Its owner records it as its cooperating procedure while no other process holds that
// link, which keeps the owner from being deleted under it. Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace kve {

class CDspObj;

inline constexpr std::uint32_t kIconSetProcessType = 128;
inline constexpr std::uint32_t kMaxProcessMessageWords = 256;

class DCIndProc {
 public:
  // Takes the next serial from the process-wide counter (the first is 1) and claims the owner's
  // link when it is free.
  explicit DCIndProc(CDspObj* owner);
  virtual ~DCIndProc();
  DCIndProc(const DCIndProc&) = delete;
  DCIndProc& operator=(const DCIndProc&) = delete;

  // Handles every queued message; {0, v} sets the active flag, any other message with a non-zero
  // first word goes to HandleMessage. Then a pending redraw is asked of the shell while active
  // and the owner's sort key is at or above the activity threshold. Always 0 (no process takes
  // the input).
  virtual std::uint32_t Update();
  // The base handles nothing: 1.
  virtual std::uint32_t HandleMessage(std::span<const std::uint32_t> words);

  std::uint32_t GetSerial() const { return serial_; }
  std::uint32_t GetType() const { return type_; }
  std::uint32_t IsActive() const { return active_; }
  void SetActive(std::uint32_t active) { active_ = active; }
  // A copy of 1 to 256 words goes to the tail of the queue; false for another count.
  bool PostMessage(std::span<const std::uint32_t> words);
  // Whether this process holds its owner's link (the first one on the owner does).
  bool HoldsOwnerLink() const { return holds_link_; }

 protected:
  void MarkRedrawPending() { redraw_pending_ = 1; }
  // The redraw request of the frame: when pending and active and the owner's sort key is at or
  // above the activity threshold, the shell redraws; the flag is cleared either way.
  void FlushRedraw();
  // Whether the owner exists and its sort key is at or above the activity threshold.
  virtual bool IsOwnerAboveThreshold() const = 0;
  // Handles the queued messages (the first half of Update).
  void DispatchMessages();

 private:
  std::uint32_t serial_;
  std::uint32_t type_ = kIconSetProcessType;
  CDspObj* owner_;
  std::uint32_t active_ = 1;
  std::uint32_t redraw_pending_ = 0;
  std::deque<std::vector<std::uint32_t>> messages_;
  bool holds_link_ = false;
};

}  // namespace kve
