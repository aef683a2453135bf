/*
 * Packs the state that outlives single games into one block, encodes it as a container and
 * restores it from there. BuildBlock gathers the two areas, and through the hooks the window
 * position, strings and flags. Reading decodes the container, then the signature picks the layout:
 * ParseCurrentLayout checks a whole signed block before ApplyCurrentLayout changes any state,
 * while ApplyOldLayout checks and applies piece by piece. Both areas must exist at full size
 * before a write, and the hooks must be registered first, or the parts they serve are left out.
 */
#include "foundation/saves/system_save_file.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "foundation/containers/sdc_container.h"
#include "foundation/files/atomic_file_write.h"
#include "foundation/files/data_files.h"
#include "foundation/files/engine_folders.h"
#include "foundation/numeric/little_endian.h"
#include "foundation/saves/dc_flag.h"
#include "foundation/saves/save_data_area.h"
#include "foundation/saves/save_file_hooks.h"
#include "platform/files/file.h"

namespace kve {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::size_t kHeaderSize = 32;  // signature, total size, left, top, S1
// Fixed part of the older layout: left, top, the system part and 256 KiB of the system data.
constexpr std::size_t kOldSystemPartOffset = 8;
constexpr std::size_t kOldSystemDataOffset = 1032;
constexpr std::size_t kOldSystemDataSize = 0x40000;
// The end of the system data: 1032 + 262144 = 263176.
constexpr std::size_t kOldStringsOffset = 263176;
constexpr std::size_t kOldSlotSize = 32;
constexpr std::size_t kOldLargeSlotCount = 16384;
constexpr std::size_t kOldSmallSlotCount = 4096;
constexpr std::size_t kOldRecordSize = 32;
constexpr std::size_t kOldRecordCount = 2048;
constexpr std::size_t kOldRecordNameSize = 24;
// 263176 + 4096 * 32 bytes of strings + 2048 * 32 bytes of records = 459784; with 16384 string
// slots the same sum gives 853000.
constexpr std::size_t kOldMinimumSize = 459784;          // data base of the small variant
constexpr std::size_t kOldPositionMinimumSize = 853000;  // data base of the large variant
// Files the engine reads back are never larger than its data files may be.
constexpr std::uint64_t kMaxFileSize = 0x4000000;
// Every two payload bytes of a container give at most 17 decoded bytes.
constexpr std::size_t kMaxDecodeRatio = 9;

// Gives limit when there is no NUL within it, so callers can tell an unterminated text from a
// terminated one.
std::size_t TextLength(const std::uint8_t* text, std::size_t limit) {
  const void* end = std::memchr(text, 0, limit);
  return end ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - text) : limit;
}

// Copies what fits into the area and clears the rest of it.
void FillArea(std::span<std::uint8_t> area, Bytes source) {
  const std::size_t count = std::min(area.size(), source.size());
  std::copy_n(source.begin(), count, area.begin());
  // Clearing the tail keeps earlier state from surviving a shorter source: the older layout fills
  // 0x40000 bytes of the system data area, and the other 0xC0000 become zero.
  std::fill(area.begin() + count, area.end(), 0);
}

std::optional<std::vector<std::uint8_t>> DecodeContainer(Bytes container) {
  if (!IsSdcContainer(container) || container.size() < kSdcHeaderSize) return std::nullopt;
  const std::uint32_t size = SdcUncompressedSize(container);
  // The size comes from the file, so it is bounded before memory is set aside for it: a 100-byte
  // container may claim at most 908 bytes, since 909 / 9 is 101.
  if (size == 0 || size / kMaxDecodeRatio > container.size()) return std::nullopt;
  std::vector<std::uint8_t> block(size);
  if (ReadSdcContainer(block, container) != size) return std::nullopt;
  return block;
}

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path, bool& missing) {
  missing = false;
  auto file = platform::File::Open(path, platform::OpenMode::kRead);
  if (!file) {
    // Only a file that does not exist counts as missing; any other failure to open it is reported
    // by ReadSystemSaveFile as damage.
    missing = file.error().kind == platform::FileErrorKind::kNotFound;
    return std::nullopt;
  }
  auto size = file->Size();
  // Checked before the buffer is allocated, so an oversized file costs no memory.
  if (!size || *size > kMaxFileSize) return std::nullopt;
  std::vector<std::uint8_t> data(static_cast<std::size_t>(*size));
  auto read = file->ReadAt(0, data.data(), data.size());
  if (!read || *read != data.size()) return std::nullopt;
  return data;
}

