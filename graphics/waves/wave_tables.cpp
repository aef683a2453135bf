/*
 * Fills the graphics manager's wave slots with sine tables and copies scaled windows out of them.
 * Both generators work out their sizes with a capped multiplication, have the slot emptied and
 * given zeroed memory, and then write only the sine periods, so the blank stretches are simply
 * what was left untouched. Reading goes the other way: the slot must be valid, the phase is turned
 * into a start position, and nothing is copied unless the whole window lies in the table. The
 * slots are shared state, and no locking is done here.
 */
#include "graphics/waves/wave_tables.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "graphics/graphic_mngr.h"
#include "graphics/image_result.h"

namespace kve {
namespace {

// Keeps the low 16 bits and repeats them in the upper half: -2 becomes 0xFFFEFFFE.
std::uint32_t Both(std::int64_t offset) {
  return (static_cast<std::uint32_t>(offset) & 0xFFFF) * 0x10001;
}

// One sine period of n entries at amplitude / divisor.
void WritePeriod(std::uint32_t* out, std::uint64_t n, std::int32_t amplitude, double divisor) {
  for (std::uint64_t i = 0; i < n; ++i) {
    // Truncation toward zero keeps the two half waves symmetrical: n = 4 with amplitude 100 gives
    // 0, 100, 0, -100.
    const double value =
        std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n)) *
        amplitude / divisor;
    out[i] = Both(static_cast<std::int64_t>(std::trunc(value)));
  }
}

// a x b, or kMaxWaveEntries + 1 when it comes to more than kMaxWaveEntries (nothing wraps).
std::uint64_t Times(std::uint64_t a, std::uint64_t b) {
  // With both factors at most 2^24 the product is at most 2^48 and cannot wrap. A capped result
  // passed in again stays capped, so a chain of calls needs only one check at its end.
  if (a > kMaxWaveEntries || b > kMaxWaveEntries) return kMaxWaveEntries + 1;
  return std::min(a * b, kMaxWaveEntries + 1);
}

std::uint64_t AtLeastOne(std::uint64_t v) { return v == 0 ? 1 : v; }

// Empties the slot and gives it a zeroed table of loop length x repeats entries: 0; 16 for a
// bad slot; 10 for a table too large, or no memory.
std::uint32_t PrepareSlot(std::uint32_t index, std::uint64_t loop_length, std::uint64_t repeats,
                          WaveSlot** out) {
  DCGraphicMngr* manager = GetGraphicMngr();
  WaveSlot* slot = manager != nullptr ? manager->GetWaveSlot(index) : nullptr;
  if (slot == nullptr) return kImageNoSuchSlot;
  *slot = WaveSlot{};
  // The slot is already reset at this point, so a refusal below leaves it empty and invalid rather
  // than with its old table.
  const std::uint64_t count = Times(loop_length, repeats);
  if (count > kMaxWaveEntries) return kImageDestinationFormat;
  // The trailing parentheses zero the entries, which the generators count on for their blank
  // periods.
  auto entries = std::unique_ptr<std::uint32_t[]>(new (std::nothrow) std::uint32_t[count]());
  if (!entries) return kImageDestinationFormat;
  slot->valid = 1;
  // Repeats is at least 1, so the loop length is no larger than the checked count and the cast
  // loses nothing.
  slot->loop_length = static_cast<std::uint32_t>(loop_length);
  slot->entry_count = static_cast<std::uint32_t>(count);
  slot->entries = std::move(entries);
  *out = slot;
  return kImageOk;
}

// The cap keeps the cast to int in range; 2^1024 is infinity as a double, and dividing by it gives
// offsets of 0.
double PowerOfTwo(std::uint32_t k) { return std::ldexp(1.0, static_cast<int>(std::min(k, 1024u))); }

}  // namespace

std::uint32_t GenerateWaveTable(std::uint32_t slot_index, std::uint32_t period,
                                std::int32_t amplitude, std::uint32_t blank_periods,
                                std::uint32_t repeat_count) {
  // Period 8, blank 3 and repeat 2 give n = 32, a loop of 96 and 192 entries, with sines at 0 and
  // 96.
  const std::uint64_t n = Times(4, AtLeastOne(period));
  const std::uint64_t loop_length = Times(n, AtLeastOne(blank_periods));
  WaveSlot* slot = nullptr;
  const std::uint32_t result =
      PrepareSlot(slot_index, loop_length, AtLeastOne(repeat_count), &slot);
  if (result != kImageOk) return result;
  for (std::uint64_t start = 0; start < slot->entry_count; start += loop_length) {
    WritePeriod(slot->entries.get() + start, n, amplitude, 1.0);
  }
  return kImageOk;
}

