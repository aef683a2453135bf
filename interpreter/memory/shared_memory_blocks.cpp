/*
 * Keeps shared blocks as byte vectors in fixed slots and turns a handle into its slot by
 * arithmetic alone. Operations on an existing block take the engine lock, find the record through
 * FindSharedBlock or FindOfKind, and check offsets and sizes before they touch the buffer. Resizes
 * and inserts call ReserveBuffer first and change the vector second, so that while release is held
 * the old storage goes to the table's retired list instead of being freed under a worker. Text
 * blocks use the same storage, with the last byte taken as the terminator.
 */
#include "interpreter/memory/shared_memory_blocks.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "foundation/text/type_field_format.h"
#include "interpreter/services/script_locks.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {
namespace {

constexpr std::uint32_t kSlotCount = 256;
// A handle is this base with the kind in bits 12 to 15 and the slot in the low byte, so slot 31 of
// the text table is 0x0FFF101F.
constexpr std::uint32_t kHandleBase = 0x0FFF0000;
constexpr std::size_t kFormatBufferSize = 65536;

// Guarded by the shared-script-memory engine lock.
bool g_release_held = false;

SharedMemoryTable* Table(std::uint32_t kind) {
  return EngineObjects::Instance().Get<SharedMemoryTable>(kind == kSharedDataKind
                                                              ? EngineObject::kSharedMemoryTable1
                                                              : EngineObject::kSharedMemoryTable2);
}

// Allocation failures of a block are reported as a code, never thrown at the script.
template <typename Edit>
ResultCode Guarded(Edit edit) {
  // An edit that runs out of memory throws std::bad_alloc, and one that asks for more than a
  // vector can hold throws std::length_error; both become the same code. Other exceptions pass
  // through.
  try {
    edit();
  } catch (const std::bad_alloc&) {
    return kSharedOutOfMemory;
  } catch (const std::length_error&) {
    return kSharedOutOfMemory;
  }
  return kResultOk;
}

// Gives the record's buffer up: into the table's retired buffers while release is held.
void RetireBuffer(SharedMemoryTable::Record& record, std::uint32_t kind) {
  SharedMemoryTable* table = Table(kind);
  if (g_release_held && table != nullptr && record.buffer.capacity() != 0) {
    table->retired.push_back(std::move(record.buffer));
  }
  // Swapping with an empty vector drops the capacity as well, which clear() would keep. After a
  // move into the retired list it also leaves the record with a buffer that is certainly empty.
  std::vector<std::uint8_t>().swap(record.buffer);
}

// While release is held, makes room for size bytes in the record's buffer by a new buffer (with
// the old one retired) rather than one that moves. Otherwise the buffer grows as vectors do.
ResultCode ReserveBuffer(SharedMemoryTable::Record& record, std::uint32_t kind, std::size_t size) {
  // Once this returns kResultOk under a hold, the capacity covers size, so the caller's resize or
  // insert stays in place and frees nothing.
  if (!g_release_held || size <= record.buffer.capacity()) return kResultOk;
  std::vector<std::uint8_t> grown;
  const ResultCode result = Guarded([&] {
    // At least doubling keeps repeated small inserts from retiring a buffer each time: with a
    // capacity of 100 and a need of 120, the new buffer gets room for 200.
    grown.reserve(std::max(size, 2 * record.buffer.capacity()));
    grown.assign(record.buffer.begin(), record.buffer.end());
  });
  if (result != kResultOk) return result;
  // The contents are already copied and the failure path is behind, so the record can give up its
  // old buffer. A worker still inside that one sees the old bytes, not later changes.
  RetireBuffer(record, kind);
  record.buffer = std::move(grown);
  return kResultOk;
}

ResultCode CreateBlockLocked(std::uint32_t& handle, std::uint32_t kind,
                             std::span<const std::uint8_t> contents) {
  SharedMemoryTable* table = Table(kind);
  if (table == nullptr) return kSharedOutOfMemory;
  if (table->records.empty()) table->records.resize(kSlotCount);
  for (std::uint32_t tries = 0; tries < kSlotCount; ++tries) {
    // The step of 31 shares no factor with 256, so 256 tries visit each slot exactly once. The
    // first block of a table lands in slot 31, the ninth in slot 23 (279 & 0xFF). Going on from
    // the last index also delays the reuse of a deleted block's handle.
    table->last_index = (table->last_index + 31) & 0xFF;
    SharedMemoryTable::Record& record = table->records[table->last_index];
    if (record.valid) continue;
    const ResultCode result =
        Guarded([&] { record.buffer.assign(contents.begin(), contents.end()); });
    if (result != kResultOk) return result;
    // Set only after the contents are in, so a failed allocation leaves the slot unused.
    record.valid = true;
    handle = kHandleBase | kind << 12 | table->last_index;
    return kResultOk;
  }
  return kSharedOutOfMemory;
}

// For operations bound to one kind: a valid handle of the other kind counts as no block.
SharedMemoryTable::Record* FindOfKind(std::uint32_t handle, std::uint32_t wanted_kind) {
  std::uint32_t kind = 0;
  SharedMemoryTable::Record* record = FindSharedBlock(kind, handle);
  return record != nullptr && kind == wanted_kind ? record : nullptr;
}

ResultCode InsertTextLocked(SharedMemoryTable::Record& record, std::int32_t position,
                            std::string_view format, CThread& thread) {
  // A text block resized to nothing still reads as the empty text.
  if (record.buffer.empty() && (ReserveBuffer(record, kSharedTextKind, 1) != kResultOk ||
                                Guarded([&] { record.buffer.push_back(0); }) != kResultOk)) {
    return kSharedOutOfMemory;
  }
  // The index of the terminator: a buffer holding "abc" has 4 bytes, so text_end is 3 and a
  // negative position inserts there. A position of 3 does the same, and 4 is refused, since text
  // after the terminator would never be read as part of the string.
  const std::uint32_t text_end = static_cast<std::uint32_t>(record.buffer.size()) - 1;
  const std::uint32_t at = position < 0 ? text_end : static_cast<std::uint32_t>(position);
  if (at > text_end) return kSharedBadOffset;
  std::string formatted(kFormatBufferSize, '\0');
  const std::size_t length = FormatTypeFields(formatted, format, thread);
  // The buffer's size already includes the terminator, so the limit covers text and NUL together.
  if (record.buffer.size() + length > kSharedBlockSizeLimit) return kSharedSizeTooLarge;
  if (ReserveBuffer(record, kSharedTextKind, record.buffer.size() + length) != kResultOk) {
    return kSharedOutOfMemory;
  }
  return Guarded([&] {
    // Only the formatted length goes in, not the rest of the work buffer. As at is never past the
    // last byte, the terminator stays at the end.
    record.buffer.insert(record.buffer.begin() + at, formatted.begin(),
                         formatted.begin() + static_cast<std::ptrdiff_t>(length));
  });
}

}  // namespace

