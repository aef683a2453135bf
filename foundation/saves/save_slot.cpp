/*
 * Turns the save-data area into numbered slot files and back. Writing builds header and payload in
 * one buffer, scrambles the payload if the switch is on, takes the sums and replaces the file.
 * Reading goes through ReadSlotFile, which accepts only a file exactly as large as the buffer, so
 * a slot loads only while the area has the size it was saved with. LoadSaveSlot checks everything
 * in a buffer of its own before it touches the area.
 */
#include "foundation/saves/save_slot.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/containers/scramble_generator.h"
#include "foundation/files/atomic_file_write.h"
#include "foundation/files/engine_folders.h"
#include "foundation/numeric/little_endian.h"
#include "foundation/saves/save_data_area.h"
#include "foundation/saves/save_file_hooks.h"
#include "platform/files/file.h"
#include "platform/system/time.h"

namespace kve {
namespace {

constexpr std::size_t kTitleOffset = 16;
constexpr std::size_t kMillisecondsOffset = 14;
constexpr std::size_t kSumOffset = 56;
constexpr std::size_t kXorOffset = 57;
constexpr std::size_t kGeneratorBytesOffset = 58;
constexpr std::size_t kScrambledOffset = 60;

// Any nonzero value counts as on.
std::atomic<std::uint32_t> scramble_switch{1};

struct Sums {
  std::uint8_t sum = 0;
  std::uint8_t exclusive = 0;
};

// The sum wraps modulo 256: bytes 200 and 100 give sum 44 and xor 172.
Sums SumsOf(std::span<const std::uint8_t> bytes) {
  Sums sums;
  for (std::uint8_t byte : bytes) {
    sums.sum = static_cast<std::uint8_t>(sums.sum + byte);
    sums.exclusive ^= byte;
  }
  return sums;
}

// Reads the slot's file when it has exactly the expected size. Gives 1 when nothing could be
// read, 2 for any other size.
std::uint32_t ReadSlotFile(std::span<std::uint8_t> buffer, std::uint32_t number) {
  const std::string path = SaveFolderPath(SaveSlotFileName(number));
  if (path.empty()) return kSaveSlotMissing;
  auto file = platform::File::Open(path, platform::OpenMode::kRead);
  if (!file) return kSaveSlotMissing;
  auto size = file->Size();
  if (!size || *size == 0) return kSaveSlotMissing;
  if (*size != buffer.size()) return kSaveSlotWrongSize;
  auto read = file->ReadAt(0, buffer.data(), buffer.size());
  if (!read || *read == 0) return kSaveSlotMissing;
  // A read that stops short counts as a wrong size, while one that gives nothing counts as
  // missing.
  return *read == buffer.size() ? kSaveSlotOk : kSaveSlotWrongSize;
}

}  // namespace

std::string SaveSlotFileName(std::uint32_t number) {
  char name[32];
  // Pads to at least four digits: 7 gives KVE0007.cad and 12345 gives KVE12345.cad.
  std::snprintf(name, sizeof name, "%s%.4d%s", "KVE", static_cast<int>(number), ".cad");
  return name;
}

void SetSaveSlotScramble(std::uint32_t flag) { scramble_switch.store(flag); }

std::uint32_t GetSaveSlotScramble() { return scramble_switch.load(); }

bool WriteSaveSlot(std::uint32_t number, const char* title) {
  const std::span<const std::uint8_t> area = GetSaveDataArea();
  if (area.empty()) return false;
  const std::string path = SaveFolderPath(SaveSlotFileName(number));
  if (path.empty()) return false;

  std::vector<std::uint8_t> file(kSaveSlotHeaderSize + area.size(), 0);
  const platform::LocalTime now = platform::GetLocalTime();
  const std::uint16_t fields[] = {now.year, now.month,  now.day_of_week, now.day,
                                  now.hour, now.minute, now.second,      now.milliseconds};
  for (std::size_t i = 0; i < std::size(fields); ++i) WriteU16Le(file.data() + 2 * i, fields[i]);
  if (title) {
    // Looks at 39 bytes at most, so the zero-filled field always keeps a closing NUL.
    const char* end = std::find(title, title + kSaveSlotTitleSize - 1, '\0');
    std::copy(title, end, file.data() + kTitleOffset);
  }
  const std::span<std::uint8_t> payload = std::span(file).subspan(kSaveSlotHeaderSize);
  std::copy(area.begin(), area.end(), payload.begin());

  if (GetSaveSlotScramble() != 0) {
    // The seed is the milliseconds field, which stays unscrambled in the header so that the reader
    // can start from the same value.
    ScrambleGeneratorRun run(ReadU16Le(file.data() + kMillisecondsOffset));
    run.Add(payload);
    // Must follow Add, since the sums describe the scrambled bytes.
    const Sums sums = SumsOf(payload);
    file[kSumOffset] = sums.sum;
    file[kXorOffset] = sums.exclusive;
    file[kGeneratorBytesOffset] = run.Next();
    file[kGeneratorBytesOffset + 1] = run.Next();
    file[kScrambledOffset] = 1;
  }
  return ReplaceFileContents(path, file);
}

std::uint32_t ReadSaveSlot(std::span<std::uint8_t> buffer, std::uint32_t number) {
  // The header checks below index the first 64 bytes, so a smaller buffer is turned away first.
  if (buffer.size() < kSaveSlotHeaderSize) return kSaveSlotWrongSize;
  const std::uint32_t read = ReadSlotFile(buffer, number);
  if (read != kSaveSlotOk) return read;
  const std::uint32_t scrambled = GetSaveSlotScramble() != 0 ? 1 : 0;
  // A slot stored the other way cannot be read back as it is now set.
  if (buffer[kScrambledOffset] != scrambled) return kSaveSlotDamaged;
  if (scrambled) {
    const std::span<std::uint8_t> payload = buffer.subspan(kSaveSlotHeaderSize);
    // Must precede Subtract, which changes the bytes that the stored sums describe.
    const Sums sums = SumsOf(payload);
    ScrambleGeneratorRun run(ReadU16Le(buffer.data() + kMillisecondsOffset));
    run.Subtract(payload);
    // On a mismatch the buffer has already been overwritten, so callers must not use its contents.
    if (sums.sum != buffer[kSumOffset] || sums.exclusive != buffer[kXorOffset]) {
      return kSaveSlotDamaged;
    }
  }
  return kSaveSlotOk;
}

std::uint32_t LoadSaveSlot(std::uint32_t number) {
  const std::span<std::uint8_t> area = GetSaveDataArea();
  std::vector<std::uint8_t> buffer(kSaveSlotHeaderSize + area.size());
  const std::uint32_t result = ReadSaveSlot(buffer, number);
  if (result != kSaveSlotOk) return result;
  // With a 65536-byte area, bytes 1024 to 65535 are replaced and the system part stays.
  const std::size_t keep = std::min(kSaveDataSystemPartSize, area.size());
  std::copy(buffer.begin() + kSaveSlotHeaderSize + keep, buffer.end(), area.begin() + keep);
  return kSaveSlotOk;
}

std::uint32_t ReadSaveSlotHeader(std::uint8_t* header, std::uint32_t number) {
  std::vector<std::uint8_t> buffer(kSaveSlotHeaderSize + GetSaveDataArea().size());
  const std::uint32_t result = ReadSlotFile(buffer, number);
  // The header is written only on success; a null header just tests for presence and size.
  if (result == kSaveSlotOk && header) std::copy_n(buffer.begin(), kSaveSlotHeaderSize, header);
  return result;
}

std::uint32_t CheckSaveSlot(std::uint32_t number) {
  std::vector<std::uint8_t> buffer(kSaveSlotHeaderSize + GetSaveDataArea().size());
  return ReadSaveSlot(buffer, number);
}

}  // namespace kve
