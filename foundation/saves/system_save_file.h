// The system save file "KVE.gdb" in the save folder: what a game remembers across all its save
// slots (the main window's position, the system part of the save-data area, the system data
// area, the system string table and the flag store), kept as one "SDC FORMAT 1.00" container.
//
// Current layout of the decoded block (little-endian): "TALVEN GDB 3.00" and a NUL, u32 total
// size, i32 window left, i32 window top, u32 S1 and S1 bytes of the save-data area, u32 S2 and
// S2 bytes of the system data area, u32 string count and the NUL-terminated strings, then the
// serialised flag arrays. The older layout without a signature (two variants, 16384 or 4096
// string slots) is still read.
//
// Every size and offset read from a file is checked against the data and the destination areas.
// A damaged current-layout file changes nothing; of an older-layout file the records that lie
// within the data are applied and the rest skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "foundation/engine/result_code.h"

namespace kve {

inline constexpr char kSystemSaveFileName[] = "KVE.gdb";
inline constexpr char kSystemSaveSignature[16] = "TALVEN GDB 3.00";

inline constexpr ResultCode kSystemSaveMissing = 0x80000001;
inline constexpr ResultCode kSystemSaveDamaged = 0x80000002;

struct WindowPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// Encodes the current state and replaces "KVE.gdb" with it. False, with the old file kept, when
// encoding or writing fails; a failed encoding also dumps the block to "KVEError.txt" and shows
// the error box.
bool WriteSystemSaveFile();

// Restores the state from "KVE.gdb": 0, kSystemSaveMissing or kSystemSaveDamaged. The window
// position goes out (when asked for) only once a layout was recognised.
ResultCode ReadSystemSaveFile(WindowPosition* position);

// The saved window position, read through the data-file loader; true only when the file holds
// one and it lies on a monitor.
bool ReadSavedWindowPosition(WindowPosition& position);

// Decodes a system save file image held in memory (current layout only): the system part into
// system_block (1024 bytes, cleared past what is stored) and the system data area into
// data_block (0x100000 bytes, likewise), either of which may be null; adds the strings to the
// system string table and merges the flag arrays into the flag store. 0 or kSystemSaveDamaged.
ResultCode ReadSystemSaveImage(std::uint8_t* system_block, std::uint32_t* system_block_size,
                               std::uint8_t* data_block, std::uint32_t* data_block_size,
                               std::span<const std::uint8_t> container);

}  // namespace kve
