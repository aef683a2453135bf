// Shared memory blocks: data and text blocks that every VM thread and parallel worker reaches
// through handles 0x0FFF0000 | kind << 12 | slot (kind 0 data, 1 text; slot 0-255). Each kind has
// a table of 256 records among the engine-wide objects; every operation holds the shared-script-
// memory engine lock. Results are 0 or one of the codes below, and a failed operation changes
// nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "foundation/engine/engine_objects.h"
#include "foundation/engine/result_code.h"

namespace kve {

class CThread;

inline constexpr ResultCode kSharedOutOfMemory = 0x80000005;
inline constexpr ResultCode kSharedSizeTooLarge = 0x80000008;
inline constexpr ResultCode kSharedNoSuchBlock = 0x80000009;
inline constexpr ResultCode kSharedBadOffset = 0x80000011;
inline constexpr std::uint32_t kSharedBlockSizeLimit = 0x40000000;
inline constexpr std::uint32_t kSharedDataKind = 0;
inline constexpr std::uint32_t kSharedTextKind = 1;

// One kind's table; its 256 records are made at the first block creation.
class SharedMemoryTable {
 public:
  struct Record {
    bool valid = false;
    std::vector<std::uint8_t> buffer;
  };
  std::vector<Record> records;
  std::uint32_t last_index = 0;
  // Buffers given up while release is held (see HoldSharedBlockRelease).
  std::vector<std::vector<std::uint8_t>> retired;
};

// Registers the two tables among the engine-wide objects.
void RegisterSharedMemoryTables(EngineObjects& objects);

// The record of a handle (valid, of kind 0 or 1), or null. Caller holds the engine lock.
SharedMemoryTable::Record* FindSharedBlock(std::uint32_t& kind, std::uint32_t handle);
// The whole block of a handle; empty with a null start when there is none.
std::span<std::uint8_t> TranslateSharedHandle(std::uint32_t handle);

// While held, a buffer that a block gives up (deleted, or moved to grow) stays allocated until
// the hold ends, so that parallel workers inside it never touch freed memory.
void HoldSharedBlockRelease(bool hold);

ResultCode CreateSharedBlock(std::uint32_t& handle, std::uint32_t size);
ResultCode DeleteSharedBlock(std::uint32_t handle, std::uint32_t kind);
ResultCode ResizeSharedBlock(std::uint32_t handle, std::uint32_t new_size);
ResultCode GetSharedBlockSize(std::uint32_t& size, std::uint32_t handle);
ResultCode WriteSharedBlock(std::uint32_t handle, std::uint32_t offset,
                            std::span<const std::uint8_t> source);
ResultCode ReadSharedBlock(std::span<std::uint8_t> destination, std::uint32_t handle,
                           std::uint32_t offset);
// A negative position appends.
ResultCode InsertIntoSharedBlock(std::uint32_t handle, std::int32_t position,
                                 std::span<const std::uint8_t> source);
// From a text without its NUL, or an empty text for a null text.
ResultCode CreateSharedText(std::uint32_t& handle, const char* text);
// Formats with the thread's type fields and inserts before the position (negative: before the
// terminating NUL).
ResultCode InsertIntoSharedText(std::uint32_t handle, std::int32_t position,
                                std::string_view format, CThread& thread);
// Empties the text, then inserts the formatted text when a format is given.
ResultCode SetSharedText(std::uint32_t handle, const char* format, CThread& thread);

}  // namespace kve
