// Save slots: the numbered files "KVE%.4d.cad" in the save folder that hold a game's saved
// states. A slot is a 64-byte header and a copy of the save-data area (the payload), scrambled
// with the scramble generator unless scripts switched that off; a byte sum and a byte xor of the
// stored payload catch damage.
//
// Header (little-endian): local time of saving as eight u16 (year, month, day of week, day,
// hour, minute, second, milliseconds); 40-byte NUL-terminated title; u8 sum; u8 xor; two
// generator bytes drawn after the payload; u8 1 when scrambled; three zero bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kve {

inline constexpr std::size_t kSaveSlotHeaderSize = 64;
inline constexpr std::size_t kSaveSlotTitleSize = 40;

// Results of the readers.
inline constexpr std::uint32_t kSaveSlotOk = 0;
inline constexpr std::uint32_t kSaveSlotMissing = 1;
inline constexpr std::uint32_t kSaveSlotWrongSize = 2;
// The sums do not match, or the slot was stored scrambled while scrambling is now off (or the
// other way round).
inline constexpr std::uint32_t kSaveSlotDamaged = 3;

// The file name of a slot, such as "KVE0001.cad".
std::string SaveSlotFileName(std::uint32_t number);

// The scramble switch: 1 at start-up and after every engine reset.
void SetSaveSlotScramble(std::uint32_t flag);
std::uint32_t GetSaveSlotScramble();

// Replaces the slot's file with the save-data area; true when the whole file was written. The
// title keeps at most 39 bytes.
bool WriteSaveSlot(std::uint32_t number, const char* title);

// Reads the slot into buffer (64 + payload size bytes), unscrambled, and checks it.
std::uint32_t ReadSaveSlot(std::span<std::uint8_t> buffer, std::uint32_t number);
// ReadSaveSlot, then on success the payload replaces the save-data area except its first
// 1024 bytes, which stay as they were.
std::uint32_t LoadSaveSlot(std::uint32_t number);
// The slot's 64-byte header, with no damage check: 0, 1 or 2.
std::uint32_t ReadSaveSlotHeader(std::uint8_t* header, std::uint32_t number);
// As LoadSaveSlot, changing nothing.
std::uint32_t CheckSaveSlot(std::uint32_t number);

}  // namespace kve
