// Runs random display instructions of groups $90, $91, $92 and $C0 against the real handlers,
// display-object manager, bitmap table and message settings over a small screen: random
// sub-opcodes with random argument words, among them pointers into the save-data area, handles of
// live sprites, windows, particle screens and rain screens, ids of live icon sets, small bitmap
// numbers and levels. The independent-process rows of group $80 ($80A8-$80AF) come among them,
// and after each step a random key is pressed and the registry steps its processes. Only a fatal
// script error may end a step; the sanitizers watch every read and write.
//
// Input: steps of {group, sub-opcode, argument count, then per argument a kind byte and its
// bytes, then a key}.
// The rows that write files where the script says, or read image files from any path, are left
// out: they work on the machine, not on the engine's memory.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

#include "display/icon_sets/icon_set.h"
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

std::uint32_t Argument(const std::uint8_t* data, std::size_t size, std::size_t& at) {
  const auto next = [&]() -> std::uint32_t { return at < size ? data[at++] : 0; };
  switch (next() % 9) {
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
    default:
      return g_first_set + next() % 4;  // an icon set, or a process made later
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
  g_first_set = registry.CreateIconSet(0xB0000000, 0);
  registry.CreateIconSet(0xB0000001, 0);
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