std::uint32_t GenerateFadingWaveTable(std::uint32_t slot_index, std::uint32_t period,
                                      std::int32_t amplitude, std::uint32_t fade_in,
                                      std::uint32_t fade_out, std::uint32_t blank_blocks,
                                      std::uint32_t repeat_count) {
  const std::uint64_t n = Times(4, AtLeastOne(period));
  // Widening fade_in first keeps the sum from wrapping in 32 bits. Period 1 with fades 2 and 1
  // gives a block of 4 x 4 = 16 entries; with blank 3 the loop is 48 and the sines start at 32.
  const std::uint64_t block = Times(n, std::uint64_t{fade_in} + 1 + fade_out);
  const std::uint64_t loop_length = Times(block, AtLeastOne(blank_blocks));
  WaveSlot* slot = nullptr;
  const std::uint32_t result =
      PrepareSlot(slot_index, loop_length, AtLeastOne(repeat_count), &slot);
  if (result != kImageOk) return result;
  for (std::uint64_t start = 0; start < slot->entry_count; start += loop_length) {
    // The blank blocks come first; the table starts zeroed.
    std::uint32_t* out = slot->entries.get() + start + (loop_length - block);
    for (std::uint32_t k = fade_in; k >= 1; --k, out += n) {
      WritePeriod(out, n, amplitude, PowerOfTwo(k));
    }
    WritePeriod(out, n, amplitude, 1.0);
    out += n;
    // The size limit has already refused a fade_out near the 32-bit maximum, for which this test
    // would never end.
    for (std::uint32_t k = 1; k <= fade_out; ++k, out += n) {
      WritePeriod(out, n, amplitude, PowerOfTwo(k));
    }
  }
  return kImageOk;
}

bool WaveWindowFits(const WaveSlot& slot, std::int32_t phase, std::uint32_t count,
                    std::uint64_t* start) {
  const std::int64_t loop_start = slot.loop_start;
  const std::int64_t loop_length = slot.loop_length;
  std::int64_t position = std::int64_t{slot.base} - 4 * std::int64_t{phase};
  if (position < loop_start && loop_length > 0) {
    // In a loop of 96 from 0, phase 1 gives -4 and wraps to 92. Two units from there end at 100,
    // which fits only if a second repetition follows.
    position = loop_length - ((loop_start - position) % loop_length) + loop_start;
  }
  const bool fits = position >= loop_start && position >= 0 &&
                    position + 4 * std::int64_t{count} <= std::int64_t{slot.entry_count};
  if (fits) *start = static_cast<std::uint64_t>(position);
  return fits;
}

std::uint32_t ReadWaveOffsets(std::uint32_t* out, std::uint32_t slot_index, std::int32_t phase,
                              std::int32_t level, std::uint32_t count) {
  DCGraphicMngr* manager = GetGraphicMngr();
  const WaveSlot* slot = manager != nullptr ? manager->GetWaveSlot(slot_index) : nullptr;
  if (slot == nullptr) return kImageNoSuchSlot;
  if (slot->valid == 0) return kImageWaveSlotEmpty;
  std::uint64_t start = 0;
  if (!WaveWindowFits(*slot, phase, count, &start)) return kImageWaveWindow;
  // The count is widened before the multiplication, which could wrap in 32 bits; out must have
  // room for all of these entries.
  for (std::uint64_t i = 0; i < 4 * std::uint64_t{count}; ++i) {
    const auto v = static_cast<std::int16_t>(slot->entries[start + i] & 0xFFFF);
    // Level 256 leaves the offset as it is. The shift rounds down, so -3 at level 128 becomes -2,
    // not -1.
    out[i] = Both((std::int64_t{v} * level) >> 8);
  }
  return kImageOk;
}

void FreeWaveTables(DCGraphicMngr& manager) {
  // Assigning a fresh slot releases the old entries through their unique_ptr. The manager comes as
  // an argument, so this does not depend on GetGraphicMngr still returning it.
  for (std::uint32_t i = 0; i < kWaveSlotCount; ++i) *manager.GetWaveSlot(i) = WaveSlot{};
}

}  // namespace kve
