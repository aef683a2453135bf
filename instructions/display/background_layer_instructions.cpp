// $9140-$914A: the multi-layer background. Every row but $9140 needs the background in
// multi-layer mode; the not-multi-layer message comes before the layer is checked.
#include "display/manager/dsp_obj_mngr.h"
#include "instructions/display/display_arguments.h"
#include "instructions/display/display_instruction_rows.h"
#include "instructions/display/display_services.h"
#include "interpreter/vm/argument_validators.h"
#include "interpreter/vm/fatal_error.h"

namespace kve {
namespace {

// Lets a script build the multi-layer background and change its layers one by one. A handler pops
// its arguments, runs the checks its row has, and calls the display manager, which holds the
// layers and answers with a code. The codes mean the same throughout: 1 is the wrong background
// mode, 2 a bad layer, 3 a bad bitmap and 4 a bad scale. The layer handlers pass their code
// through EndOnLayerCode for the first two and deal with 3 or 4 themselves where their row can
// name the value.
constexpr char kBadBitmap[] = "指定されたビットマップ [ %d ] は無効です";
constexpr char kBadScale[] = "無効な伸縮倍率 [ %d , %d ] が指定されました";

// The common refusals of the layer rows.
void EndOnLayerCode(std::uint32_t code, std::uint32_t layer, CThread& t) {
  // Returns normally for any code but 1 and 2, so a caller can go on to test for its own codes. A
  // fatal report does not return, which means that code after a call to this function runs only
  // when mode and layer were accepted.
  if (code == 1) ReportFatalScriptError("背景表示モードがマルチレイヤモードではありません", t);
  if (code == 2)
    ReportFatalScriptErrorF(t, "指定されたレイヤー [ %d ] は無効です",
                            static_cast<std::int32_t>(layer));
}

std::uint32_t SetBackgroundML(CThread& t) {
  const auto [x, y, bitmap, centre_x, centre_y, angle, scale_x, scale_y, interpolate] =
      PopArguments<Int, Int, Word, Int, Int, Int, Int, Int, Word>(t);
  CheckBitmapNumber(bitmap, t);
  // EndOnLayerCode is not used here, because this row does not need multi-layer mode beforehand
  // and takes no layer number. Only the bitmap and the scale pair have a message.
  switch (DisplayManager(t).SetBackgroundML(x, y, static_cast<std::int32_t>(bitmap), centre_x,
                                            centre_y, angle, scale_x, scale_y, interpolate)) {
    case 3:
      ReportFatalScriptErrorF(t, kBadBitmap, static_cast<std::int32_t>(bitmap));
    case 4:
      ReportFatalScriptErrorF(t, kBadScale, scale_x, scale_y);
    default:
      return kHandlerNext;
  }
}

std::uint32_t SelectBackgroundLayer(CThread& t) {
  const auto [layer] = PopArguments<Word>(t);
  // The manager call is evaluated first and its code handed straight on. The layer is passed a
  // second time only so that the message can show it.
  EndOnLayerCode(DisplayManager(t).SelectBackgroundLayer(layer), layer, t);
  return kHandlerNext;
}

std::uint32_t SetBackgroundLayerShown(CThread& t) {
  const auto [layer, shown] = PopArguments<Word, Word>(t);
  EndOnLayerCode(DisplayManager(t).SetBackgroundLayerShown(layer, shown), layer, t);
  return kHandlerNext;
}

std::uint32_t SetBackgroundLayerPosition(CThread& t) {
  const auto [layer, x, y] = PopArguments<Word, Int, Int>(t);
  EndOnLayerCode(DisplayManager(t).SetBackgroundLayerPosition(layer, x, y), layer, t);
  return kHandlerNext;
}

std::uint32_t SetBackgroundLayerFlags(CThread& t) {
  const auto [layer, mode] = PopArguments<Word, Word>(t);
  // This check runs ahead of the manager call, so it comes before the test for multi-layer mode.
  CheckEffectMode(mode, t);
  EndOnLayerCode(DisplayManager(t).SetBackgroundLayerFlags(layer, mode), layer, t);
  return kHandlerNext;
}

std::uint32_t SetBackgroundLayerLevel(CThread& t) {
  const auto [layer, level] = PopArguments<Word, Word>(t);
  // As with the flags, the level is checked before the manager looks at mode and layer.
  CheckEffectLevel(level, t);
  EndOnLayerCode(DisplayManager(t).SetBackgroundLayerLevel(layer, level), layer, t);
  return kHandlerNext;
}

std::uint32_t SetBackgroundLayerBitmap(CThread& t) {
  const auto [layer, bitmap, x, y] = PopArguments<Word, Word, Int, Int>(t);
  CheckBitmapNumber(bitmap, t);
  // The code is kept in a variable because it is tested twice; calling the manager again for the
  // second test would repeat the change.
  const std::uint32_t code =
      DisplayManager(t).SetBackgroundLayerBitmap(layer, static_cast<std::int32_t>(bitmap), x, y);
  EndOnLayerCode(code, layer, t);
  // Reached only when mode and layer were accepted, so the bitmap is the remaining thing to
  // report.
  if (code == 3) ReportFatalScriptErrorF(t, kBadBitmap, static_cast<std::int32_t>(bitmap));
  return kHandlerNext;
}

std::uint32_t SetBackgroundLayerScale(CThread& t) {
  const auto [layer, angle, scale_x, scale_y, interpolate] =
      PopArguments<Word, Int, Int, Int, Word>(t);
  // Angle and interpolation have no message of their own; code 4 concerns the two scales, which
  // are shown together because the code does not tell them apart.
  const std::uint32_t code =
      DisplayManager(t).SetBackgroundLayerScale(layer, angle, scale_x, scale_y, interpolate);
  EndOnLayerCode(code, layer, t);
  if (code == 4) ReportFatalScriptErrorF(t, kBadScale, scale_x, scale_y);
  return kHandlerNext;
}

std::uint32_t SetBackgroundLayerCurves(CThread& t) {
  const auto [layer, angle_curve, scale_curve] = PopArguments<Word, Word, Word>(t);
  // Both curve values go to the manager unchecked; only mode and layer refusals are reported.
  EndOnLayerCode(DisplayManager(t).SetBackgroundLayerCurves(layer, angle_curve, scale_curve), layer,
                 t);
  return kHandlerNext;
}

std::uint32_t SetBackgroundLayerOffset(CThread& t) {
  const auto [layer, x, y] = PopArguments<Word, Int, Int>(t);
  // Takes the same arguments as the position row but sets a different value in the manager, so the
  // two rows are not interchangeable.
  EndOnLayerCode(DisplayManager(t).SetBackgroundLayerOffset(layer, x, y), layer, t);
  return kHandlerNext;
}

std::uint32_t SetBackgroundLayerMotion(CThread& t) {
  const auto [layer, angle, scale_x, scale_y] = PopArguments<Word, Int, Int, Int>(t);
  // Only the two common codes are turned into messages here, although the row takes scales as the
  // scale row does.
  EndOnLayerCode(DisplayManager(t).SetBackgroundLayerMotion(layer, angle, scale_x, scale_y), layer,
                 t);
  return kHandlerNext;
}

// The bytes are the low halves of $9140 to $914A. They overlap those of the $9040 rows, so the
// byte alone does not identify an instruction and the two tables have to stay separate.
constexpr InstructionRow kRows[] = {
    {0x40, SetBackgroundML, "SET_BACKGROUND_ML"},
    {0x41, SelectBackgroundLayer, "SELECT_BACKGROUND_LAYER"},
    {0x42, SetBackgroundLayerShown, "SET_BACKGROUND_LAYER_SHOWN"},
    {0x43, SetBackgroundLayerPosition, "SET_BACKGROUND_LAYER_POSITION"},
    {0x44, SetBackgroundLayerFlags, "SET_BACKGROUND_LAYER_FLAGS"},
    {0x45, SetBackgroundLayerLevel, "SET_BACKGROUND_LAYER_LEVEL"},
    {0x46, SetBackgroundLayerBitmap, "SET_BACKGROUND_LAYER_BITMAP"},
    {0x47, SetBackgroundLayerScale, "SET_BACKGROUND_LAYER_SCALE"},
    {0x48, SetBackgroundLayerCurves, "SET_BACKGROUND_LAYER_CURVES"},
    {0x49, SetBackgroundLayerOffset, "SET_BACKGROUND_LAYER_OFFSET"},
    {0x4A, SetBackgroundLayerMotion, "SET_BACKGROUND_LAYER_MOTION"},
};

}  // namespace

// Hands out a view of the constant table; nothing is copied.
std::span<const InstructionRow> BackgroundLayerInstructionRows() { return kRows; }

}  // namespace kve
