#include "instructions/display/selection_instructions.h"

#include "interpreter/procedures/selection_settings.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {
namespace {

std::uint32_t SetSelectHighlightColorsInstruction(CThread& t) {
  const std::uint32_t colour2 = t.Pop();
  const std::uint32_t colour1 = t.Pop();
  SetSelectItemHighlightColours(colour1, colour2);
  return kHandlerNext;
}

std::uint32_t SetSelectBlinkIntervalInstruction(CThread& t) {
  SetSelectItemBlinkInterval(t.Pop());
  return kHandlerNext;
}

std::uint32_t SetSelectPointerMoveInstruction(CThread& t) {
  const std::uint32_t rate = t.Pop();
  const std::uint32_t duration = t.Pop();
  const std::uint32_t easing = t.Pop();
  const std::uint32_t key_set = t.Pop();
  SetSelectItemPointerMove(key_set, easing, duration, rate);
  return kHandlerNext;
}

std::uint32_t SetRequireActiveWindowInstruction(CThread& t) {
  SetRequireActiveWindow(t.Pop());
  return kHandlerNext;
}

}  // namespace

void RegisterSelectionSettingInstructions(InstructionTable& graphics90) {
  graphics90[0xA4] = SetSelectHighlightColorsInstruction;
  graphics90[0xA5] = SetSelectBlinkIntervalInstruction;
  graphics90[0xA6] = SetSelectPointerMoveInstruction;
  graphics90[0xAF] = SetRequireActiveWindowInstruction;
}

}  // namespace kve
