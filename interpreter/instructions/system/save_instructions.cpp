// Save slots, the save-data area, the system save file with its persistent area, the system
// string list ($8070-$8085), and a system save image held in script memory ($8180).
#include <cstring>
#include <optional>
#include <string>

#include "foundation/saves/save_data_area.h"
#include "foundation/saves/save_slot.h"
#include "foundation/saves/system_save_file.h"
#include "interpreter/instructions/system/system_instructions.h"
#include "interpreter/instructions/system/system_operands.h"
#include "interpreter/memory/script_memory.h"
#include "interpreter/services/named_flags.h"
#include "interpreter/vm/fatal_error.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {
namespace {

// Links scripts to the save services: operands are popped from the thread's stack, checked where a
// bad value would overrun a fixed size, and handed on. Slot handlers pass a slot number through
// and leave judging it to the service. The persistent area is reached by offset and length, and
// both directions go through PersistentRange, so they obey the same bounds. Results read from
// files or images are copied to script memory only on success.
std::uint32_t PayloadSize(CThread& t) {
  const std::uint32_t n = t.Pop();
  if (n > kMaxSaveSlotPayloadShift) {
    ReportFatalScriptErrorF(t, "無効なサイズ番号 [ %d ] が指定されました",
                            static_cast<std::int32_t>(n));
  }
  t.Push(SetSaveSlotPayloadSize(n));
  return kHandlerNext;
}

std::uint32_t ClearSaveData(CThread&) {
  ClearSaveDataArea();
  return kHandlerNext;
}

std::uint32_t ScrambleSlots(CThread& t) {
  SetSaveSlotScramble(t.Pop());
  return kHandlerNext;
}

std::uint32_t WriteSlot(CThread& t) {
  const std::string title = PopString(t);
  const std::uint32_t slot = t.Pop();
  // The size counts bytes without the ending zero, so a title of exactly kSaveSlotTitleSize bytes
  // is already refused; the longest accepted one is a byte shorter, which is the number the
  // message gives.
  if (title.size() >= kSaveSlotTitleSize) {
    ReportFatalScriptErrorF(t,
                            "付加情報文字列が長すぎます\n\n文字列は%d文字以内である必要があります",
                            static_cast<int>(kSaveSlotTitleSize - 1));
  }
  WriteSaveSlot(slot, title.c_str());
  return kHandlerNext;
}

std::uint32_t LoadSlot(CThread& t) {
  t.Push(LoadSaveSlot(t.Pop()));
  return kHandlerNext;
}

std::uint32_t ReadSlotHeader(CThread& t) {
  const std::uint32_t slot = t.Pop();
  std::uint8_t* out = AccessScriptMemory(t.Pop(), kSaveSlotHeaderSize, t);
  // The header is read into a local buffer first, so a slot that cannot be read leaves the
  // script's memory unchanged and shows only in the pushed code.
  std::uint8_t header[kSaveSlotHeaderSize];
  const std::uint32_t result = ReadSaveSlotHeader(header, slot);
  if (result == kSaveSlotOk) std::memcpy(out, header, sizeof header);
  t.Push(result);
  return kHandlerNext;
}

std::uint32_t CheckSlot(CThread& t) {
  t.Push(CheckSaveSlot(t.Pop()));
  return kHandlerNext;
}

// The position is (0, 0) unless the file was read.
std::uint32_t ReadSystemSave(CThread& t) {
  WindowPosition position;
  const ResultCode code = ReadSystemSaveFile(&position);
  if (code != kResultOk) position = {};
  t.Push(static_cast<std::uint32_t>(position.x));
  t.Push(static_cast<std::uint32_t>(position.y));
  // The status is pushed last and so is popped first, followed by y and then x. It is 0 for a file
  // that was read, 1 for a missing one and 2 for any other failure.
  t.Push(code == kResultOk ? 0 : code == kSystemSaveMissing ? 1 : 2);
  return kHandlerNext;
}

std::uint32_t WriteSystemSave(CThread& t) {
  t.Push(WriteSystemSaveFile() ? 1 : 0);
  return kHandlerNext;
}

// The part of the persistent area that offset and n name; fatal unless it lies inside.
std::span<std::uint8_t> PersistentRange(CThread& t, std::uint32_t offset, std::uint32_t n) {
  const std::span<std::uint8_t> area = GetSystemDataArea();
  if (offset >= kSystemDataAreaSize) {
    ReportFatalScriptErrorF(t, "無効なオフセット [ $%.8X ] が指定されました", offset);
  }
  // The order of the tests matters because offset + n is a 32-bit sum. At offset 1 a length of
  // 0xFFFFFFFF would add up to 0 and pass the third test, but the second has already caught it. An
  // empty range is refused as well, and so is an area that is not there.
  if (n < 1 || n > kSystemDataAreaSize || offset + n > kSystemDataAreaSize || area.empty()) {
    ReportFatalScriptErrorF(t,
                            "オフセット [ $%.8X ] から無効なデータサイズ [ %d ] が指定されました",
                            offset, static_cast<std::int32_t>(n));
  }
  return area.subspan(offset, n);
}

std::uint32_t StorePersistent(CThread& t) {
  const std::uint32_t n = t.Pop();
  const std::uint32_t psrc = t.Pop();
  const std::uint32_t offset = t.Pop();
  // The range is settled before the script's address is resolved, so a bad offset or length is
  // reported ahead of a bad pointer.
  const std::span<std::uint8_t> range = PersistentRange(t, offset, n);
  std::memcpy(range.data(), AccessScriptMemory(psrc, n, t), n);
  return kHandlerNext;
}

std::uint32_t LoadPersistent(CThread& t) {
  const std::uint32_t n = t.Pop();
  // The offset lies above the address here and below it in StorePersistent: in both, the script
  // pushes the destination first, then the source, then the length.
  const std::uint32_t offset = t.Pop();
  const std::uint32_t pdst = t.Pop();
  const std::span<std::uint8_t> range = PersistentRange(t, offset, n);
  std::memcpy(AccessScriptMemory(pdst, n, t), range.data(), n);
  return kHandlerNext;
}

std::uint32_t RegisterSystemString(CThread& t) {
  const std::optional<std::string> text = PopOptionalString(t);
  // A missing text reaches the service as a null pointer, not as an empty string. The optional
  // keeps the characters alive during the call.
  t.Push(RegisterSystemName(text ? text->c_str() : nullptr));
  return kHandlerNext;
}

std::uint32_t IsSystemString(CThread& t) {
  const std::optional<std::string> text = PopOptionalString(t);
  t.Push(IsSystemNameRegistered(text ? text->c_str() : nullptr));
  return kHandlerNext;
}

// The image is read into destinations that hold the whole system part and the whole
// persistent area (either may be null); they are checked before anything is written.
std::uint32_t ReadSaveImage(CThread& t) {
  // The script passes no length for the image; the span that comes with the translated pointer is
  // what tells the reader how much there is.
  const std::span<const std::uint8_t> image = TranslatePointer(t.Pop(), t);
  const std::uint32_t parea_size = t.Pop();
  const std::uint32_t parea = t.Pop();
  const std::uint32_t psys_size = t.Pop();
  const std::uint32_t psys = t.Pop();
  auto destination = [&t](std::uint32_t pointer, std::uint32_t size) {
    return pointer != 0 ? AccessScriptMemory(pointer, size, t) : nullptr;
  };
  // The full size of each part is demanded even if the image holds less, since its real sizes are
  // known only after reading. A null pointer is passed on as null.
  std::uint8_t* system = destination(psys, kSaveDataSystemPartSize);
  std::uint8_t* area = destination(parea, kSystemDataAreaSize);
  std::uint8_t* system_size = destination(psys_size, 4);
  std::uint8_t* area_size = destination(parea_size, 4);
  std::uint32_t sizes[2] = {};
  const ResultCode code = ReadSystemSaveImage(system, &sizes[0], area, &sizes[1], image);
  if (code == kResultOk) {
    // The sizes are stored only after a successful read, and each only if the script gave an
    // address for it.
    if (system_size != nullptr) std::memcpy(system_size, &sizes[0], 4);
    if (area_size != nullptr) std::memcpy(area_size, &sizes[1], 4);
  }
  t.Push(code == kResultOk ? 1 : 0);
  return kHandlerNext;
}

}  // namespace

void RegisterSaveInstructions(InstructionTable& group, InstructionTable& system81) {
  // This is $8180. The same index in the other table, group[0x80] below, is $8080, which reads the
  // system save file instead of an image in memory.
  system81[0x80] = ReadSaveImage;
  group[0x70] = PayloadSize;
  group[0x71] = ClearSaveData;
  group[0x74] = ScrambleSlots;
  group[0x78] = WriteSlot;
  group[0x79] = LoadSlot;
  group[0x7A] = ReadSlotHeader;
  group[0x7B] = CheckSlot;
  group[0x80] = ReadSystemSave;
  group[0x81] = WriteSystemSave;
  group[0x82] = StorePersistent;
  group[0x83] = LoadPersistent;
  group[0x84] = RegisterSystemString;
  group[0x85] = IsSystemString;
}

}  // namespace kve
