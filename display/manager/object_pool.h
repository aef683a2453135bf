// ObjectPool: one of the display-object manager's fixed tables of owned objects, addressed by
// handles whose high byte is the pool's tag and whose low 24 bits are the slot. A freed slot is
// taken again by the next creation, so a stale handle can reach a newer object of the same pool.
// Each pool counts its live objects and numbers its creations with a serial.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "display/objects/dsp_obj.h"

namespace kve {

class ObjectPool {
 public:
  static constexpr std::uint32_t kNoSlot = 0xFFFFFFFF;

  ObjectPool(std::uint8_t tag, std::uint32_t slots, bool in_display_list)
      : tag_(tag), slots_(slots), in_display_list_(in_display_list) {}

  std::uint8_t tag() const { return tag_; }
  bool in_display_list() const { return in_display_list_; }
  std::uint32_t size() const { return static_cast<std::uint32_t>(slots_.size()); }
  std::uint32_t count() const { return count_; }
  bool IsFull() const { return count_ >= size(); }

  // The object of a handle of this pool; null for another pool's handle, a slot past the end or a
  // free slot.
  CDspObj* Find(std::uint32_t handle) const {
    const std::uint32_t index = handle & 0xFFFFFF;
    if ((handle >> 24) != tag_ || index >= size()) return nullptr;
    return slots_[index].get();
  }
  std::uint32_t HandleOf(std::uint32_t index) const { return (std::uint32_t{tag_} << 24) | index; }
  // The slot of an object the pool holds, or kNoSlot.
  std::uint32_t SlotOf(const CDspObj* object) const {
    for (std::uint32_t i = 0; i < size(); ++i) {
      if (slots_[i].get() == object) return i;
    }
    return kNoSlot;
  }
  std::uint32_t FirstFreeSlot() const {
    for (std::uint32_t i = 0; i < size(); ++i) {
      if (slots_[i] == nullptr) return i;
    }
    return kNoSlot;
  }
  CDspObj* At(std::uint32_t index) const { return slots_[index].get(); }

  // The serial of the next creation, counted on.
  std::uint32_t TakeSerial() { return serial_++; }
  void Store(std::uint32_t index, std::unique_ptr<CDspObj> object) {
    slots_[index] = std::move(object);
    ++count_;
  }
  // Takes the object out of its slot; the caller destroys it.
  std::unique_ptr<CDspObj> Release(std::uint32_t index) {
    --count_;
    return std::move(slots_[index]);
  }
  // Live count and serial back to 0 (every slot must be free).
  void ResetCounters() {
    count_ = 0;
    serial_ = 0;
  }

 private:
  std::uint8_t tag_;
  std::vector<std::unique_ptr<CDspObj>> slots_;
  std::uint32_t count_ = 0;
  std::uint32_t serial_ = 0;
  bool in_display_list_;
};

}  // namespace kve
