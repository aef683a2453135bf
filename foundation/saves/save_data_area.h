// The two process-wide areas that the save files hold. The save-data area (4096 << n bytes,
// n from 0 to 12) is what scripts place the state of a game in; a save slot stores it whole, and
// its first 1024 bytes, the system part, go into the system save file instead. The system data
// area (0x100000 bytes) holds what a game remembers across all its slots. Both are zero-filled
// when made and are used from the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kve {

inline constexpr std::size_t kSystemDataAreaSize = 0x100000;
// The leading bytes of the save-data area that belong to the system save file.
inline constexpr std::size_t kSaveDataSystemPartSize = 1024;
inline constexpr std::uint32_t kDefaultSaveSlotPayloadShift = 4;
inline constexpr std::uint32_t kMaxSaveSlotPayloadShift = 12;

// Makes both areas (the save-data area at 65536 bytes), cleared; at start-up.
void AllocateWorkBuffers();
// Frees both; at shutdown.
void FreeWorkBuffers();

// Frees the save-data area and makes a cleared one of 4096 << n bytes: 1, or 0 with no change
// for n above 12.
std::uint32_t SetSaveSlotPayloadSize(std::uint32_t n);
// Empty until AllocateWorkBuffers.
std::span<std::uint8_t> GetSaveDataArea();
void ClearSaveDataArea();
std::span<std::uint8_t> GetSystemDataArea();

}  // namespace kve
