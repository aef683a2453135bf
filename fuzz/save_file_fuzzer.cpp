// Reads arbitrary bytes as the engine's save files. The first byte chooses the form, so that the
// fuzzer spends its time past the container's sums: 0 a system save image as it stands, 1 the
// decoded block of a system save file after its signature and total size, which are put in front
// (encoded here, then read from the save folder and as an image), 2 an older-layout block (the
// bytes placed where the small variant's flag records start), 3 a save slot file of a 4096-byte
// payload (read scrambled and unscrambled).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "foundation/containers/sdc_container.h"
#include "foundation/files/engine_folders.h"
#include "foundation/numeric/little_endian.h"
#include "foundation/saves/dc_flag.h"
#include "foundation/saves/save_data_area.h"
#include "foundation/saves/save_file_hooks.h"
#include "foundation/saves/save_slot.h"
#include "foundation/saves/system_save_file.h"
#include "platform/files/file.h"
#include "platform/files/file_system.h"

namespace {

constexpr std::size_t kOldRecordsOffset = 394248;
constexpr std::size_t kOldMinimumSize = 459784;

struct Services {
  std::string folder;
  std::vector<std::string> strings;
  kve::DCFlag flags;
};

Services& TheServices() {
  static Services* services = [] {
    auto* made = new Services;
    auto temp = kve::platform::CreateTempFile(kve::platform::GetTempFolder(), "savefuzz");
    if (!temp) std::abort();
    (void)kve::platform::RemoveFile(*temp);
    if (!kve::platform::CreateFolder(*temp)) std::abort();
    made->folder = *temp + "\\";
    std::atexit([] {
      for (const char* name : {"KVE.gdb", "KVE0001.cad"}) {
        (void)kve::platform::RemoveFile(TheServices().folder + name);
      }
      (void)kve::platform::RemoveFolder(TheServices().folder);
    });

    kve::AllocateWorkBuffers();
    kve::SetSaveSlotPayloadSize(0);
    kve::SetSaveFolder(made->folder.c_str());
    kve::SaveFileHooks hooks;
    hooks.is_position_on_monitor = [](std::int32_t x, std::int32_t) { return x >= 0; };
    hooks.clear_system_strings = [made] { made->strings.clear(); };
    hooks.load_system_string_list = [made](std::uint32_t count,
                                           std::span<const std::uint8_t> packed) {
      std::size_t at = 0;
      for (std::uint32_t i = 0; i < count; ++i) {
        std::string text;
        while (at < packed.size() && packed[at] != 0) text += static_cast<char>(packed[at++]);
        if (at >= packed.size()) std::abort();  // the reader promised terminated texts
        ++at;
        made->strings.push_back(text);
      }
      return true;
    };
    hooks.flag_store = [made] { return &made->flags; };
    kve::SetSaveFileHooks(hooks);
    return made;
  }();
  return *services;
}

void WriteSaveFile(const char* name, std::span<const std::uint8_t> bytes) {
  auto file = kve::platform::File::Open(TheServices().folder + name,
                                        kve::platform::OpenMode::kCreateAlways);
  if (!file) std::abort();
  if (!bytes.empty()) (void)file->Write(bytes.data(), bytes.size());
}

std::vector<std::uint8_t> Encode(std::span<const std::uint8_t> block) {
  std::vector<std::uint8_t> container(kve::SdcContainerBound(block.size()));
  container.resize(kve::WriteSdcContainer(container, block, 77));
  return container;
}

void ReadSystemSave(std::span<const std::uint8_t> block) {
  const std::vector<std::uint8_t> container = Encode(block);
  WriteSaveFile("KVE.gdb", container);
  kve::WindowPosition position;
  (void)kve::ReadSystemSaveFile(&position);
  std::vector<std::uint8_t> system_block(1024);
  std::vector<std::uint8_t> data_block(0x100000);
  (void)kve::ReadSystemSaveImage(system_block.data(), nullptr, data_block.data(), nullptr,
                                 container);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Services& services = TheServices();
  services.flags.Clear();
  services.strings.clear();
  if (size == 0) return 0;
  const std::span<const std::uint8_t> input(data + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      (void)kve::ReadSystemSaveImage(nullptr, nullptr, nullptr, nullptr, input);
      break;
    case 1: {
      std::vector<std::uint8_t> block(kve::kSystemSaveSignature, kve::kSystemSaveSignature + 16);
      block.resize(20);
      block.insert(block.end(), input.begin(), input.end());
      kve::WriteU32Le(block.data() + 16, static_cast<std::uint32_t>(block.size()));
      ReadSystemSave(block);
      break;
    }
    case 2: {
      std::vector<std::uint8_t> block(kOldRecordsOffset, 0);
      block.insert(block.end(), input.begin(), input.end());
      if (block.size() < kOldMinimumSize) block.resize(kOldMinimumSize);
      ReadSystemSave(block);
      break;
    }
    default: {
      std::vector<std::uint8_t> slot(input.begin(), input.end());
      if (!slot.empty() && slot.size() < 4160) slot.resize(4160);
      WriteSaveFile("KVE0001.cad", slot);
      std::uint8_t header[64];
      (void)kve::ReadSaveSlotHeader(header, 1);
      for (std::uint32_t scramble : {0u, 1u}) {
        kve::SetSaveSlotScramble(scramble);
        (void)kve::CheckSaveSlot(1);
        (void)kve::LoadSaveSlot(1);
      }
      break;
    }
  }
  // What was restored must save and read back again.
  const std::vector<std::uint8_t> flags = services.flags.Serialise();
  kve::DCFlag copy;
  if (copy.RestoreReplace(flags) != 0) std::abort();
  return 0;
}
