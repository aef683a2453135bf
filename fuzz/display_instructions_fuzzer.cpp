// Runs random display instructions of groups $90, $91, $92 and $C0 against the real handlers,
// display-object manager, bitmap table and message settings over a small screen: random
// sub-opcodes with random argument words, among them pointers into the save-data area, handles of
// live sprites, windows, particle screens and rain screens, ids of live icon sets of all three
// kinds, small bitmap numbers and levels, and pointers to a valid extended set-up record, a
// motion path and an animated set's motion message. The animated sets start set up, one unit with
// a motion. The independent-process rows of group $80 ($80A8-$80AF) come among them, and after
// each step a random key is pressed and the registry steps its processes. Only a fatal script
// error may end a step; the sanitizers watch every read and write.
//
// Input: steps of {group, sub-opcode, argument count, then per argument a kind byte and its
// bytes, then a key}.
// The rows that write files where the script says, or read image files from any path, are left
// out: they work on the machine, not on the engine's memory.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

#include "display/icon_sets/animated_icon_set.h"
#include "display/icon_sets/icon_set.h"
#include "display/icon_sets/icon_setup_translation.h"
#include "display/manager/display_object_functions.h"
#include "display/manager/dsp_obj_mngr.h"
#include "display/objects/dsp_obj.h"
#include "foundation/saves/save_data_area.h"
#include "graphics/graphic_mngr.h"
#include "graphics/image_library.h"
#include "instructions/display/display_instruction_rows.h"
#include "instructions/display/particle_services.h"
#include "instructions/icon_sets/independent_proc_registry.h"
#include "interpreter/run/script_exit.h"
#include "interpreter/services/service_hooks.h"
#include "interpreter/vm/group_dispatch.h"
#include "interpreter/vm/instruction_table.h"
#include "interpreter/vm/vm_thread.h"
#include "shell/virtual_buttons.h"
#include "text/layout/glyph_records.h"
#include "text/messages/image_characters.h"
#include "text/messages/message_settings.h"
#include "text/messages/ruby_dictionary.h"
#include "tools/script_assembler.h"