bool HasSignature(Bytes block) {
  return block.size() >= sizeof(kSystemSaveSignature) &&
         std::memcmp(block.data(), kSystemSaveSignature, sizeof(kSystemSaveSignature)) == 0;
}

// The parts of a block in the current layout, every one checked to lie within the block.
struct CurrentLayout {
  WindowPosition position;
  // These spans point into the decoded block, which must outlive the layout.
  Bytes system_part;
  Bytes system_data;
  std::uint32_t string_count = 0;
  Bytes packed_strings;
  // Everything after the last string, up to the end of the block.
  Bytes flags;
};

std::optional<CurrentLayout> ParseCurrentLayout(Bytes block) {
  if (!HasSignature(block) || block.size() < kHeaderSize) return std::nullopt;
  // The stored total must equal the decoded size exactly, so a block with bytes cut off or added
  // is refused.
  if (ReadU32Le(block.data() + 16) != block.size()) return std::nullopt;
  CurrentLayout layout;
  layout.position.x = static_cast<std::int32_t>(ReadU32Le(block.data() + 20));
  layout.position.y = static_cast<std::int32_t>(ReadU32Le(block.data() + 24));

  std::size_t at = kHeaderSize;
  const std::uint32_t s1 = ReadU32Le(block.data() + 28);
  // The extra 4 bytes cover the length field that follows the part, so the next read stays inside
  // the block. The first test also keeps S1 within its destination.
  if (s1 > kSaveDataSystemPartSize || block.size() - at < std::size_t{s1} + 4) return std::nullopt;
  layout.system_part = block.subspan(at, s1);
  at += s1;
  const std::uint32_t s2 = ReadU32Le(block.data() + at);
  at += 4;
  // As for S1, with room for the string count.
  if (s2 > kSystemDataAreaSize || block.size() - at < std::size_t{s2} + 4) return std::nullopt;
  layout.system_data = block.subspan(at, s2);
  at += s2;
  layout.string_count = ReadU32Le(block.data() + at);
  at += 4;

  const std::size_t strings_at = at;
  for (std::uint32_t i = 0; i < layout.string_count; ++i) {
    const std::size_t length = TextLength(block.data() + at, block.size() - at);
    // No NUL before the end of the block means an unfinished string. Each string takes at least
    // one byte, so an inflated count runs into this test instead of looping on.
    if (length == block.size() - at) return std::nullopt;
    at += length + 1;
  }
  layout.packed_strings = block.subspan(strings_at, at - strings_at);
  layout.flags = block.subspan(at);
  // A trial restore into a scratch store: flag data that cannot be restored are found here, before
  // the real store is cleared.
  DCFlag check;
  if (check.RestoreReplace(layout.flags) != kResultOk) return std::nullopt;
  return layout;
}

WindowPosition PlaceOnScreen(WindowPosition stored) {
  const SaveFileHooks& hooks = GetSaveFileHooks();
  // Without the monitor hook the stored position is not used, and the centred one takes its place;
  // without the centring hook too, the result is (0, 0).
  if (hooks.is_position_on_monitor && hooks.is_position_on_monitor(stored.x, stored.y)) {
    return stored;
  }
  WindowPosition centred;
  if (hooks.compute_centered_window_pos) hooks.compute_centered_window_pos(centred.x, centred.y);
  return centred;
}

void ReplaceSystemStrings(std::uint32_t count, Bytes packed) {
  const SaveFileHooks& hooks = GetSaveFileHooks();
  // Cleared even when count is 0, so a save without strings leaves the table empty instead of
  // keeping the old texts.
  if (hooks.clear_system_strings) hooks.clear_system_strings();
  if (count > 0 && hooks.load_system_string_list) hooks.load_system_string_list(count, packed);
}

DCFlag* FlagStore() {
  const SaveFileHooks& hooks = GetSaveFileHooks();
  return hooks.flag_store ? hooks.flag_store() : nullptr;
}