// The hold is a flag and not a count: one call with false ends it however many calls with true
// came before. It then frees the retired buffers of both kinds, so no worker may still be using an
// address from before.
void HoldSharedBlockRelease(bool hold) {
  EngineLockGuard guard(EngineLock::kSharedScriptMemory);
  g_release_held = hold;
  if (hold) return;
  for (const std::uint32_t kind : {kSharedDataKind, kSharedTextKind}) {
    if (SharedMemoryTable* table = Table(kind))
      std::vector<std::vector<std::uint8_t>>().swap(table->retired);
  }
}

void RegisterSharedMemoryTables(EngineObjects& objects) {
  objects.Register<SharedMemoryTable>(EngineObject::kSharedMemoryTable1);
  objects.Register<SharedMemoryTable>(EngineObject::kSharedMemoryTable2);
}

SharedMemoryTable::Record* FindSharedBlock(std::uint32_t& kind, std::uint32_t handle) {
  // The two tests together admit only 0x0FFF0000 to 0x0FFFFFFF. The kind is written before the
  // slot is looked at, so it may be set even when the result is null.
  if (handle >= 0x10000000 || (handle & kHandleBase) != kHandleBase) return nullptr;
  kind = (handle >> 12) & 15;
  if (kind > kSharedTextKind) return nullptr;
  SharedMemoryTable* table = Table(kind);
  if (table == nullptr || table->records.empty()) return nullptr;
  // The table has either no records or all 256, so an index from the low byte is in range.
  SharedMemoryTable::Record& record = table->records[handle & 0xFF];
  return record.valid ? &record : nullptr;
}

// The lock covers only the lookup, while the span outlives it. A later resize, insert or delete
// can move or give up the buffer, and the old address then stays allocated only under
// HoldSharedBlockRelease.
std::span<std::uint8_t> TranslateSharedHandle(std::uint32_t handle) {
  EngineLockGuard guard(EngineLock::kSharedScriptMemory);
  std::uint32_t kind = 0;
  SharedMemoryTable::Record* record = FindSharedBlock(kind, handle);
  if (record == nullptr) return {};
  return record->buffer;
}

ResultCode CreateSharedBlock(std::uint32_t& handle, std::uint32_t size) {
  if (size > kSharedBlockSizeLimit) return kSharedSizeTooLarge;
  EngineLockGuard guard(EngineLock::kSharedScriptMemory);
  std::vector<std::uint8_t> zeros;
  if (Guarded([&] { zeros.resize(size); }) != kResultOk) return kSharedOutOfMemory;
  return CreateBlockLocked(handle, kSharedDataKind, zeros);
}

ResultCode DeleteSharedBlock(std::uint32_t handle, std::uint32_t kind) {
  EngineLockGuard guard(EngineLock::kSharedScriptMemory);
  SharedMemoryTable::Record* record = FindOfKind(handle, kind);
  if (record == nullptr) return kSharedNoSuchBlock;
  record->valid = false;
  RetireBuffer(*record, kind);
  return kResultOk;
}

