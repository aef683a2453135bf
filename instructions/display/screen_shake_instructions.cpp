// $B008 SHAKE_SCREEN: the whole presented screen shakes while the thread waits. The procedure
// presents its own shifted frames; a refused configuration destroys it before the message.
#include <memory>

#include "display/control/dsp_obj_shake.h"
#include "display/control/screen_shake.h"
#include "instructions/display/display_arguments.h"
#include "instructions/display/display_instruction_rows.h"
#include "instructions/display/display_messages.h"
#include "instructions/display/shake_failures.h"
#include "interpreter/vm/fatal_error.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {
namespace {

std::uint32_t ShakeScreen(CThread& t) {
  const auto [pattern, amplitude, frequency, repeats, damping, rate, end_by_input] =
      PopArguments<Word, Word, Word, Word, Word, Word, Word>(t);
  auto shake = std::make_unique<CProcShakeScreen>(&t);
  const std::uint32_t code = shake->Setup(
      pattern, static_cast<std::int32_t>(amplitude), static_cast<std::int32_t>(frequency),
      static_cast<std::int32_t>(repeats), damping, static_cast<std::int32_t>(rate), end_by_input);
  if (code != 0) shake.reset();
  if (code == 0) {
    t.SetProcedure(std::move(shake));
    return kHandlerReexamine;
  }
  ReportShakeSettingFailure(t, code, pattern, frequency, repeats);
  // A rate the frames cannot keep is no frame rate at all.
  if (static_cast<std::int32_t>(rate) < 1 || rate > kShakeFastestRate) {
    ReportFatalScriptErrorF(t, display_messages::kFrameRate, static_cast<std::int32_t>(rate));
  }
  ReportFatalScriptErrorF(t,
                          "無効なフレームレート [ %d ] が指定されました\n\nフレームレートは周"
                          "波数より高くなければなりません",
                          static_cast<std::int32_t>(rate));
}

constexpr InstructionRow kRows[] = {
    {0x08, ShakeScreen, "SHAKE_SCREEN"},
};

}  // namespace

std::span<const InstructionRow> ScreenShakeInstructionRows() { return kRows; }

}  // namespace kve
