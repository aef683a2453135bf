// $C000-$C02D particle screens and the engine-wide particle patterns.
#include <array>
#include <tuple>
#include <vector>

#include "display/manager/dsp_obj_mngr.h"
#include "display/particles/particle_patterns.h"
#include "graphics/graphic_mngr.h"
#include "instructions/display/display_arguments.h"
#include "instructions/display/display_instruction_rows.h"
#include "instructions/display/display_messages.h"
#include "instructions/display/display_services.h"
#include "instructions/display/particle_services.h"
#include "instructions/display/pool_rows.h"
#include "interpreter/vm/argument_validators.h"
#include "interpreter/vm/fatal_error.h"

namespace kve {
namespace {

using display_messages::kParticleScreenHandle;

// A named array rather than a literal, because SizedCreateRow takes the message as a template
// argument and a string literal cannot be one.
constexpr char kScreensFull[] =
    "これ以上、パーティクルスクリーンオブジェクトを生成することはできません";
// Takes the pattern as a signed number. The limit, environment, single-image and pattern rows use
// this text, while the rows that also take a kind use kObjectPattern.
constexpr char kPatternNumber[] = "無効なパターン番号 [ %d ] が指定されました";
constexpr char kParticleKind[] = "無効なパーティクルタイプ [ %d ] が指定されました";
constexpr char kObjectPattern[] = "無効なオブジェクトパターン [ %d ] が指定されました";
// Bitmap numbers past the table count as missing.
constexpr std::uint32_t kLastBitmap = 16383;
// Shares the result variable with the kParticle codes, and has no case of its own: the switches
// that report it do so through their default branch.
constexpr std::uint32_t kImageMissing = 0x80000004;

// Gives the %d messages the signed value they expect, so a script's 0xFFFFFFFF is shown as -1.
std::int32_t S(std::uint32_t value) { return static_cast<std::int32_t>(value); }

// Being noreturn, it can end a switch case or a function without a break or a return after it.
[[noreturn]] void ReportScreenHandle(CThread& t) {
  ReportFatalScriptError(kParticleScreenHandle, t);
}

// Ends the script on a setter's invalid handle (0).
void RequireHandled(std::uint32_t result, CThread& t) {
  if (result == 0) ReportScreenHandle(t);
}

// A manager row that answers 1 done, 0 invalid handle, with the handle and the values.
template <auto set, typename... Kinds>
std::uint32_t HandledRow(CThread& t) {
  // The tuple is spread into the member call, so one template serves setters with different
  // parameter lists. With no Kinds the handle alone is passed, as for INVALIDATE_PARTICLE_SCREEN.
  // The Kinds must match the setter's parameters after the handle, in the same order.
  const auto arguments = PopArguments<Handle, Kinds...>(t);
  RequireHandled(
      std::apply([&](auto... values) { return (DisplayManager(t).*set)(values...); }, arguments),
      t);
  return kHandlerNext;
}

std::uint32_t PlaceScreen(CThread& t) {
  const auto [handle, x, y, mode, level, priority] =
      PopArguments<Handle, Int, Int, Word, Word, Word>(t);
  // The first check that fails chooses the message: priority, then level, then mode. All three
  // come before the manager call, so a refused value moves nothing and is reported ahead of an
  // invalid handle.
  CheckPriority(priority, t);
  CheckEffectLevel(level, t);
  CheckEffectMode(mode, t);
  RequireHandled(DisplayManager(t).PlacePrtclScrn(handle, x, y, mode, level, priority), t);
  return kHandlerNext;
}

// A word per layer from the array; nothing for a count the manager refuses, or for a single
// layer without an array.
std::vector<std::uint32_t> LayerWords(std::uint32_t pointer, std::uint32_t count, CThread& t) {
  std::vector<std::uint32_t> words;
  // The count is limited before any script memory is touched, so at most 16 words (64 bytes) are
  // read. A count of 17 gives an empty vector and leaves the refusal to the manager. A count of 1
  // with pointer 0 is also empty, but a count of 2 with pointer 0 still goes to the memory access.
  if (count < 1 || count > 16 || (count == 1 && pointer == 0)) return words;
  const std::uint8_t* record = AccessScriptMemory(pointer, std::uint64_t{count} * 4, t);
  for (std::uint32_t i = 0; i < count; ++i) words.push_back(ReadWord(record, i));
  return words;
}

std::uint32_t SetLayers(CThread& t) {
  // The two array pointers lie above the handle and count on the stack, so they are popped first,
  // the later one before the earlier. They can be read only once the count is known.
  const std::uint32_t second = t.Pop();
  const std::uint32_t first = t.Pop();
  const auto [handle, count] = PopArguments<Handle, Word>(t);
  const std::vector<std::uint32_t> thicknesses = LayerWords(first, count, t);
  const std::vector<std::uint32_t> depths = LayerWords(second, count, t);
  // An empty vector is passed as a null pointer, never as the data() of an empty vector. The
  // vectors are locals that must live until the call is over.
  switch (DisplayManager(t).SetPrtclScrnLayers(handle, count,
                                               thicknesses.empty() ? nullptr : thicknesses.data(),
                                               depths.empty() ? nullptr : depths.data())) {
    case 7:
      ReportFatalScriptErrorF(t, "無効なレイヤー数 [ %d ] が指定されました", S(count));
    case 8:
      ReportFatalScriptError("指定された相対プライオリティの中に無効なものが存在します", t);
    case -1:
      ReportScreenHandle(t);
    default:
      return kHandlerNext;
  }
}

std::uint32_t SetAutoUpdate(CThread& t) {
  const auto [handle, interval] = PopArguments<Handle, Word>(t);
  // The list of self-updating screens belongs to the particle services, not to the manager, but
  // the answer follows the same rule of 0 for an invalid handle. An interval of 0 is a valid
  // request that takes the screen off the list.
  RequireHandled(SetPrtclScrnAutoUpdate(handle, interval), t);
  return kHandlerNext;
}

std::uint32_t SetView(CThread& t) {
  std::array<std::int32_t, 9> values{};
  // The last value pushed is on top, so the array is filled from index 8 down to 0. Testing i
  // before the decrement ends the loop at 0 without an unsigned index wrapping.
  for (std::size_t i = values.size(); i-- > 0;) values[i] = S(t.Pop());
  const auto [handle] = PopArguments<Handle>(t);
  switch (DisplayManager(t).SetPrtclScrnView(handle, values)) {
    case 3:
      // The value at index 6 is the scale the manager refused, so the index must follow any change
      // to the order of the nine arguments.
      ReportFatalScriptErrorF(t, "無効な縮尺 [ %d ] が指定されました", values[6]);
    case -1:
      ReportScreenHandle(t);
    default:
      return kHandlerNext;
  }
}

std::uint32_t SetInterval(CThread& t) {
  const auto [handle, ms] = PopArguments<Handle, Word>(t);
  // The range of the interval is decided by the manager; this row only turns code 4 into a message
  // with the value and -1 into the handle message.
  switch (DisplayManager(t).SetPrtclScrnInterval(handle, ms)) {
    case 4:
      ReportFatalScriptErrorF(t, "無効な処理間隔 [ %d ] が指定されました", S(ms));
    case -1:
      ReportScreenHandle(t);
    default:
      return kHandlerNext;
  }
}

std::uint32_t SetWind(CThread& t) {
  std::array<std::int32_t, 11> values{};
  // Eleven values are taken from the top down, the first pop landing in values[10], and only then
  // is the handle within reach.
  for (std::size_t i = values.size(); i-- > 0;) values[i] = S(t.Pop());
  const auto [handle] = PopArguments<Handle>(t);
  RequireHandled(DisplayManager(t).SetPrtclScrnWind(handle, values), t);
  return kHandlerNext;
}

// Snow and firefly limits differ only in the manager method, so both rows share this body. Code 6
// refuses the maximum, 10 the pattern and -1 the handle. The maximum is popped as a signed Int and
// needs no conversion for its message.
template <std::int32_t (DCDspObjMngr::*set)(std::uint32_t, std::uint32_t, std::int32_t,
                                            std::uint32_t)>
std::uint32_t SetLimit(CThread& t) {
  const auto [handle, pattern, maximum, interval] = PopArguments<Handle, Word, Int, Word>(t);
  switch ((DisplayManager(t).*set)(handle, pattern, maximum, interval)) {
    case 6:
      ReportFatalScriptErrorF(t, "無効な最大オブジェクト数 [ %d ] が指定されました", maximum);
    case 10:
      ReportFatalScriptErrorF(t, kPatternNumber, S(pattern));
    case -1:
      ReportScreenHandle(t);
    default:
      return kHandlerNext;
  }
}

std::uint32_t SetFireflyEnvironment(CThread& t) {
  std::array<std::int32_t, 14> values{};
  // These 14 values sit above the handle and pattern, so they have to be popped before
  // PopArguments can reach those two.
  for (std::size_t i = values.size(); i-- > 0;) values[i] = S(t.Pop());
  const auto [handle, pattern] = PopArguments<Handle, Word>(t);
  switch (DisplayManager(t).SetPrtclScrnFireflyEnvironment(handle, pattern, values)) {
    case 10:
      ReportFatalScriptErrorF(t, kPatternNumber, S(pattern));
    case -1:
      ReportScreenHandle(t);
    default:
      return kHandlerNext;
  }
}

// The count bitmaps from first: 0x80000004 at the first that is missing (numbers past the
// table count as missing). At most one image past the frame limit is kept, enough for the
// pattern tables to refuse the count.
std::uint32_t LookUpImages(std::uint32_t first, std::uint32_t count,
                           std::vector<ImageDescriptor>& images) {
  DCGraphicMngr* bitmaps = GetGraphicMngr();
  // The 64-bit counter keeps first + i from wrapping: first 0xFFFFFFFF with i 1 gives 0x100000000,
  // which is past the table, not bitmap 0. It also bounds the work, since a huge count ends at the
  // first number above 16383. A count of 0 succeeds with no images.
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t number = first + i;
    ImageDescriptor image;
    if (number > kLastBitmap || bitmaps == nullptr ||
        bitmaps->GetBitmapDescriptor(&image, static_cast<std::int32_t>(number)) == 0)
      return kImageMissing;
    // The test uses <=, so the vector can grow to one more than kParticleMaxFrames. Later bitmaps
    // are still looked up, and a missing one among them is still reported.
    if (images.size() <= kParticleMaxFrames) images.push_back(image);
  }
  return 0;
}

// The popped values are kept together unchanged, because a failure message may need any of kind,
// pattern, count or first after the work has failed.
struct ImageArguments {
  std::uint32_t kind, pattern, count, first, a, b, scale;
};

// The failures every particle image row shares.
[[noreturn]] void ReportImageFailure(std::uint32_t code, const ImageArguments& args, CThread& t) {
  switch (code) {
    case kParticleBadKind:
      ReportFatalScriptErrorF(t, kParticleKind, S(args.kind));
    case kParticleBadPattern:
      ReportFatalScriptErrorF(t, kObjectPattern, S(args.pattern));
    case kParticleUnfitImage:
      // The range shown is inclusive: first 10 and count 3 print as 10 to 12.
      ReportFatalScriptErrorF(
          t, "指定されたビットマップ [ %d ～%d ] の中に適合しないものが含まれています",
          S(args.first), S(args.first + args.count - 1));
    case kParticleBadImageCount:
      ReportFatalScriptErrorF(t, "無効なビットマップ数 [ %d ] が指定されました", S(args.count));
    // Takes kImageMissing and any code without a case. The message names the first bitmap of the
    // range, not the one that was missing.
    default:
      ReportFatalScriptErrorF(t, display_messages::kBitmapMissing, S(args.first));
  }
}

// The images and speeds of $C018 and $C01A, or the failure's code.
std::uint32_t PrepareImages(const ImageArguments& args, std::vector<ImageDescriptor>& images,
                            std::array<std::uint32_t, 2>& speeds) {
  // A missing bitmap stops here, before the kind and pattern are looked at, so it is the failure
  // reported when several arguments are wrong.
  if (const std::uint32_t code = LookUpImages(args.first, args.count, images); code != 0)
    return code;
  // Speeds follow the control mode in force at this moment. A later SET_PARTICLE_CONTROL_MODE only
  // stores the new mode and recomputes nothing, so scripts must set the mode before the images.
  speeds = ParticleImageSpeeds(GetParticleControlMode(), args.a, args.b, args.scale);
  return 0;
}

ImageArguments PopImageArguments(CThread& t) {
  const auto [kind, pattern, count, first, a, b, scale] =
      PopArguments<Word, Word, Word, Bitmap, Word, Word, Word>(t);
  return {kind, pattern, count, first, a, b, scale};
}

std::uint32_t SetImages(CThread& t) {
  const ImageArguments args = PopImageArguments(t);
  std::vector<ImageDescriptor> images;
  std::array<std::uint32_t, 2> speeds{};
  std::uint32_t code = PrepareImages(args, images, speeds);
  // Runs only when every bitmap was found. The images go in as a whole vector, whose size stands
  // for the count the pattern tables may refuse.
  if (code == 0) code = SetParticleImages(args.kind, args.pattern, images, speeds[0], speeds[1]);
  if (code != 0) ReportImageFailure(code, args, t);
  return kHandlerNext;
}

std::uint32_t SetSecondImages(CThread& t) {
  // The level was pushed after the seven shared arguments, so it has to come off before
  // PopImageArguments. Swapping the two would shift every argument by one.
  const std::uint32_t level = t.Pop();
  const ImageArguments args = PopImageArguments(t);
  CheckMixRatio(level, t);
  std::vector<ImageDescriptor> images;
  std::array<std::uint32_t, 2> speeds{};
  std::uint32_t code = PrepareImages(args, images, speeds);
  if (code == 0) {
    code = SetFireflySecondImages(args.kind, args.pattern, images, speeds[0], speeds[1], level);
  }
  if (code != 0) ReportImageFailure(code, args, t);
  // Reached only after the pattern was accepted, as ReportImageFailure does not return. The
  // manager then gets just the kind and pattern, so the new images must already be stored.
  DisplayManager(t).ApplyFireflySecondImageToAll(args.kind, args.pattern);
  return kHandlerNext;
}

std::uint32_t SetSecondImageLevel(CThread& t) {
  const auto [kind, pattern, level] = PopArguments<Word, Word, Word>(t);
  CheckMixRatio(level, t);
  // Unlike most switches here, success is the listed case 0 and the default is a failure: any
  // further code is reported as a pattern without a second image.
  switch (SetParticleSecondImageLevel(kind, pattern, level)) {
    case 0:
      return kHandlerNext;
    case kParticleBadKind:
      ReportFatalScriptErrorF(t, kParticleKind, S(kind));
    case kParticleBadPattern:
      ReportFatalScriptErrorF(t, kObjectPattern, S(pattern));
    default:
      ReportFatalScriptErrorF(t,
                              "パーティクルタイプ [ %d ] のオブジェクトパターン [ %d ] "
                              "には別イメージが設定されていません",
                              S(kind), S(pattern));
  }
}

std::uint32_t SetControlMode(CThread& t) {
  const auto [mode] = PopArguments<Word>(t);
  // The comparison is unsigned, so a negative mode is refused as well: -1 arrives as 0xFFFFFFFF
  // and is printed as -1 again.
  if (mode > 2) ReportFatalScriptErrorF(t, "無効な制御モード [ %d ] が指定されました", S(mode));
  SetParticleControlMode(mode);
  return kHandlerNext;
}

// One image of the kind without timings.
template <std::uint32_t kind>
std::uint32_t SetSingleImage(CThread& t) {
  const auto [pattern, bitmap] = PopArguments<Word, Bitmap>(t);
  std::vector<ImageDescriptor> images;
  std::uint32_t code = LookUpImages(bitmap, 1, images);
  // The kind is fixed by the template, so a script cannot pass a wrong one. Both speeds are 0,
  // which makes the control mode irrelevant to these rows.
  if (code == 0) code = SetParticleImages(kind, pattern, images, 0, 0);
  switch (code) {
    case 0:
      return kHandlerNext;
    case kParticleBadPattern:
      ReportFatalScriptErrorF(t, kPatternNumber, S(pattern));
    case kParticleUnfitImage:
      ReportFatalScriptErrorF(t, "指定されたビットマップ [ %d ] はパーティクルには使用できません",
                              S(bitmap));
    default:
      ReportFatalScriptErrorF(t, display_messages::kBitmapMissing, S(bitmap));
  }
}

// The values in order, the one at `from_record` taken from the first word of the record that
// comes after the values before it.
template <std::size_t N, std::size_t from_record>
std::array<std::int32_t, N> PopPatternValues(CThread& t) {
  std::array<std::int32_t, N> values{};
  for (std::size_t i = N; i-- > 0;) {
    // The record must be popped at its own turn in the downward walk. For the firefly row, with 17
    // values and the record at 13, indexes 16 to 14 come off first, then the record, then 12 to 0.
    // For snow the record is at 9, the last value, and comes off first.
    values[i] = i == from_record ? S(ReadWord(Record<4>::Pop(t), 0)) : S(t.Pop());
  }
  return values;
}

std::uint32_t SetSnowPatternRow(CThread& t) {
  const auto values = PopPatternValues<10, 9>(t);
  // The pattern number lies beneath all the values and is read last. It is also the only argument
  // this row reports on.
  const auto [pattern] = PopArguments<Word>(t);
  if (!SetSnowPattern(pattern, values)) ReportFatalScriptErrorF(t, kPatternNumber, S(pattern));
  return kHandlerNext;
}

std::uint32_t SetFireflyPatternRow(CThread& t) {
  const auto values = PopPatternValues<17, 13>(t);
  const auto [pattern] = PopArguments<Word>(t);
  if (!SetFireflyPattern(pattern, values)) ReportFatalScriptErrorF(t, kPatternNumber, S(pattern));
  return kHandlerNext;
}

// Snow and firefly use the same templates for their limit and single-image rows, told apart by the
// method or kind given. Setters listed through HandledRow must answer 0 for an invalid handle;
// those that answer -1 or other codes have handlers of their own.
constexpr InstructionRow kRows[] = {
    {0x00,
     SizedCreateRow<&DCDspObjMngr::CreatePrtclScrn, kScreensFull, display_messages::kScreenSize>,
     "CREATE_PARTICLE_SCREEN"},
    {0x01, DeleteRow<&DCDspObjMngr::DeletePrtclScrn, kParticleScreenHandle>,
     "DELETE_PARTICLE_SCREEN"},
    {0x04, DisplayStateRow<&DCDspObjMngr::SetPrtclScrnDisplayState, kParticleScreenHandle>,
     "SET_PARTICLE_SCREEN_DISPLAY_STATE"},
    {0x05, PlaceScreen, "PLACE_PARTICLE_SCREEN"},
    {0x06, SetLayers, "SET_PARTICLE_SCREEN_LAYERS"},
    {0x08, HandledRow<&DCDspObjMngr::InvalidatePrtclScrn>, "INVALIDATE_PARTICLE_SCREEN"},
    {0x09, SetAutoUpdate, "SET_PARTICLE_SCREEN_AUTO_UPDATE"},
    {0x0A, HandledRow<&DCDspObjMngr::SetPrtclScrnRedrawLimit, Word>,
     "SET_PARTICLE_SCREEN_REDRAW_LIMIT"},
    {0x0B, SetView, "SET_PARTICLE_SCREEN_VIEW"},
    {0x0C, SetInterval, "SET_PARTICLE_SCREEN_INTERVAL"},
    // The value counts one-millisecond steps to run ahead.
    {0x0D, HandledRow<&DCDspObjMngr::AdvancePrtclScrn, Int>, "ADVANCE_PARTICLE_SCREEN"},
    {0x0F, HandledRow<&DCDspObjMngr::ClearPrtclScrnParticles>, "CLEAR_PARTICLES"},
    {0x10, SetWind, "SET_PARTICLE_WIND"},
    {0x18, SetImages, "SET_PARTICLE_IMAGES"},
    {0x1A, SetSecondImages, "SET_FIREFLY_SECOND_IMAGES"},
    {0x1B, SetSecondImageLevel, "SET_PARTICLE_SECOND_IMAGE_LEVEL"},
    {0x1F, SetControlMode, "SET_PARTICLE_CONTROL_MODE"},
    {0x20, SetLimit<&DCDspObjMngr::SetPrtclScrnSnowLimit>, "SET_SNOW_LIMIT"},
    {0x24, SetSingleImage<kParticleKindSnow>, "SET_SNOW_IMAGE"},
    {0x25, SetSnowPatternRow, "SET_SNOW_PATTERN"},
    {0x28, SetLimit<&DCDspObjMngr::SetPrtclScrnFireflyLimit>, "SET_FIREFLY_LIMIT"},
    {0x29, SetFireflyEnvironment, "SET_FIREFLY_ENVIRONMENT"},
    {0x2C, SetSingleImage<kParticleKindFirefly>, "SET_FIREFLY_IMAGE"},
    {0x2D, SetFireflyPatternRow, "SET_FIREFLY_PATTERN"},
};

}  // namespace

std::span<const InstructionRow> ParticleInstructionRows() { return kRows; }

}  // namespace kve