// Works on either kind. Added bytes are zero, and shrinking keeps the storage where it is.
ResultCode ResizeSharedBlock(std::uint32_t handle, std::uint32_t new_size) {
  if (new_size > kSharedBlockSizeLimit) return kSharedSizeTooLarge;
  EngineLockGuard guard(EngineLock::kSharedScriptMemory);
  std::uint32_t kind = 0;
  SharedMemoryTable::Record* record = FindSharedBlock(kind, handle);
  if (record == nullptr) return kSharedNoSuchBlock;
  if (ReserveBuffer(*record, kind, new_size) != kResultOk) return kSharedOutOfMemory;
  return Guarded([&] { record->buffer.resize(new_size); });
}

ResultCode GetSharedBlockSize(std::uint32_t& size, std::uint32_t handle) {
  EngineLockGuard guard(EngineLock::kSharedScriptMemory);
  SharedMemoryTable::Record* record = FindOfKind(handle, kSharedDataKind);
  if (record == nullptr) return kSharedNoSuchBlock;
  size = static_cast<std::uint32_t>(record->buffer.size());
  return kResultOk;
}

ResultCode WriteSharedBlock(std::uint32_t handle, std::uint32_t offset,
                            std::span<const std::uint8_t> source) {
  EngineLockGuard guard(EngineLock::kSharedScriptMemory);
  std::uint32_t kind = 0;
  SharedMemoryTable::Record* record = FindSharedBlock(kind, handle);
  if (record == nullptr) return kSharedNoSuchBlock;
  if (offset >= record->buffer.size()) return kSharedBadOffset;
  // The offset is known to be below the size, so the subtraction cannot wrap as a sum of offset
  // and length could. In a block of 16 bytes at offset 12, 4 bytes fit and 5 are refused.
  if (source.size() > record->buffer.size() - offset) return kSharedSizeTooLarge;
  std::copy(source.begin(), source.end(), record->buffer.begin() + offset);
  return kResultOk;
}

ResultCode ReadSharedBlock(std::span<std::uint8_t> destination, std::uint32_t handle,
                           std::uint32_t offset) {
  EngineLockGuard guard(EngineLock::kSharedScriptMemory);
  std::uint32_t kind = 0;
  SharedMemoryTable::Record* record = FindSharedBlock(kind, handle);
  if (record == nullptr) return kSharedNoSuchBlock;
  if (offset >= record->buffer.size()) return kSharedBadOffset;
  if (destination.size() > record->buffer.size() - offset) return kSharedSizeTooLarge;
  std::copy_n(record->buffer.begin() + offset, destination.size(), destination.begin());
  return kResultOk;
}

ResultCode InsertIntoSharedBlock(std::uint32_t handle, std::int32_t position,
                                 std::span<const std::uint8_t> source) {
  EngineLockGuard guard(EngineLock::kSharedScriptMemory);
  std::uint32_t kind = 0;
  SharedMemoryTable::Record* record = FindSharedBlock(kind, handle);
  if (record == nullptr) return kSharedNoSuchBlock;
  const std::size_t size = record->buffer.size();
  const std::size_t at = position < 0 ? size : static_cast<std::size_t>(position);
  // Unlike reads and writes, an insert may start at the size itself, which appends; this also lets
  // an empty block be filled.
  if (at > size) return kSharedBadOffset;
  if (size + source.size() > kSharedBlockSizeLimit) return kSharedSizeTooLarge;
  if (ReserveBuffer(*record, kind, size + source.size()) != kResultOk) return kSharedOutOfMemory;
  return Guarded([&] {
    record->buffer.insert(record->buffer.begin() + static_cast<std::ptrdiff_t>(at), source.begin(),
                          source.end());
  });
}

ResultCode CreateSharedText(std::uint32_t& handle, const char* text) {
  const std::string_view contents = text != nullptr ? std::string_view(text) : std::string_view();
  std::vector<std::uint8_t> bytes(contents.begin(), contents.end());
  // The terminator makes even an empty text one byte long, as InsertTextLocked expects.
  bytes.push_back(0);
  EngineLockGuard guard(EngineLock::kSharedScriptMemory);
  return CreateBlockLocked(handle, kSharedTextKind, bytes);
}

ResultCode InsertIntoSharedText(std::uint32_t handle, std::int32_t position,
                                std::string_view format, CThread& thread) {
  EngineLockGuard guard(EngineLock::kSharedScriptMemory);
  SharedMemoryTable::Record* record = FindOfKind(handle, kSharedTextKind);
  if (record == nullptr) return kSharedNoSuchBlock;
  return InsertTextLocked(*record, position, format, thread);
}

ResultCode SetSharedText(std::uint32_t handle, const char* format, CThread& thread) {
  EngineLockGuard guard(EngineLock::kSharedScriptMemory);
  SharedMemoryTable::Record* record = FindOfKind(handle, kSharedTextKind);
  if (record == nullptr) return kSharedNoSuchBlock;
  // One NUL is the empty text. The assignment reuses existing capacity, so the buffer does not
  // move here, and the insert at position 0 lands just before that NUL.
  if (Guarded([&] { record->buffer.assign(1, 0); }) != kResultOk) return kSharedOutOfMemory;
  if (format == nullptr) return kResultOk;
  return InsertTextLocked(*record, 0, format, thread);
}

}  // namespace kve
