/*
 * Turns script pointers into bounded host memory and manages the global blocks behind tags 4 to
 * 15. FindScriptMemory does the lookup; TranslatePointer adds the fatal error for bad pointers,
 * and AccessScriptMemory adds the size check. Global blocks live in one slot table per size class,
 * and a pointer is just tag, slot and offset packed together, so no search is needed. The engine
 * lock covers the tables but not the use of the returned memory, which is why
 * HoldScriptMemoryRelease can delay freeing.
 */
#include "interpreter/memory/script_memory.h"

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include "foundation/saves/save_data_area.h"
#include "interpreter/memory/shared_memory_blocks.h"
#include "interpreter/services/script_locks.h"
#include "interpreter/vm/fatal_error.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {
namespace {

struct SizeClass {
  std::uint32_t largest;
  std::uint32_t slots;
  std::uint32_t first_tag;
  std::uint32_t offset_bits;
  // Derived from the address space the slots cover: 16 slots of 26 bits span 2^30 bytes, which is
  // 4 tags, so a class starting at tag 8 ends at 11.
  std::uint32_t last_tag() const { return first_tag + ((slots << offset_bits) >> 28) - 1; }
  std::uint32_t offset_mask() const { return (1u << offset_bits) - 1; }
};

// Rows must stay in ascending size, since allocation takes the first that fits, and their tags
// must cover 4 to 15 without a gap, since lookups use the result of ClassOfTag unchecked. Each
// largest size equals 1 << offset_bits, so a block cannot reach into the next slot.
constexpr std::array<SizeClass, 6> kClasses{{
    {4096, 65536, 4, 12},
    {65536, 4096, 5, 16},
    {1048576, 256, 6, 20},
    {16777216, 16, 7, 24},
    {67108864, 16, 8, 26},
    {268435456, 4, 12, 28},
}};

// Blocks come from calloc so that large ones are zero without touching every page up front.
struct FreeDeleter {
  void operator()(std::uint8_t* p) const { std::free(p); }
};

// A slot is taken when data is set; size cannot tell, because a block of 0 bytes is allowed.
struct GlobalBlock {
  std::unique_ptr<std::uint8_t, FreeDeleter> data;
  std::uint32_t size = 0;
};

struct GlobalMemory {
  std::array<std::vector<GlobalBlock>, kClasses.size()> tables;
  bool initialised = false;
  // While a parallel run may be inside them, freed blocks wait here for the run's end.
  bool release_held = false;
  std::vector<GlobalBlock> retired;
};

GlobalMemory& Globals() {
  static GlobalMemory memory;
  return memory;
}

// Frees the block now, or at the end of the hold. Caller holds the global-memory lock.
void ReleaseBlock(GlobalBlock& block) {
  GlobalMemory& memory = Globals();
  // Only the host memory is kept back. The slot is emptied either way, so its pointer stops
  // working at once and a new block may take it. Empty slots are skipped because
  // FreeAllGlobalMemory passes every slot.
  if (memory.release_held && block.data) memory.retired.push_back(std::move(block));
  block.data.reset();
  block.size = 0;
}

const SizeClass* ClassOfTag(std::uint32_t tag, std::size_t& index) {
  for (index = 0; index < kClasses.size(); ++index) {
    if (tag >= kClasses[index].first_tag && tag <= kClasses[index].last_tag()) {
      return &kClasses[index];
    }
  }
  return nullptr;
}

// Tag and offset bits join into one index. With 26 offset bits and first tag 8, pointer 0x94000000
// gives (1 << 2) | 1 = slot 5; PointerOfSlot turns 5 back into 0x94000000.
std::uint32_t SlotOfPointer(const SizeClass& size_class, std::uint32_t pointer) {
  const std::uint32_t tag = pointer >> 28;
  const std::uint32_t offset = pointer & 0x0FFFFFFF;
  return ((tag - size_class.first_tag) << (28 - size_class.offset_bits)) |
         (offset >> size_class.offset_bits);
}

std::uint32_t PointerOfSlot(const SizeClass& size_class, std::uint32_t slot) {
  const std::uint32_t slot_bits = 28 - size_class.offset_bits;
  return (((slot >> slot_bits) + size_class.first_tag) << 28) |
         ((slot & ((1u << slot_bits) - 1)) << size_class.offset_bits);
}

// The caller holds the global-memory lock.
void EnsureTables() {
  GlobalMemory& memory = Globals();
  if (memory.initialised) return;
  for (std::size_t i = 0; i < kClasses.size(); ++i) {
    // Matters when InitGlobalMemory has reset the flag: resize alone would leave the old blocks in
    // their slots.
    memory.tables[i].clear();
    memory.tables[i].resize(kClasses[i].slots);
  }
  memory.initialised = true;
}

// The memory of [base + offset, base + size); empty when the offset is not inside.
std::span<std::uint8_t> Inside(std::uint8_t* base, std::uint64_t size, std::uint32_t offset) {
  // An offset equal to the size is already outside, so a block of 0 bytes has a valid pointer to
  // free but no memory to reach.
  if (base == nullptr || offset >= size) return {};
  return {base + offset, static_cast<std::size_t>(size - offset)};
}

}  // namespace

void ReportInvalidPointer(std::uint32_t pointer, CThread& thread) {
  ReportFatalScriptErrorF(thread, "無効なポインタ [ $%.8X ] にアクセスしようとしました", pointer);
}

