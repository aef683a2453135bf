// Script memory: 32-bit script pointers whose top four bits (the tag) select a memory space and
// whose low 28 bits are an offset in it. Tag 0 is the save-data area (or, from offset 0x0FFF0000,
// a shared-block handle), 1 the thread's code area, 2 its stack area, 3 its local heap, and 4 to
// 15 the global memory blocks of six size classes. Translation gives the host memory together
// with the bytes behind it in its space, and every access through a script pointer is bounded by
// that: a pointer outside its space is a fatal script error.
#pragma once

#include <cstdint>
#include <span>

namespace kve {

class CThread;

inline constexpr std::uint32_t kSharedHandleBase = 0x0FFF0000;
inline constexpr std::uint32_t kLargestGlobalBlock = 0x10000000;

// The host memory at a script pointer, running to the end of its space or block; empty with a
// null start for the null pointer. An unknown or freed block, an empty shared handle, or an
// offset at or past the end of its space ends the script with the invalid-pointer message.
std::span<std::uint8_t> TranslatePointer(std::uint32_t pointer, CThread& thread);
// The same, but empty instead of the fatal error for memory that is not there (any more).
std::span<std::uint8_t> FindScriptMemory(std::uint32_t pointer, CThread& thread);
// Host memory for an access of size bytes at the pointer: the invalid-pointer fatal error when
// fewer bytes lie behind it (also for the null pointer, unless size is 0).
std::uint8_t* AccessScriptMemory(std::uint32_t pointer, std::uint64_t size, CThread& thread);
// Pops a pointer from the evaluation stack and translates it.
std::span<std::uint8_t> PopPointer(CThread& thread);
// Translates each pointer in turn.
void TranslatePointerArray(std::span<std::span<std::uint8_t>> out, CThread& thread,
                           std::span<const std::uint32_t> pointers);
// The invalid-pointer fatal error.
[[noreturn]] void ReportInvalidPointer(std::uint32_t pointer, CThread& thread);

// The save-data area (tag 0) is the foundation's (foundation/save_data_area.h), made at start-up.

// Global memory blocks. Allocation and freeing hold the global-script-memory engine lock.
void InitGlobalMemory();
// The start pointer of a new zero-filled block of exactly size bytes in the smallest class that
// has a free slot, or 0.
std::uint32_t AllocGlobalMemory(std::uint32_t size);
// Frees the block that starts at the pointer; false for any other pointer.
bool FreeGlobalMemory(std::uint32_t pointer);
void FreeAllGlobalMemory();

// While held (a parallel run, whose workers may be inside any block), freed global and shared
// blocks, and shared blocks that grow, keep their host memory until the hold ends; their script
// pointers and handles become invalid at once as always. On the main thread.
void HoldScriptMemoryRelease(bool hold);

}  // namespace kve
