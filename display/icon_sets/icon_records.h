// The native icon-set records that the icon-set code works on: copies of the script's records
// with 8-byte pointers resolved, in the layouts the icon-set code reads them at. The plain form
// (kind 0) is also the internal form of every kind; the extended form is what kinds 1 and 2 are
// set up from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kve {

inline constexpr std::uint32_t kMaxIconGroups = 256;
inline constexpr std::uint32_t kMaxIconUnits = 1024;
inline constexpr std::uint32_t kNoIconBitmap = 0xFFFFFFFF;
inline constexpr std::uint32_t kIconNeverHit = 0xFFFFFFFE;

struct IconMarker {
  std::int32_t x;
  std::int32_t y;
  std::uint32_t bitmap;
};

// 72 bytes.
struct IconUnitRecord {
  std::uint32_t present;
  std::int32_t x;
  std::int32_t y;
  std::uint32_t normal;
  std::uint32_t selected;
  std::uint32_t hover;
  std::uint32_t hit_mask;
  IconMarker markers[2];
  std::uint32_t unused1[3];
  std::uint32_t key;  // bits 0-30 the virtual button, bit 31 repeat while held
  std::uint32_t unused2;
};

// 64 bytes.
struct IconGroupRecord {
  std::uint32_t counts;  // units in the low 16 bits, columns in the high 16 bits
  std::uint32_t unused1;
  const IconUnitRecord* units;
  std::int32_t selected;
  std::uint32_t focusable;
  std::uint32_t hover_select;
  std::uint32_t repeat;
  std::int32_t exclusive_set;
  IconMarker markers[2];
  std::uint32_t unused2;
};

// The extended unit record is the script's 196 bytes, 49 words.
struct IconUnitRecordEx {
  std::array<std::uint32_t, 49> words;
};

// 72 bytes.
struct IconGroupRecordEx {
  std::uint32_t unit_count;
  std::uint32_t columns;
  const IconUnitRecordEx* units;
  std::int32_t selected;
  std::uint32_t unused1;
  std::uint32_t focusable;
  std::uint32_t hover_select;
  std::uint32_t repeat;
  std::int32_t exclusive_set;
  IconMarker markers[2];
  std::uint32_t flags;
  std::uint32_t unused2;
};

// 48 bytes; Group is IconGroupRecord or IconGroupRecordEx.
template <typename Group>
struct IconSetupRecordOf {
  std::uint32_t group_count;
  std::uint32_t unused1;
  const Group* groups;
  std::int32_t initial_group;
  std::uint32_t keyboard_mode;
  std::uint32_t click_mode;
  std::uint32_t disabled_input;
  std::uint32_t focus_mode;
  std::uint32_t auto_select;
  std::uint32_t input_disabled;  // kinds 1 and 2
  std::uint32_t unused2;
};
using IconSetupRecord = IconSetupRecordOf<IconGroupRecord>;
using IconSetupRecordEx = IconSetupRecordOf<IconGroupRecordEx>;

static_assert(sizeof(IconUnitRecord) == 72 && offsetof(IconUnitRecord, key) == 64);
static_assert(sizeof(IconGroupRecord) == 64 && offsetof(IconGroupRecord, markers) == 36);
static_assert(sizeof(IconUnitRecordEx) == 196);
static_assert(sizeof(IconGroupRecordEx) == 72 && offsetof(IconGroupRecordEx, flags) == 64);
static_assert(sizeof(IconSetupRecord) == 48 && offsetof(IconSetupRecord, initial_group) == 16);

// A translated set-up record with the copies its pointers point into; it owns them, so it moves
// but is not copied.
template <typename Group, typename Unit>
struct NativeIconSetupOf {
  IconSetupRecordOf<Group> setup{};
  std::vector<Group> groups;
  std::vector<std::vector<Unit>> units;

  NativeIconSetupOf() = default;
  NativeIconSetupOf(NativeIconSetupOf&&) = default;
  NativeIconSetupOf& operator=(NativeIconSetupOf&&) = default;
  NativeIconSetupOf(const NativeIconSetupOf&) = delete;
  NativeIconSetupOf& operator=(const NativeIconSetupOf&) = delete;
};
using NativeIconSetup = NativeIconSetupOf<IconGroupRecord, IconUnitRecord>;
using NativeIconSetupEx = NativeIconSetupOf<IconGroupRecordEx, IconUnitRecordEx>;

}  // namespace kve