ResultCode ApplyCurrentLayout(const CurrentLayout& layout, WindowPosition* position) {
  if (position) *position = PlaceOnScreen(layout.position);
  const std::span<std::uint8_t> save_data = GetSaveDataArea();
  // FillArea would not do here: it would also clear the bytes past the system part, which hold the
  // state of the running game.
  std::copy_n(layout.system_part.begin(), std::min(layout.system_part.size(), save_data.size()),
              save_data.begin());
  FillArea(GetSystemDataArea(), layout.system_data);
  ReplaceSystemStrings(layout.string_count, layout.packed_strings);
  if (DCFlag* flags = FlagStore()) {
    flags->Clear();
    // The result is not checked because ParseCurrentLayout has already restored the same bytes
    // once.
    flags->RestoreReplace(layout.flags);
  }
  return kResultOk;
}

bool IsSmallOldVariant(Bytes block) {
  // Looks where the small variant keeps its first flag record, at 263176 + 4096 * 32 = 394248; in
  // the large variant string slot 4096 lies there. It is taken for a record when it has a name of
  // 1 to 23 bytes, a nonzero bit count and data offset 0. The block must hold at least
  // kOldMinimumSize bytes for these reads.
  const std::uint8_t* record = block.data() + kOldStringsOffset + kOldSmallSlotCount * kOldSlotSize;
  const std::size_t name_length = TextLength(record, kOldRecordNameSize);
  return name_length > 0 && name_length < kOldRecordNameSize &&
         ReadU32Le(record + kOldRecordNameSize) > 0 &&
         ReadU32Le(record + kOldRecordNameSize + 4) == 0;
}

// Applies what lies within the block; damaged when anything was skipped or the size does not
// add up.
ResultCode ApplyOldLayout(Bytes block, WindowPosition* position) {
  // The slot count shifts all that follows: records start at 394248 or 787464, and the flag data
  // right after them at 459784 or 853000.
  const std::size_t slot_count = IsSmallOldVariant(block) ? kOldSmallSlotCount : kOldLargeSlotCount;
  const std::size_t records_at = kOldStringsOffset + slot_count * kOldSlotSize;
  const std::size_t data_base = records_at + kOldRecordCount * kOldRecordSize;
  bool complete = true;

  if (position) {
    *position = PlaceOnScreen({static_cast<std::int32_t>(ReadU32Le(block.data())),
                               static_cast<std::int32_t>(ReadU32Le(block.data() + 4))});
  }
  const std::span<std::uint8_t> save_data = GetSaveDataArea();
  std::copy_n(block.begin() + kOldSystemPartOffset,
              std::min(kSaveDataSystemPartSize, save_data.size()), save_data.begin());
  FillArea(GetSystemDataArea(), block.subspan(kOldSystemDataOffset, kOldSystemDataSize));

  std::vector<std::uint8_t> packed;
  std::uint32_t count = 0;
  for (std::size_t slot = 0; slot < slot_count; ++slot) {
    const std::size_t at = kOldStringsOffset + slot * kOldSlotSize;
    // A block taken for the large variant may be as short as 459784 bytes, so its slots can run
    // past the end. Later slots lie further on still, hence the break.
    if (at + kOldSlotSize > block.size()) {
      complete = false;
      break;
    }
    const std::size_t length = TextLength(block.data() + at, kOldSlotSize);
    // Empty slots are dropped, so later strings move up: slots "A", "" and "B" become two strings.
    // A slot filled to all 32 bytes without a NUL is kept whole and gets one here.
    if (length == 0) continue;
    packed.insert(packed.end(), block.begin() + at, block.begin() + at + length);
    packed.push_back(0);
    ++count;
  }
  ReplaceSystemStrings(count, packed);

  DCFlag* flags = FlagStore();
  if (flags) flags->Clear();
  // Adds up what the block should measure if the arrays lie back to back. One record of 10 bits in
  // the small variant needs 2 bytes, so the block should be 459786 bytes long.
  std::uint64_t expected_size = data_base;
  for (std::size_t record = 0; record < kOldRecordCount; ++record) {
    const std::size_t at = records_at + record * kOldRecordSize;
    if (at + kOldRecordSize > block.size()) {
      complete = false;
      break;
    }
    const std::uint8_t* fields = block.data() + at;
    const std::uint32_t bit_count = ReadU32Le(fields + kOldRecordNameSize);
    if (bit_count == 0) continue;
    // Rounds up to whole bytes, so 9 bits take 2. The 64-bit sum cannot wrap for a bit count near
    // the 32-bit limit.
    const std::uint64_t byte_count = (std::uint64_t{bit_count} + 7) / 8;
    const std::uint64_t from = data_base + ReadU32Le(fields + kOldRecordNameSize + 4);
    if (from + byte_count > block.size()) {
      complete = false;
      // Unlike a missing record, this does not end the loop, because a later record may point to
      // data inside the block.
      continue;
    }
    // A 24-byte name need not end in a NUL, so the length is limited to the field.
    const std::string_view name(reinterpret_cast<const char*>(fields),
                                TextLength(fields, kOldRecordNameSize));
    if (flags) flags->Store(name, bit_count, block.subspan(from, byte_count));
    expected_size += byte_count;
  }
  // The state has been applied by now even when this reports damage, for instance because of
  // surplus bytes at the end.
  return complete && expected_size == block.size() ? kResultOk : kSystemSaveDamaged;
}