namespace {

constexpr std::uint32_t kWidth = 64;
constexpr std::uint32_t kHeight = 48;
constexpr std::uint8_t kMachineRows[] = {0x10, 0xC0, 0xC1, 0xC4, 0xC5, 0xC6, 0xC7};
constexpr std::uint8_t kGroups[] = {0x90, 0x91, 0x92, 0x80, 0xC0};
// The pools whose live objects the handles name: sprites, windows, particle and rain screens.
constexpr std::uint32_t kHandlePools[] = {0x80000000, 0xB0000000, 0xC0000000, 0xC1000000};

struct Scene {
  kve::DCGraphicMngr graphics;
  std::unique_ptr<kve::DCDspObjMngr> manager;
  std::vector<std::uint8_t> texture = std::vector<std::uint8_t>(kWidth * kHeight * 4);
};

Scene* g_scene = nullptr;
std::uint32_t g_first_set = 0;  // the ids of this run's icon sets follow on from it

// Script records in the save-data area: an extended set-up record of one group of four units, a
// path of three points and the motion message {0x30000000, group 0, unit 0, direction, delay}.
constexpr std::uint32_t kSetupRecord = 0x1800;
constexpr std::uint32_t kGroupRecord = 0x1830;
constexpr std::uint32_t kUnitRecords = 0x1880;
constexpr std::uint32_t kPathRecord = 0x1C00;
constexpr std::uint32_t kMotionMessage = 0x1D00;
constexpr std::uint32_t kRecords[] = {kSetupRecord, kPathRecord, kMotionMessage};
constexpr std::uint32_t kNone = 0xFFFFFFFF;

void PutWords(std::uint32_t offset, const std::vector<std::uint32_t>& words) {
  std::memcpy(kve::GetSaveDataArea().data() + offset, words.data(), words.size() * 4);
}

// Units of bitmaps 1 to 3 that animate, turn, decide on release, start hidden and sort by
// their y, varied by the input's first byte.
void PutRecords(std::uint8_t seed) {
  PutWords(kSetupRecord, {1, kGroupRecord, 0, 1, 1, 0, seed % 8u, 1, 0, 0});
  PutWords(kGroupRecord, {4, 2, kUnitRecords, 1, 0, 1, 1, 0, kNone, 0, 0, 2, 0, 8, 3,
                          static_cast<std::uint32_t>(seed) << 14 | (seed & 3u)});
  for (std::uint32_t u = 0; u < 4; ++u) {
    std::vector<std::uint32_t> unit(49, 0);
    unit[0] = (seed >> u) & 1 ? 0 : 1;
    unit[1] = 1 + u;
    unit[2] = 10 * u;
    unit[3] = 4 * (u & 1);
    unit[4] = unit[5] = 4;
    unit[6] = 2 + u;
    unit[7] = 1 + u;
    unit[8] = 1 + u % 3;
    unit[9] = u == 0 ? kNone : 2;
    unit[10] = u == 1 ? kNone : 3;
    unit[11] = u == 2 ? kNone : 1;
    unit[12] = u == 3 ? 0xFFFFFFFE : 1;
    unit[13] = u & 1;
    unit[14] = u == 3 ? 12 : 2;
    for (std::uint32_t p = 0; p < 8; ++p) {
      unit[15 + 3 * p] = (p + 1) * 0x50000 * ((seed & 1) ? 1u : kNone);
      unit[16 + 3 * p] = p * 5;
    }
    unit[39] = 0x10000 * u;
    unit[40] = seed >> 7;
    unit[41] = u & 1;
    unit[44] = unit[47] = u == 0 ? 1 : kNone;
    unit[48] = (static_cast<std::uint32_t>(seed) * (u + 1)) & 0x7F;
    PutWords(kUnitRecords + 196 * u, unit);
  }
  PutWords(kPathRecord, {0, 0, 0, 0, 30, 10, 0, 0, 40, 20, 0, 0});
  PutWords(kMotionMessage, {kve::kIconMotionMessage, 0, 0, seed & 1u, seed & 2u});
}

std::uint32_t Argument(const std::uint8_t* data, std::size_t size, std::size_t& at) {
  const auto next = [&]() -> std::uint32_t { return at < size ? data[at++] : 0; };
  switch (next() % 10) {
    case 0:
      return next();
    case 1:
      return (next() | next() << 8) * 4 % 0x2000;  // a pointer into the save-data area
    case 2:
      return 0xFFFFFFFF;
    case 3:
      return kHandlePools[next() % std::size(kHandlePools)] | next() % 4;  // a live object
    case 4:
      return next() | next() << 8 | next() << 16 | next() << 24;
    case 5:
      return 0;
    case 6:
      return 256;
    case 7:
      return next() % 16;  // a bitmap number
    case 8:
      return kRecords[next() % std::size(kRecords)];
    default:
      return g_first_set + next() % 6;  // an icon set, or a process made later
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kve::SetMessageBoxHandler(
      [](std::string_view, std::string_view, std::uint32_t) { return kve::kBoxAnswerOk; });
  if (kve::GetSaveDataArea().empty()) kve::AllocateWorkBuffers();
  kve::RegisterDisplayInstructions();
  kve::InstallIndependentProcRegistry();
  for (std::uint8_t sub : kMachineRows) (*kve::GroupInstructionTable(0x90))[sub] = nullptr;
  kve::BuildImageTables();
  g_scene = new Scene;
  kve::SetGraphicMngr(&g_scene->graphics);
  g_scene->manager = std::make_unique<kve::DCDspObjMngr>(0, 0, nullptr);
  kve::SetDspObjMngr(g_scene->manager.get());
  kve::CDspObj::AttachManager();
  kve::DCDspObjMngr::AttachBitmapTable();
  kve::CDspObj::AttachBitmapTable();
  kve::DCIPIcon::AttachManager();
  kve::DCIPIcon::AttachBitmapTable();
  g_scene->manager->SetScreenFormat(kWidth, kHeight, kve::kPixel24, 0);
  const kve::ScreenTexture texture{g_scene->texture.data(), static_cast<std::int32_t>(kWidth * 4),
                                   kWidth, kHeight};
  g_scene->manager->SetScreenTexture(&texture);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kve::IndependentProcRegistry& registry = kve::GetIndependentProcRegistry();
  registry.DeleteAllIndependentProcs();
  g_scene->manager->Reset();
  for (std::uint32_t i = 0; i < 4; ++i) {
    g_scene->manager->CreateSprite();
    std::uint32_t window = 0;
    g_scene->manager->CreateWindow(&window, 48, 24);
  }
  for (std::int32_t b = 1; b <= 4; ++b) g_scene->graphics.CreateBitmap(b, 8, 8, kve::kPixel24);
  PutRecords(size > 0 ? data[0] : 0);
  g_first_set = registry.CreateIconSet(0xB0000000, 0);
  registry.CreateIconSet(0xB0000001, 0);
  // Animated sets set up from the record, and a motion of the kind-2 set's first unit.
  for (std::uint32_t kind = 1; kind <= 2; ++kind) {
    const std::uint32_t id = registry.CreateIconSet(0xB0000001 + kind, kind);
    kve::NativeIconSetupEx setup;
    kve::CThread thread(nullptr, 0, 0, 0, false, 0);
    auto* set = registry.FindIconSet(id);
    if (set == nullptr ||
        kve::TranslateIconSetupEx(
            setup, kve::GetSaveDataArea().subspan(kSetupRecord, kve::kScriptIconSetupExBytes),
            thread) != 0)
      continue;
    dynamic_cast<kve::ExtendedIconOperations&>(*set).SetupEx(setup.setup);
    if (auto* motions = dynamic_cast<kve::IconMotionOperations*>(set)) {
      const kve::IconMotionPoint path[] = {{0, 0, 0}, {30, 10, 0}, {40, 20, 0}};
      motions->SetUnitMotion({0, 0, 3, path, 0, 256, 1, 2, 50, 1});
    }
  }
  // One particle screen: each steps all its particle slots, which is slow under the sanitizers.
  std::uint32_t screen = 0;
  g_scene->manager->CreatePrtclScrn(&screen, 32, 24);
  for (std::uint32_t i = 0; i < 2; ++i) g_scene->manager->CreateRainScrn(&screen, 32, 24);
  kve::ClearParticleAutoUpdates();
  kve::DeleteAllSplines();
  kve::SetParticleControlMode(0);
  kve::messages::ClearRubyDictionary();
  kve::messages::ClearMessageImageChars();
  kve::messages::ResetMessageSettings();
  kve::layout::ClearLinkRecords();
  kve::ResetInputState();
  kve::CThread head(nullptr, 0, 0, 0, false, 0);
  std::size_t at = 0;
  while (at + 3 <= size) {
    kve::tools::ScriptAssembler a;
    const std::uint8_t group = kGroups[data[at++] % std::size(kGroups)];
    const std::uint8_t sub = group == 0x80 ? 0xA8 + data[at++] % 8 : data[at++];
    const std::uint32_t count = data[at++] % 24;
    for (std::uint32_t i = 0; i < count; ++i) {
      a.Emit("push_i32", {std::int64_t{static_cast<std::int32_t>(Argument(data, size, at))}});
    }
    a.EmitGroup(group, sub);
    a.Emit("ret");
    kve::CThread* thread = kve::CreateScriptThread(&head, 256, 0x10000, 0x1000);
    thread->AppendProgram(kve::tools::MakeProgramImage(a.Finish()), "fuzz");
    try {
      kve::RunThreadInstructions(*thread, 10000);
    } catch (const kve::FatalScriptExit&) {
    }
    head.DeleteFollowingThreads();
    if (at < size) {
      kve::OnVirtualButtonDown(data[at]);
      kve::OnVirtualButtonUp(data[at++]);
    }
    registry.StepIndependentProcs();
  }
  registry.DeleteAllIndependentProcs();
  kve::RefreshParticleScreens(0);
  kve::AdvanceRainScreens();
  kve::PaintRainScreens(0);
  g_scene->manager->RedrawScreen();
  return 0;
}
