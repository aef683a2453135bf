// Packing and unpacking the engine's containers in script memory: packing, structure compression
// and decoding on job threads while the thread waits ($80C0, $80C4, $80CF), and unpacking at
// once ($80C1, $80C5). The
// unpacked data must fit its destination: a destination too small is the invalid-pointer fatal
// error, and nothing is written. Data that is not a container, or does not unpack, gives 0 and
// leaves the destination alone.
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "foundation/containers/dcfs_container.h"
#include "foundation/containers/sdc_container.h"
#include "interpreter/instructions/system/system_instructions.h"
#include "interpreter/memory/script_memory.h"
#include "interpreter/procedures/coding_procedures.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {
namespace {

// One payload byte of a container gives at most this many unpacked bytes, so a larger size in
// a header is a lie that no allocation should follow.
constexpr std::uint64_t kMaxSdcExpansion = 9;

// The unpacked size an SDC container announces; 0 for anything else.
std::uint32_t AnnouncedSize(std::span<const std::uint8_t> container) {
  if (container.size() < kSdcHeaderSize || !IsSdcContainer(container)) return 0;
  const std::uint32_t size = SdcUncompressedSize(container);
  return size <= (container.size() - kSdcHeaderSize) * kMaxSdcExpansion ? size : 0;
}

std::uint32_t UnpackSdc(CThread& t) {
  const std::span<const std::uint8_t> source = TranslatePointer(t.Pop(), t);
  const std::uint32_t pdst = t.Pop();
  const std::span<std::uint8_t> destination = TranslatePointer(pdst, t);
  if (destination.size() < AnnouncedSize(source)) ReportInvalidPointer(pdst, t);
  t.Push(static_cast<std::uint32_t>(ReadSdcContainer(destination, source)));
  return kHandlerNext;
}

// The frames' total size from a structure's header; 0 when it is no structure.
std::uint64_t DcfsFramesSize(std::span<const std::uint8_t> structure) {
  if (structure.size() < kDcfsHeaderSize ||
      std::memcmp(structure.data(), kDcfsSignature, sizeof kDcfsSignature) != 0) {
    return 0;
  }
  std::uint32_t frame_size;
  std::uint32_t frame_count;
  std::memcpy(&frame_size, structure.data() + 16, 4);
  std::memcpy(&frame_count, structure.data() + 20, 4);
  return std::uint64_t{frame_size} * frame_count;
}

std::uint32_t UnpackStructure(CThread& t) {
  const std::span<const std::uint8_t> source = TranslatePointer(t.Pop(), t);
  const std::uint32_t pdst = t.Pop();
  const std::span<std::uint8_t> destination = TranslatePointer(pdst, t);
  const std::uint32_t packed_size = AnnouncedSize(source);
  std::vector<std::uint8_t> structure(packed_size);
  if (packed_size == 0 || ReadSdcContainer(structure, source) != packed_size) {
    t.Push(0);
    return kHandlerNext;
  }
  const std::uint64_t size = DcfsFramesSize(structure);
  if (size > destination.size()) ReportInvalidPointer(pdst, t);
  // A structure that breaks off half way leaves the destination as it was.
  std::vector<std::uint8_t> frames(size);
  const bool decoded = size != 0 && DcfsDecode(frames, structure) == kResultOk;
  if (decoded) std::memcpy(destination.data(), frames.data(), frames.size());
  t.Push(decoded ? static_cast<std::uint32_t>(size) : 0);
  return kHandlerNext;
}

// pdst psrc n: the destination pointer and the n source bytes.
struct SizedSource {
  std::uint32_t destination;
  std::span<const std::uint8_t> source;
};

SizedSource PopSizedSource(CThread& t) {
  const std::uint32_t size = t.Pop();
  const std::uint8_t* source = AccessScriptMemory(t.Pop(), size, t);
  return {t.Pop(), std::span(source, size)};
}

std::uint32_t PackSdc(CThread& t) {
  const SizedSource popped = PopSizedSource(t);
  t.SetProcedure(std::make_unique<CProcEncodeData>(&t, popped.destination, popped.source));
  return kHandlerReexamine;
}

std::uint32_t PackStructure(CThread& t) {
  const std::uint32_t frame_size = t.Pop();
  const std::uint32_t frame_count = t.Pop();
  const std::uint64_t size = std::uint64_t{frame_size} * frame_count;
  const std::uint8_t* frames = AccessScriptMemory(t.Pop(), size, t);
  const std::uint32_t pdst = t.Pop();
  t.SetProcedure(std::make_unique<CProcEncodeStruct>(
      &t, pdst, std::span(frames, static_cast<std::size_t>(size)), frame_count, frame_size));
  return kHandlerReexamine;
}

std::uint32_t DecodeData(CThread& t) {
  const SizedSource popped = PopSizedSource(t);
  t.SetProcedure(std::make_unique<DCProcDecodeData>(&t, popped.destination, popped.source));
  return kHandlerReexamine;
}

}  // namespace

void RegisterContainerInstructions(InstructionTable& system80) {
  system80[0xC0] = PackSdc;
  system80[0xC4] = PackStructure;
  system80[0xCF] = DecodeData;
  system80[0xC1] = UnpackSdc;
  system80[0xC5] = UnpackStructure;
}

}  // namespace kve