std::vector<std::uint8_t> BuildBlock() {
  const SaveFileHooks& hooks = GetSaveFileHooks();
  std::vector<std::uint8_t> strings;
  std::uint32_t string_count = 0;
  if (hooks.system_strings) {
    for (const std::string& text : hooks.system_strings()) {
      strings.insert(strings.end(), text.begin(), text.end());
      strings.push_back(0);
      ++string_count;
    }
  }
  const DCFlag* store = FlagStore();
  // Without a store an empty one is serialised, so the block still has its flag section.
  const std::vector<std::uint8_t> flags = store ? store->Serialise() : DCFlag().Serialise();

  // The fixed parts come to 1049640 bytes; the strings and flags add their own size. The writes
  // below must fill the parts in this same order, which ParseCurrentLayout relies on.
  const std::size_t size = kHeaderSize + kSaveDataSystemPartSize + 4 + kSystemDataAreaSize + 4 +
                           strings.size() + flags.size();
  std::vector<std::uint8_t> block(size, 0);
  std::uint8_t* out = block.data();
  std::memcpy(out, kSystemSaveSignature, sizeof(kSystemSaveSignature));
  WriteU32Le(out + 16, static_cast<std::uint32_t>(size));
  std::int32_t left = 0;
  std::int32_t top = 0;
  if (hooks.main_window_position) hooks.main_window_position(left, top);
  WriteU32Le(out + 20, static_cast<std::uint32_t>(left));
  WriteU32Le(out + 24, static_cast<std::uint32_t>(top));
  WriteU32Le(out + 28, kSaveDataSystemPartSize);
  std::size_t at = kHeaderSize;
  const std::span<const std::uint8_t> save_data = GetSaveDataArea();
  // Copies the full 1024 bytes without a size test; WriteSystemSaveFile has made sure that the
  // area is large enough.
  std::copy_n(save_data.begin(), kSaveDataSystemPartSize, out + at);
  at += kSaveDataSystemPartSize;
  WriteU32Le(out + at, kSystemDataAreaSize);
  at += 4;
  const std::span<const std::uint8_t> system_data = GetSystemDataArea();
  std::copy_n(system_data.begin(), kSystemDataAreaSize, out + at);
  at += kSystemDataAreaSize;
  WriteU32Le(out + at, string_count);
  at += 4;
  std::copy(strings.begin(), strings.end(), out + at);
  at += strings.size();
  std::copy(flags.begin(), flags.end(), out + at);
  return block;
}

}  // namespace

bool WriteSystemSaveFile() {
  // BuildBlock copies fixed amounts from both areas, so it must not run before they are allocated
  // or after they are freed.
  if (GetSaveDataArea().size() < kSaveDataSystemPartSize ||
      GetSystemDataArea().size() != kSystemDataAreaSize) {
    return false;
  }
  const std::string path = SaveFolderPath(kSystemSaveFileName);
  if (path.empty()) return false;
  const std::vector<std::uint8_t> block = BuildBlock();
  std::vector<std::uint8_t> container(SdcContainerBound(block.size()));
  const std::size_t size = WriteSdcContainer(container, block);
  if (size == 0) {
    // Keep what could not be encoded for the report, and leave the old save alone.
    (void)ReplaceFileContents(SaveFolderPath("KVEError.txt"), block);
    const SaveFileHooks& hooks = GetSaveFileHooks();
    if (hooks.show_error_box) hooks.show_error_box("SDCエンコーディングに失敗しました");
    return false;
  }
  // The container buffer was sized for the worst case, so only the bytes really used are written.
  return ReplaceFileContents(path, std::span(container).first(size));
}

