// The generators of vector maps ($9110-$9117), of ripple tables ($9200, $9201) and of
// vector-and-distance maps ($9210, $9211). Each fills an existing map bitmap or a ripple slot;
// a missing map or one of another format ends the script with the map's message.
#include "graphics/bodies/distance_maps.h"
#include "graphics/bodies/height_field_maps.h"
#include "graphics/bodies/vector_maps.h"
#include "graphics/waves/wave_tables.h"
#include "instructions/display/display_arguments.h"
#include "instructions/display/display_instruction_rows.h"
#include "instructions/display/knobs_and_maps/failure_messages.h"

namespace kve {
namespace {

// Each handler pops its arguments, hands them to one generator and maps the returned code to a
// message. The vector map handlers go through EndOnVectorMapFailure, which knows the two refusals
// they share and accepts one more from the handler. The distance map handlers list all their codes
// themselves, and the wave table handlers check only for a bad ripple number. None of them pushes
// a result: the output is the filled map or table, and a code without a message simply lets the
// script continue.
constexpr char kMapMissing[] = "指定された出力先ビットマップ [ %d ] は存在しません";
constexpr char kNotVectorMap[] =
    "指定された出力先ビットマップ [ %d ] はベクトルマップではない、\n\n"
    "若しくは無効なピクセル数のベクトルマップです";
constexpr char kNotDistanceMap[] =
    "指定された出力先ビットマップ [ %d ] はベクトル＆ディスタンスマップではない、\n\n"
    "若しくは無効なピクセル数のベクトル＆ディスタンスマップです";
constexpr char kRippleNumber[] = "無効な波紋番号 [ %d ] が指定されました";

// Keeps the bits of a signed argument for the unsigned value slots of a failure message, so -5 is
// stored as 0xFFFFFFFB.
std::uint32_t U(std::int32_t value) { return static_cast<std::uint32_t>(value); }

// The vector-map refusals, with the row's own code and message last.
void EndOnVectorMapFailure(std::uint32_t code, std::uint32_t bitmap, CThread& t,
                           FailureMessage own = {0, nullptr}) {
  // The shared refusals are tested first: 0x80000001 for a missing bitmap and 0x80000003 for one
  // of the wrong format.
  EndOnFailure(code, {{0x80000001, kMapMissing, bitmap}, {0x80000003, kNotVectorMap, bitmap}}, t);
  // A handler without its own message leaves the default entry, code 0 with a null format.
  // Skipping it keeps a code of 0 from being matched to a message that does not exist.
  if (own.format != nullptr) EndOnFailure(code, {own}, t);
}

// Code 0x80000005 covers either range, so the message shows both.
std::uint32_t GenStretchVectorMap(CThread& t) {
  const auto [bitmap, x, y, range_x, range_y] = PopArguments<Bitmap, Int, Int, Word, Word>(t);
  EndOnVectorMapFailure(
      GenerateStretchVectorMap(bitmap, x, y, range_x, range_y), bitmap, t,
      {0x80000005, "無効な伸縮範囲 [ %d , %d ] が指定されました", range_x, range_y});
  return kHandlerNext;
}

// Passes no message of its own, so only the two shared refusals can end the script here.
std::uint32_t GenRandomVectorMap(CThread& t) {
  const auto [bitmap, range] = PopArguments<Bitmap, Int>(t);
  EndOnVectorMapFailure(GenerateRandomVectorMap(bitmap, range), bitmap, t);
  return kHandlerNext;
}

// Of the five values after the bitmap, only the period has its own refusal, 0x80000006, and only
// the period is quoted.
std::uint32_t GenRippleVectorMap(CThread& t) {
  const auto [bitmap, x, y, period, offset, amplitude] =
      PopArguments<Bitmap, Int, Int, Int, Int, Int>(t);
  EndOnVectorMapFailure(GenerateRippleVectorMap(bitmap, x, y, period, offset, amplitude), bitmap, t,
                        {0x80000006, "無効な波紋の周期 [ %d ] が指定されました", U(period)});
  return kHandlerNext;
}

// The last two values go to the generator as they are, and no refusal is reported for them.
std::uint32_t GenPolarVectorMap(CThread& t) {
  const auto [bitmap, x, y, first, second] = PopArguments<Bitmap, Int, Int, Int, Int>(t);
  EndOnVectorMapFailure(GeneratePolarVectorMap(bitmap, x, y, first, second), bitmap, t);
  return kHandlerNext;
}

// Code 0x80000008 does not tell which of angle and radius was refused, so both are printed.
std::uint32_t GenBendVectorMap(CThread& t) {
  const auto [bitmap, x, y, angle, radius] = PopArguments<Bitmap, Int, Int, Int, Int>(t);
  EndOnVectorMapFailure(GenerateBendVectorMap(bitmap, x, y, angle, radius), bitmap, t,
                        {0x80000008, "無効な湾曲角度 [ %d ] 、或いは半径 [ %d ] が指定されました",
                         U(angle), U(radius)});
  return kHandlerNext;
}

// Uses the same code as GenBendVectorMap but with a message about curvature. The curvature is
// already an unsigned word and needs no cast, while the radius is signed and does.
std::uint32_t GenCurvatureVectorMap(CThread& t) {
  const auto [bitmap, x, y, curvature, radius] = PopArguments<Bitmap, Int, Int, Word, Int>(t);
  EndOnVectorMapFailure(GenerateCurvatureVectorMap(bitmap, x, y, curvature, radius), bitmap, t,
                        {0x80000008, "無効な湾曲度 [ %d ] 、或いは半径 [ %d ] が指定されました",
                         curvature, U(radius)});
  return kHandlerNext;
}

// Two waves are given one after the other, each as period, phase and amplitude. The generator
// takes the six values in the same order.
std::uint32_t GenWaveVectorMap(CThread& t) {
  const auto [bitmap, period_a, phase_a, amplitude_a, period_b, phase_b, amplitude_b] =
      PopArguments<Bitmap, Int, Int, Int, Int, Int, Int>(t);
  EndOnVectorMapFailure(
      GenerateWaveVectorMap(bitmap, period_a, phase_a, amplitude_a, period_b, phase_b, amplitude_b),
      bitmap, t);
  return kHandlerNext;
}

std::uint32_t GenLensVectorMap(CThread& t) {
  const auto [bitmap, x1, y1, x, y, extra] = PopArguments<Bitmap, Int, Int, Int, Int, Int>(t);
  EndOnVectorMapFailure(GenerateLensVectorMap(bitmap, x1, y1, x, y, extra), bitmap, t);
  return kHandlerNext;
}

// The first argument is a ripple number, not a bitmap, so the map messages do not apply. Code 16
// is the one refusal reported.
std::uint32_t GenWaveTable(CThread& t) {
  const auto [ripple, period, amplitude, blank, repeat] =
      PopArguments<Word, Word, Int, Word, Word>(t);
  EndOnFailure(GenerateWaveTable(ripple, period, amplitude, blank, repeat),
               {{16, kRippleNumber, ripple}}, t);
  return kHandlerNext;
}

// Like GenWaveTable, with the two fade values placed between amplitude and blank; the refusal is
// the same.
std::uint32_t GenFadingWaveTable(CThread& t) {
  const auto [ripple, period, amplitude, fade_in, fade_out, blank, repeat] =
      PopArguments<Word, Word, Int, Word, Word, Word, Word>(t);
  EndOnFailure(GenerateFadingWaveTable(ripple, period, amplitude, fade_in, fade_out, blank, repeat),
               {{16, kRippleNumber, ripple}}, t);
  return kHandlerNext;
}

// Does not use EndOnVectorMapFailure, because 0x80000003 has to name the vector-and-distance
// format here. Code 0x80000009 quotes the refused ripple type.
std::uint32_t GenRippleDistanceMap(CThread& t) {
  const auto [bitmap, type, x, y, period] = PopArguments<Bitmap, Word, Int, Int, Int>(t);
  EndOnFailure(GenerateRippleDistanceMap(bitmap, type, x, y, period),
               {{0x80000001, kMapMissing, bitmap},
                {0x80000003, kNotDistanceMap, bitmap},
                {0x80000009, "無効な波紋タイプ [ %d ] が指定されました", type}},
               t);
  return kHandlerNext;
}

// Shares the two bitmap refusals with GenRippleDistanceMap, but a bad type has its own code,
// 0x8000000A.
std::uint32_t GenVibrationMap(CThread& t) {
  const auto [bitmap, type] = PopArguments<Bitmap, Word>(t);
  EndOnFailure(GenerateVibrationMap(bitmap, type),
               {{0x80000001, kMapMissing, bitmap},
                {0x80000003, kNotDistanceMap, bitmap},
                {0x8000000A, "無効な振動タイプ [ %d ] が指定されました", type}},
               t);
  return kHandlerNext;
}

// Low bytes within group $91, so 0x10 stands for $9110.
constexpr InstructionRow kVectorMapRows[] = {
    {0x10, GenStretchVectorMap, "GEN_STRETCH_VECTOR_MAP"},
    {0x11, GenRandomVectorMap, "GEN_RANDOM_VECTOR_MAP"},
    {0x12, GenRippleVectorMap, "GEN_RIPPLE_VECTOR_MAP"},
    {0x13, GenPolarVectorMap, "GEN_POLAR_VECTOR_MAP"},
    {0x14, GenBendVectorMap, "GEN_BEND_VECTOR_MAP"},
    {0x15, GenCurvatureVectorMap, "GEN_CURVATURE_VECTOR_MAP"},
    {0x16, GenWaveVectorMap, "GEN_WAVE_VECTOR_MAP"},
    {0x17, GenLensVectorMap, "GEN_LENS_VECTOR_MAP"},
};

// Low bytes within group $92. 0x10 and 0x11 occur in the table above as well, so the two tables
// must be handed out for different groups.
constexpr InstructionRow kRippleMapRows[] = {
    {0x00, GenWaveTable, "GEN_WAVE_TABLE"},
    {0x01, GenFadingWaveTable, "GEN_FADING_WAVE_TABLE"},
    {0x10, GenRippleDistanceMap, "GEN_RIPPLE_DISTANCE_MAP"},
    {0x11, GenVibrationMap, "GEN_VIBRATION_MAP"},
};

}  // namespace

std::span<const InstructionRow> VectorMapInstructionRows() { return kVectorMapRows; }
std::span<const InstructionRow> RippleMapInstructionRows() { return kRippleMapRows; }

}  // namespace kve
