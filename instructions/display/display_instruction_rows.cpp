#include "instructions/display/display_instruction_rows.h"

#include "instructions/display/selection_instructions.h"
#include "instructions/display/window_instructions.h"
#include "interpreter/vm/group_dispatch.h"

namespace kve {

std::vector<InstructionFamily> DisplayInstructionFamilies() {
  return {{0x90, ScreenInstructionRows()},         {0x90, BitmapInstructionRows()},
          {0x90, BitmapFileInstructionRows()},     {0x90, ObjectControlInstructionRows()},
          {0x90, ObjectPropertyInstructionRows()}, {0x90, BackgroundInstructionRows()},
          {0x90, SpriteInstructionRows()},         {0x90, FilterMapInstructionRows()},
          {0x90, MessageInstructionRows()},        {0x91, LaidOutMessageInstructionRows()},
          {0x92, StyledMessageInstructionRows()},  {0xB0, ScreenShakeInstructionRows()}};
}

void RegisterDisplayInstructions() {
  for (const InstructionFamily& family : DisplayInstructionFamilies()) {
    InstructionTable& table = *GroupInstructionTable(family.group);
    for (const InstructionRow& row : family.rows) table[row.sub] = row.handler;
  }
  RegisterWindowInstructions(*GroupInstructionTable(0x90), *GroupInstructionTable(0x91),
                             *GroupInstructionTable(0x92));
  RegisterSelectionSettingInstructions(*GroupInstructionTable(0x90));
}

}  // namespace kve
