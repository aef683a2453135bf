#include "instructions/display/display_instruction_rows.h"

#include "instructions/display/choice_window_services.h"
#include "interpreter/vm/group_dispatch.h"

namespace kve {

std::vector<InstructionFamily> DisplayInstructionFamilies() {
  return {{0x90, ScreenInstructionRows()},         {0x90, BitmapInstructionRows()},
          {0x90, BitmapFileInstructionRows()},     {0x90, ObjectControlInstructionRows()},
          {0x90, ObjectPropertyInstructionRows()}, {0x90, BackgroundInstructionRows()},
          {0x90, SpriteInstructionRows()},         {0x90, FilterMapInstructionRows()},
          {0x90, WindowInstructionRows()},         {0x91, WindowTextInstructionRows()},
          {0x92, WindowLayerInstructionRows()},    {0x91, TextInstructionRows()},
          {0x92, TextExInstructionRows()},         {0x90, SelectionInstructionRows()},
          {0x90, MessageInstructionRows()},        {0x91, LaidOutMessageInstructionRows()},
          {0x92, StyledMessageInstructionRows()},  {0xB0, ScreenShakeInstructionRows()},
          {0xC0, ParticleInstructionRows()},       {0xC0, RainInstructionRows()},
          {0xC0, SplineInstructionRows()}};
}

void RegisterDisplayInstructions() {
  for (const InstructionFamily& family : DisplayInstructionFamilies()) {
    InstructionTable& table = *GroupInstructionTable(family.group);
    for (const InstructionRow& row : family.rows) table[row.sub] = row.handler;
  }
  InstallChoiceWindowServices();
}

}  // namespace kve