ResultCode ReadSystemSaveFile(WindowPosition* position) {
  const std::string path = SaveFolderPath(kSystemSaveFileName);
  if (path.empty()) return kSystemSaveMissing;
  bool missing = false;
  const auto file = ReadWholeFile(path, missing);
  if (!file) return missing ? kSystemSaveMissing : kSystemSaveDamaged;
  const auto block = DecodeContainer(*file);
  if (!block) return kSystemSaveDamaged;
  // A signed block that fails to parse is damaged; it is never tried as the older layout, whose
  // fields would be read from the wrong places.
  if (HasSignature(*block)) {
    const auto layout = ParseCurrentLayout(*block);
    return layout ? ApplyCurrentLayout(*layout, position) : kSystemSaveDamaged;
  }
  if (block->size() < kOldMinimumSize) return kSystemSaveDamaged;
  return ApplyOldLayout(*block, position);
}

// Changes no state and leaves position as it was when it gives false. Only the header of the block
// is checked, so a position can be had from a file that ReadSystemSaveFile would refuse.
bool ReadSavedWindowPosition(WindowPosition& position) {
  DataHolder holder;
  const std::uint32_t size = LoadDataFile(&holder, nullptr, kSystemSaveFileName, false);
  if (size == 0 || holder.buffer == nullptr) return false;
  const auto block = DecodeContainer(Bytes(holder.buffer, size));
  if (!block) return false;
  WindowPosition stored;
  if (HasSignature(*block)) {
    if (block->size() < kHeaderSize || ReadU32Le(block->data() + 16) != block->size()) return false;
    stored = {static_cast<std::int32_t>(ReadU32Le(block->data() + 20)),
              static_cast<std::int32_t>(ReadU32Le(block->data() + 24))};
  } else if (block->size() >= kOldPositionMinimumSize) {
    stored = {static_cast<std::int32_t>(ReadU32Le(block->data())),
              static_cast<std::int32_t>(ReadU32Le(block->data() + 4))};
  } else {
    return false;
  }
  const SaveFileHooks& hooks = GetSaveFileHooks();
  // Without the monitor hook this gives false, whereas PlaceOnScreen falls back to a centred
  // position.
  if (!hooks.is_position_on_monitor || !hooks.is_position_on_monitor(stored.x, stored.y)) {
    return false;
  }
  position = stored;
  return true;
}

// Parses the whole image before writing any output, so a damaged one leaves the blocks, sizes,
// strings and flags alone. The window position in the image is not used.
ResultCode ReadSystemSaveImage(std::uint8_t* system_block, std::uint32_t* system_block_size,
                               std::uint8_t* data_block, std::uint32_t* data_block_size,
                               std::span<const std::uint8_t> container) {
  const auto block = DecodeContainer(container);
  if (!block) return kSystemSaveDamaged;
  const auto layout = ParseCurrentLayout(*block);
  if (!layout) return kSystemSaveDamaged;
  if (system_block) {
    FillArea(std::span(system_block, kSaveDataSystemPartSize), layout->system_part);
  }
  // Reports the full size of the block, not the possibly smaller size stored in the image, since
  // FillArea has cleared the remainder.
  if (system_block_size) *system_block_size = kSaveDataSystemPartSize;
  if (data_block) FillArea(std::span(data_block, kSystemDataAreaSize), layout->system_data);
  if (data_block_size) *data_block_size = kSystemDataAreaSize;
  const SaveFileHooks& hooks = GetSaveFileHooks();
  // The table is not cleared first, unlike in ReplaceSystemStrings, so the strings it already has
  // stay.
  if (layout->string_count > 0 && hooks.load_system_string_list) {
    hooks.load_system_string_list(layout->string_count, layout->packed_strings);
  }
  if (DCFlag* flags = FlagStore()) flags->RestoreMerge(layout->flags);
  return kResultOk;
}

}  // namespace kve
