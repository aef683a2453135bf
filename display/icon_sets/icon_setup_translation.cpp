/*
 * Turns an icon set-up that a script laid out in its own memory, with 32-bit pointers from set to
 * groups to units, into native records that own copies of it all. The plain and the extended form
 * share one template, Translate, which a Layout tells the sizes and offsets and which picks the
 * matching CopyGroup and CopyUnit by record type. The native records point into arrays held beside
 * them, so they are valid as long as the result object lives. The text dump runs the extended
 * translation first and prints from its native copy.
 */
#include "display/icon_sets/icon_setup_translation.h"

#include <cstdio>
#include <cstring>

#include "interpreter/memory/script_memory.h"

namespace kve {
namespace {

// Where the script's words go in the native records.
struct Layout {
  std::uint32_t setup_bytes;    // the script's set-up record
  std::uint32_t setup_values;   // words copied from word 2 to native offset 16
  std::uint32_t group_bytes;    // the script's group record
  std::uint32_t group_pointer;  // the word that points to the units
  std::uint32_t unit_bytes;     // the script's unit record
};
// The sizes must agree with the copy functions: a plain group of 52 bytes is 13 words, the counts,
// the pointer and 11 values, and an extended one of 64 bytes is 16 words, two leading words, the
// pointer and 13 values.
constexpr Layout kPlain = {kScriptIconSetupBytes, 6, 52, 1, 60};
constexpr Layout kExtended = {kScriptIconSetupExBytes, 8, 64, 2, 196};

std::uint32_t Word(const std::uint8_t* record, std::size_t index) {
  // Copied bytewise because a script record need not be aligned for a 32-bit read.
  std::uint32_t value = 0;
  std::memcpy(&value, record + 4 * index, 4);
  return value;
}

// The memory of a record array behind a script pointer; the invalid-pointer message when it does
// not hold count records.
const std::uint8_t* RecordArray(std::uint32_t pointer, std::uint64_t bytes, CThread& thread) {
  const std::span<std::uint8_t> memory = TranslatePointer(pointer, thread);
  if (bytes > memory.size()) ReportInvalidPointer(pointer, thread);
  return memory.data();
}

void CopyGroup(IconGroupRecord& group, const std::uint8_t* source) {
  // Word 1, the script's pointer, is skipped; Translate fills in the native one afterwards.
  std::memcpy(&group.counts, source, 4);
  std::memcpy(reinterpret_cast<std::uint8_t*>(&group) + 16, source + 8, 11 * 4);
}

void CopyGroup(IconGroupRecordEx& group, const std::uint8_t* source) {
  // Eight bytes, so the word after unit_count is filled too. The script's pointer in word 2 is
  // skipped.
  std::memcpy(&group.unit_count, source, 8);
  std::memcpy(reinterpret_cast<std::uint8_t*>(&group) + 16, source + 12, 13 * 4);
}

void CopyUnit(IconUnitRecord& unit, const std::uint8_t* source) {
  // Word 13 of the script's record is not taken over; the key comes from word 14, the last of its
  // 15 words.
  std::memcpy(&unit, source, 13 * 4);
  std::memcpy(&unit.key, source + 14 * 4, 4);
}

void CopyUnit(IconUnitRecordEx& unit, const std::uint8_t* source) {
  // The length comes from the native array, which must not exceed the 196 bytes of a script unit,
  // or the last unit would be read past its end.
  std::memcpy(unit.words.data(), source, sizeof unit.words);
}

template <typename Group, typename Unit>
std::uint32_t Translate(NativeIconSetupOf<Group, Unit>& out, std::span<const std::uint8_t> record,
                        const Layout& layout, CThread& thread) {
  if (record.data() == nullptr || record.size() < layout.setup_bytes)
    return kIconSetupRecordInvalid;
  // Built in a local and moved out at the end, so a refused record leaves out unchanged.
  NativeIconSetupOf<Group, Unit> native;
  const std::uint32_t count = Word(record.data(), 0);
  const std::uint32_t groups_pointer = Word(record.data(), 1);
  if (count < 1 || count > kMaxIconGroups || groups_pointer == 0) return kIconSetupRecordInvalid;
  const std::uint8_t* groups =
      RecordArray(groups_pointer, std::uint64_t{count} * layout.group_bytes, thread);
  // Sized once before any address is taken, since a later resize could move the elements that the
  // native pointers refer to.
  native.groups.resize(count);
  native.units.resize(count);
  for (std::uint32_t g = 0; g < count; ++g) {
    const std::uint8_t* source = groups + std::size_t{g} * layout.group_bytes;
    // The unit count is the low half of the word: 0x00030008 means 8 units.
    const std::uint32_t units = Word(source, 0) & 0xFFFF;
    const std::uint32_t units_pointer = Word(source, layout.group_pointer);
    if (units < 1 || units > kMaxIconUnits || units_pointer == 0) return kIconGroupRecordInvalid;
    const std::uint8_t* unit_records =
        RecordArray(units_pointer, std::uint64_t{units} * layout.unit_bytes, thread);
    CopyGroup(native.groups[g], source);
    native.units[g].resize(units);
    for (std::uint32_t u = 0; u < units; ++u)
      CopyUnit(native.units[g][u], unit_records + std::size_t{u} * layout.unit_bytes);
    native.groups[g].units = native.units[g].data();
  }
  native.setup.group_count = count;
  // For the plain form these are words 2 to 7, script bytes 8 to 31, which land in native bytes 16
  // to 39.
  std::memcpy(reinterpret_cast<std::uint8_t*>(&native.setup) + 16, record.data() + 8,
              std::size_t{layout.setup_values} * 4);
  native.setup.groups = native.groups.data();
  // Moving hands over the arrays' storage, so the pointers set above stay good; a plain copy would
  // leave them pointing into the local.
  out = std::move(native);
  return 0;
}

const char* Flag(std::uint32_t value) { return value != 0 ? "TRUE " : "FALSE"; }

}  // namespace

std::uint32_t TranslateIconSetup(NativeIconSetup& out, std::span<const std::uint8_t> record,
                                 CThread& thread) {
  return Translate(out, record, kPlain, thread);
}

std::uint32_t TranslateIconSetupEx(NativeIconSetupEx& out, std::span<const std::uint8_t> record,
                                   CThread& thread) {
  return Translate(out, record, kExtended, thread);
}

std::string DumpIconSet(const IconSetupRecordEx& setup) {
  std::string text;
  char line[512];
  for (std::uint32_t g = 0; g < setup.group_count; ++g) {
    const IconGroupRecordEx& group = setup.groups[g];
    std::snprintf(line, sizeof line, "- Group [ %d ] -\n\n", static_cast<int>(g));
    text += line;
    for (std::uint32_t u = 0; u < (group.unit_count & 0xFFFF); ++u) {
      const auto& w = group.units[u].words;
      // Printed as signed, so a word of 0xFFFFFFFF shows as -1.
      const auto i = [&](std::size_t k) { return static_cast<int>(w[k]); };
      std::snprintf(line, sizeof line,
                    "\tUnit [ % 3d ] / Validity : %s / Visibility : %s / "
                    "Position( % 4d, % 4d ) / Origin( % 4d, % 4d ) / "
                    "Bitmaps : %d / ChangeInterval : %d / BaseBitmaps( %d, %d, %d, %d ) / "
                    "BitmapForVPD : %d\n",
                    static_cast<int>(u), Flag(w[0]), Flag(w[1]), i(2), i(3), i(4), i(5), i(6), i(7),
                    i(8), i(9), i(10), i(11), i(12));
      text += line;
    }
    text += '\n';
  }
  return text;
}

std::int32_t DescribeIconGroups(std::string& text, std::span<const std::uint8_t> record,
                                CThread& thread) {
  NativeIconSetupEx native;
  // Both refusal codes become -1, and text keeps its former content.
  if (TranslateIconSetupEx(native, record, thread) != 0) return -1;
  text = DumpIconSet(native.setup);
  return static_cast<std::int32_t>(native.setup.group_count);
}

}  // namespace kve