std::span<std::uint8_t> FindScriptMemory(std::uint32_t pointer, CThread& thread) {
  if (pointer == 0) return {};
  const std::uint32_t tag = pointer >> 28;
  const std::uint32_t offset = pointer & 0x0FFFFFFF;
  switch (tag) {
    case 0: {
      if (offset >= kSharedHandleBase) return TranslateSharedHandle(pointer);
      const std::span<std::uint8_t> area = GetSaveDataArea();
      return Inside(area.data(), area.size(), offset);
    }
    case 1:  // the memory is handed out for writing too
      // What the caller does with the memory is not known here, so even a lookup meant for reading
      // counts as a possible code change.
      thread.GetCodeWriteGeneration().Bump();
      return Inside(thread.GetCodeBase(), thread.GetCodeAreaEnd(), offset);
    case 2:
      return Inside(thread.GetStackBase(), thread.GetStackAreaEnd(), offset);
    case 3:
      return Inside(thread.LocalToHost(0), thread.GetLocalHeapSize(), offset);
    default:
      break;
  }
  std::size_t class_index = 0;
  // Only tags 4 to 15 get this far, and the classes cover all of them, so the result is not null.
  const SizeClass* size_class = ClassOfTag(tag, class_index);
  std::uint8_t* base = nullptr;
  std::uint32_t size = 0;
  {
    EngineLockGuard guard(EngineLock::kGlobalScriptMemory);
    EnsureTables();
    const GlobalBlock& block = Globals().tables[class_index][SlotOfPointer(*size_class, pointer)];
    base = block.data.get();
    size = block.size;
  }
  // Bounded by the block's own size, not its slot's: in a 100-byte block at 0x40001000, pointer
  // 0x4000100A gives 90 bytes.
  return Inside(base, size, pointer & size_class->offset_mask());
}

std::span<std::uint8_t> TranslatePointer(std::uint32_t pointer, CThread& thread) {
  const std::span<std::uint8_t> memory = FindScriptMemory(pointer, thread);
  // The null pointer passes as empty memory, so callers that accept it must test for that
  // themselves.
  if (memory.empty() && pointer != 0) ReportInvalidPointer(pointer, thread);
  return memory;
}

std::uint8_t* AccessScriptMemory(std::uint32_t pointer, std::uint64_t size, CThread& thread) {
  const std::span<std::uint8_t> memory = TranslatePointer(pointer, thread);
  if (size > memory.size()) ReportInvalidPointer(pointer, thread);
  return memory.data();
}

std::span<std::uint8_t> PopPointer(CThread& thread) {
  return TranslatePointer(thread.Pop(), thread);
}

void TranslatePointerArray(std::span<std::span<std::uint8_t>> out, CThread& thread,
                           std::span<const std::uint32_t> pointers) {
  for (std::size_t i = 0; i < out.size() && i < pointers.size(); ++i) {
    out[i] = TranslatePointer(pointers[i], thread);
  }
}

void InitGlobalMemory() {
  EngineLockGuard guard(EngineLock::kGlobalScriptMemory);
  Globals().initialised = false;
  EnsureTables();
}

std::uint32_t AllocGlobalMemory(std::uint32_t size) {
  EngineLockGuard guard(EngineLock::kGlobalScriptMemory);
  EnsureTables();
  for (std::size_t i = 0; i < kClasses.size(); ++i) {
    // A full class falls through to the next larger one. A size of 5000 skips the 4096 class and
    // starts at 65536; a size above the last class gets 0.
    if (size > kClasses[i].largest) continue;
    std::vector<GlobalBlock>& table = Globals().tables[i];
    for (std::uint32_t slot = 0; slot < table.size(); ++slot) {
      if (table[slot].data) continue;
      // A request for 0 bytes still takes one host byte, because a null data pointer would mark
      // the slot as free.
      table[slot].data.reset(static_cast<std::uint8_t*>(std::calloc(size == 0 ? 1 : size, 1)));
      if (!table[slot].data) return 0;
      table[slot].size = size;
      return PointerOfSlot(kClasses[i], slot);
    }
  }
  return 0;
}

bool FreeGlobalMemory(std::uint32_t pointer) {
  const std::uint32_t tag = pointer >> 28;
  // Must come before ClassOfTag, which has no class for tags 0 to 3 and would return null.
  if (tag < 4) return false;
  EngineLockGuard guard(EngineLock::kGlobalScriptMemory);
  EnsureTables();
  std::size_t class_index = 0;
  const SizeClass* size_class = ClassOfTag(tag, class_index);
  // Only a block's start address may free it; a pointer into its middle is refused.
  if ((pointer & size_class->offset_mask()) != 0) return false;
  GlobalBlock& block = Globals().tables[class_index][SlotOfPointer(*size_class, pointer)];
  if (!block.data) return false;
  ReleaseBlock(block);
  return true;
}

// The tables keep their slots and stay initialised, so allocation can go on straight afterwards.
void FreeAllGlobalMemory() {
  EngineLockGuard guard(EngineLock::kGlobalScriptMemory);
  if (!Globals().initialised) return;
  for (std::vector<GlobalBlock>& table : Globals().tables) {
    for (GlobalBlock& block : table) ReleaseBlock(block);
  }
}

void HoldScriptMemoryRelease(bool hold) {
  {
    EngineLockGuard guard(EngineLock::kGlobalScriptMemory);
    GlobalMemory& memory = Globals();
    memory.release_held = hold;
    // Swapping with an empty vector frees the retired blocks and the list's own storage.
    if (!hold) std::vector<GlobalBlock>().swap(memory.retired);
  }
  HoldSharedBlockRelease(hold);
}

}  // namespace kve
