// Wave tables: eight slots of the graphics manager, each a loop of precomputed sine offsets that
// display objects read row by row to make a picture ripple, wobble or shake. A script fills a
// slot with one of two generators; readers ask whether a window of the table fits and copy it
// out scaled by a level. Readers walk the loop backwards as their phase grows, four entries per
// phase step.
#pragma once

#include <cstdint>
#include <memory>

namespace kve {

class DCGraphicMngr;

// Each entry holds one signed 16-bit offset in both of its 16-bit halves.
struct WaveSlot {
  std::uint32_t valid = 0;
  std::int32_t base = 0;        // reading origin; the generators set 0
  std::int32_t loop_start = 0;  // first entry of the loop; the generators set 0
  std::uint32_t loop_length = 0;
  std::uint32_t entry_count = 0;  // loop length x repeat count
  std::unique_ptr<std::uint32_t[]> entries;
};

inline constexpr std::uint32_t kWaveSlotCount = 8;
// The most entries a generator makes; a larger table is refused with 10.
inline constexpr std::uint64_t kMaxWaveEntries = std::uint64_t{1} << 24;

// The generators fill a slot of the published manager (freeing what it held first). A sine
// period has n = 4 max(period, 1) entries trunc(sin(2 pi i / n) x amplitude / divisor).
// GenerateWaveTable: per repetition (max(repeat, 1) of them) one sine period and then
// max(blank, 1) - 1 periods of zeros. 0; 16 slot 8 or above (or no manager); 10 more than 2^24
// entries or no memory (the slot is left empty).
std::uint32_t GenerateWaveTable(std::uint32_t slot, std::uint32_t period, std::int32_t amplitude,
                                std::uint32_t blank_periods, std::uint32_t repeat_count);
// Per repetition: max(blank, 1) - 1 blocks of zeros (a block is fade_in + 1 + fade_out periods),
// fade_in periods with divisors 2^fade_in down to 2, one full period, fade_out periods with
// divisors 2 up to 2^fade_out. Codes as GenerateWaveTable.
std::uint32_t GenerateFadingWaveTable(std::uint32_t slot, std::uint32_t period,
                                      std::int32_t amplitude, std::uint32_t fade_in,
                                      std::uint32_t fade_out, std::uint32_t blank_blocks,
                                      std::uint32_t repeat_count);

// Whether count units of four entries fit from the window start of a phase: the start is
// base - 4 x phase, wrapped into the loop when it lies before the loop start (a phase that is a
// multiple of the loop length / 4 starts the second repetition). Computed in 64 bits: a window
// fits only when it lies inside the table.
bool WaveWindowFits(const WaveSlot& slot, std::int32_t phase, std::uint32_t count,
                    std::uint64_t* start);

// Copies 4 x count offsets of the window, each (v x level) >> 8 in both 16-bit halves: 0; 16
// slot 8 or above (or no manager); 17 slot empty; 18 the window does not fit.
std::uint32_t ReadWaveOffsets(std::uint32_t* out, std::uint32_t slot, std::int32_t phase,
                              std::int32_t level, std::uint32_t count);

// Frees every slot's entries and zeroes the slots (from the manager's destructor).
void FreeWaveTables(DCGraphicMngr& manager);

}  // namespace kve
