#include "instructions/display/display_instruction_rows.h"

#include "graphics/bitmap_read_scope.h"
#include "instructions/display/choice_window_services.h"
#include "interpreter/vm/group_dispatch.h"

namespace kve {
namespace {

constexpr std::uint8_t kImageGroups[] = {0x90, 0x91, 0x92, 0xC0};

// The image groups' rows (and the particle rows, which take their images from bitmaps) read and
// write bitmaps that movies may be playing into: each row keeps what it looks up locked until it
// ends, so that it sees and leaves whole frames. The window rows of $B0 are left out: the dialog
// rows among them run frames until the dialog closes, and would keep movies waiting that long.
std::uint32_t RunReadingBitmaps(InstructionHandler handler, CThread& thread) {
  const BitmapReadScope reading;
  return handler(thread);
}

}  // namespace

std::vector<InstructionFamily> DisplayInstructionFamilies() {
  return {{0x90, ScreenInstructionRows()},
          {0x90, BitmapInstructionRows()},
          {0x90, BitmapFileInstructionRows()},
          {0x90, ObjectControlInstructionRows()},
          {0x90, ObjectPropertyInstructionRows()},
          {0x90, BackgroundInstructionRows()},
          {0x90, SpriteInstructionRows()},
          {0x90, FilterMapInstructionRows()},
          {0x90, WindowInstructionRows()},
          {0x91, WindowTextInstructionRows()},
          {0x92, WindowLayerInstructionRows()},
          {0x91, TextInstructionRows()},
          {0x92, TextExInstructionRows()},
          {0x90, SelectionInstructionRows()},
          {0x90, MessageInstructionRows()},
          {0x91, LaidOutMessageInstructionRows()},
          {0x92, StyledMessageInstructionRows()},
          {0xB0, ScreenShakeInstructionRows()},
          {0x91, ObjectLinkInstructionRows()},
          {0x92, AnyObjectInstructionRows()},
          {0x91, BackgroundLayerInstructionRows()},
          {0x91, EffectorInstructionRows()},
          {0x91, LandscapeInstructionRows()},
          {0x90, IconSetInstructionRows()},
          {0x91, IconSetExInstructionRows()},
          {0x90, KnobGroupInstructionRows()},
          {0x90, ScreenMovieInstructionRows()},
          {0x90, WatchedSpriteInstructionRows()},
          {0x91, EngineSwitchInstructionRows()},
          {0x91, FontSettingInstructionRows()},
          {0x91, VectorMapInstructionRows()},
          {0x91, BitmapOperationInstructionRows()},
          {0x92, RippleMapInstructionRows()},
          {0x92, FontTextInstructionRows()},
          {0x92, BitmapServiceInstructionRows()},
          {0xB0, MainWindowInstructionRows()},
          {0xB0, ChildWindowInstructionRows()},
          {0xB0, InputBoxInstructionRows()},
          {0xB0, ToolWindowInstructionRows()},
          {0xB0, DialogInstructionRows()},
          {0xB0, FontTableInstructionRows()},
          {0xC0, ParticleInstructionRows()},
          {0xC0, RainInstructionRows()},
          {0xC0, SplineInstructionRows()}};
}

void RegisterDisplayInstructions() {
  for (const InstructionFamily& family : DisplayInstructionFamilies()) {
    InstructionTable& table = *GroupInstructionTable(family.group);
    for (const InstructionRow& row : family.rows) table[row.sub] = row.handler;
  }
  for (const std::uint8_t group : kImageGroups) SetGroupRowRunner(group, RunReadingBitmaps);
  InstallChoiceWindowServices();
}

}  // namespace kve
