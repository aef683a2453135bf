// $90C0-$90CF: bitmaps from and to picture and image files, the preloaded pictures, and the
// transforms that make a new bitmap from another (mirror, halve, fit, 3-D, tone curve, encode).
#include <cstring>
#include <string>

#include "graphics/bodies/bitmap_encoding.h"
#include "graphics/bodies/blit_bodies.h"
#include "graphics/bodies/body_bitmaps.h"
#include "graphics/bodies/effect_bodies.h"
#include "graphics/bodies/resize_bodies.h"
#include "graphics/filters/tone_curve.h"
#include "graphics/geometry/quad_transform.h"
#include "graphics/pictures/bitmap_files.h"
#include "graphics/pictures/common_image_files.h"
#include "instructions/display/display_arguments.h"
#include "instructions/display/display_instruction_rows.h"
#include "interpreter/vm/argument_validators.h"
#include "interpreter/vm/fatal_error.h"

namespace kve {
namespace {

// Connects script instructions to the graphics core for picture files, preloaded pictures, bitmap
// transforms, tone curves and encoding. A handler pops its arguments, calls one body and then
// follows one of two paths. Loading, saving and preloading push a result the script can test,
// while the transforms, curves and encoder end the script with a message when the body refuses.
// Pointers from the script are resolved against script memory before data is read or written
// through them. The pixels and curves themselves live in the graphics core, reached by number.
constexpr ResultCode kMirrorDirectionRefused = 0x80000016;
// Used by both the tone-curve effect and the encoder, and reported by both as an unsupported pixel
// mode.
constexpr ResultCode kEncodeFormatRefused = 0x80000011;
constexpr ResultCode kSourceTooSmall = 0x80000006;
constexpr ResultCode kToneCurveUnknown = 0x8000000F;
constexpr ResultCode kToneCurveBadPoint = 0x80000010;
// A second code for the same refusal as the one above; SetToneCurveInstruction gives both the same
// message.
constexpr ResultCode kToneCurveBadPointPlain = 22;

// The messages print numbers with %d, which expects a signed value. A script that passed -1 holds
// 0xFFFFFFFF here and sees -1 in the message again.
std::int32_t Signed(std::uint32_t value) { return static_cast<std::int32_t>(value); }
// Passing a null pointer to %s is undefined, so an absent name is shown as empty text. The file
// loader and saver are given their path through this as well.
const char* Shown(const char* name) { return name != nullptr ? name : ""; }

// 0x80000009 and 0x8000000A of the rows that make a bitmap from another.
void ReportTargetOrSource(CThread& t, ResultCode code, std::uint32_t dst, std::uint32_t src) {
  // Does nothing for other codes, so callers can test for their own codes before or after it.
  if (code == kBodyBadDestination)
    ReportFatalScriptErrorF(t, "出力先に指定されたビットマップ [ %d ] は無効です", Signed(dst));
  if (code == kBodyBadSource)
    ReportFatalScriptErrorF(t, "参照元に指定されたビットマップ [ %d ] は無効です", Signed(src));
}

std::uint32_t CreateBitmapFromHeader(CThread& t) {
  const auto [bitmap, archive, file] = PopArguments<Bitmap, Text, Text>(t);
  CheckBitmapNumber(bitmap, t);
  // The body receives archive and file as they were popped, null included; only the messages
  // replace a null by empty text.
  switch (CreateBitmapFromPictureHeader(bitmap, archive, file)) {
    case kHeaderNotAPicture:
      ReportFatalScriptErrorF(t, "指定されたファイル [ %s : %s ] はBG形式ではありません",
                              Shown(archive), Shown(file));
    case kNoPictureData:
      ReportFatalScriptErrorF(t, "指定されたファイル [ %s : %s ] は存在しません", Shown(archive),
                              Shown(file));
    default:
      return kHandlerNext;
  }
}

// The missing part's name is written only when it fits behind the out pointer with its NUL.
std::uint32_t FindMissingCompositePart(CThread& t) {
  // Popped by hand, last argument first: name, archive, then the out pointer. The raw pointer is
  // kept because the error report needs it after the translation.
  const char* name = Text::Pop(t);
  const char* archive = Text::Pop(t);
  const std::uint32_t out_pointer = t.Pop();
  const std::span<std::uint8_t> out = TranslatePointer(out_pointer, t);
  std::string missing;
  const std::uint32_t all_exist = MatchCompositePartName(&missing, archive, name);
  // Nothing is written when all parts exist or when the pointer leads to no memory. The result is
  // pushed in either case, so a script can ask without supplying a buffer.
  if (all_exist == 0 && out.data() != nullptr) {
    // The extra byte is the NUL: a name of 7 bytes needs 8 behind the pointer. The test stands
    // before the copy, so a name that does not fit is not written in part.
    if (missing.size() + 1 > out.size()) ReportInvalidPointer(out_pointer, t);
    std::memcpy(out.data(), missing.c_str(), missing.size() + 1);
  }
  t.Push(all_exist);
  return kHandlerNext;
}

std::uint32_t MirrorBitmapInstruction(CThread& t) {
  const auto [dst, src, direction] = PopArguments<Bitmap, Bitmap, Word>(t);
  CheckBitmapNumber(dst, t);
  CheckBitmapNumber(src, t);
  const ResultCode code = MirrorBitmap(dst, src, direction);
  // Bad bitmaps are dealt with first; the direction code is separate and passes through this call
  // untouched.
  ReportTargetOrSource(t, code, dst, src);
  if (code == kMirrorDirectionRefused)
    ReportFatalScriptErrorF(t, "無効な方向 [ %d ] が指定されました", Signed(direction));
  return kHandlerNext;
}

std::uint32_t HalveBitmap(CThread& t) {
  const auto [dst, src] = PopArguments<Bitmap, Bitmap>(t);
  CheckBitmapNumber(dst, t);
  CheckBitmapNumber(src, t);
  const ResultCode code = CreateHalfSizeBitmap(dst, src);
  // A source that exists but is too small has its own code, distinct from the invalid-source code
  // reported below.
  if (code == kSourceTooSmall)
    ReportFatalScriptErrorF(t, "参照元に指定されたビットマップ [ %d ] は小さすぎます", Signed(src));
  ReportTargetOrSource(t, code, dst, src);
  return kHandlerNext;
}

std::uint32_t LoadImageFileInstruction(CThread& t) {
  const auto [bitmap, path, flag] = PopArguments<Bitmap, Text, Int>(t);
  CheckBitmapNumber(bitmap, t);
  // A failed load does not end the script. It pushes 0 for success, 1 for a missing file, 2 for an
  // unsupported one and 0xFFFFFFFF, which is -1 when signed, for anything else. Only the bitmap
  // number is checked with a fatal report.
  switch (LoadImageFile(bitmap, Shown(path), flag)) {
    case kResultOk:
      t.Push(0);
      break;
    case kLoadImageMissing:
      t.Push(1);
      break;
    case kLoadImageUnsupported:
      t.Push(2);
      break;
    default:
      t.Push(0xFFFFFFFF);
  }
  return kHandlerNext;
}

// The file is written where the script says: that is what the instruction is for.
std::uint32_t SaveBitmapFileInstruction(CThread& t) {
  const auto [path, type, quality, bitmap] = PopArguments<Text, Word, Int, Bitmap>(t);
  CheckBitmapNumber(bitmap, t);
  // Success and the catch-all value match those of the image loader, but the specific failures are
  // 3, 4 and 5, so they cannot be confused with the loader's 1 and 2.
  switch (SaveBitmapFile(Shown(path), type, quality, bitmap)) {
    case kResultOk:
      t.Push(0);
      break;
    case kSaveBitmapEmpty:
      t.Push(3);
      break;
    case kSaveNotSupported:
      t.Push(4);
      break;
    case kSaveFailed:
      t.Push(5);
      break;
    default:
      t.Push(0xFFFFFFFF);
  }
  return kHandlerNext;
}

// The size the script gives must lie behind its data pointer.
std::uint32_t PreloadBitmap(CThread& t) {
  // The size is on top of the stack and is needed to check the data pointer beneath it, so these
  // two come off by hand before the names.
  const std::uint32_t size = t.Pop();
  const std::uint8_t* data = AccessScriptMemory(t.Pop(), size, t);
  const auto [archive, file] = PopArguments<Text, Text>(t);
  // The body answers 0 for success while the script gets 1 for success, hence the reversal.
  t.Push(PreloadBitmapFile(archive, file, {data, size}) == 0 ? 1 : 0);
  return kHandlerNext;
}

std::uint32_t LoadPreloadedBitmap(CThread& t) {
  const auto [bitmap, archive, file, keep] = PopArguments<Bitmap, Text, Text, Word>(t);
  CheckBitmapNumber(bitmap, t);
  // The body's last argument is the opposite of the script's word: it is true when keep is 0. A
  // failed load pushes 0 and lets the script continue.
  t.Push(LoadBitmapFromPreload(bitmap, archive, file, keep == 0) == kResultOk ? 1 : 0);
  return kHandlerNext;
}

std::uint32_t DrawBitmap3DInstruction(CThread& t) {
  // The eighteen names and the eighteen types below match by position only. A swap between two
  // values of the same type, such as pitch and heading, would still compile.
  const auto [dst, x, y, src, anchor_x, anchor_y, scale_x, scale_y, translate_x, translate_y,
              translate_z, pitch, heading, bank, order, distance, mode, level] =
      PopArguments<Bitmap, Int, Int, Bitmap, Int, Int, Word, Word, Int, Int, Int, Int, Int, Int,
                   Word, Int, Word, Word>(t);
  QuadTransform transform;
  transform.position_x = x;
  transform.position_y = y;
  transform.anchor_x = anchor_x;
  transform.anchor_y = anchor_y;
  transform.scale_x = scale_x;
  transform.scale_y = scale_y;
  transform.translate_x = translate_x;
  transform.translate_y = translate_y;
  transform.translate_z = translate_z;
  transform.pitch = pitch;
  transform.heading = heading;
  transform.bank = bank;
  transform.order = order;
  transform.distance = distance;
  const ResultCode code = DrawBitmap3D(dst, src, transform, mode, level);
  // This row words a bad destination differently, so it has to be tested before the shared helper,
  // which would otherwise report it in its own words. What is left for the helper is the bad
  // source.
  if (code == kBodyBadDestination)
    ReportFatalScriptErrorF(t, "生成先に指定されたビットマップ [ %d ] は無効です", Signed(dst));
  ReportTargetOrSource(t, code, dst, src);
  return kHandlerNext;
}

std::uint32_t WarpBitmap(CThread& t) {
  const auto [dst, src] = PopArguments<Bitmap, Bitmap>(t);
  // The transform itself is an aspect-keeping fit. Neither number goes through CheckBitmapNumber;
  // the target and source codes of the body are what gets reported.
  ReportTargetOrSource(t, FitBitmapKeepingAspect(dst, src), dst, src);
  return kHandlerNext;
}

// Three via-points (red, green, blue) of two words each; the null pointer deletes the curve.
std::uint32_t SetToneCurveInstruction(CThread& t) {
  // The pointer is on top of the stack, so it is taken before the curve number.
  const std::uint32_t points_pointer = t.Pop();
  const auto [curve] = PopArguments<Word>(t);
  ToneCurvePoint points[3];
  const ToneCurvePoint* via = nullptr;
  // The null pointer is a valid request, so it is tested before script memory is accessed; via
  // then stays null and tells SetToneCurve to delete.
  if (points_pointer != 0) {
    // Copying into a local array gives the body properly typed and aligned points, whatever the
    // alignment of the script's address.
    std::memcpy(points, AccessScriptMemory(points_pointer, sizeof points, t), sizeof points);
    via = points;
  }
  switch (SetToneCurve(curve, via)) {
    case kToneCurveUnknown:
      ReportFatalScriptErrorF(t, "登録先に指定されたトーンカーブの識別番号 [ %d ] は無効です",
                              Signed(curve));
    case kToneCurveBadPoint:
    case kToneCurveBadPointPlain:
      ReportFatalScriptErrorF(t,
                              "識別番号 [ %d ] に登録しようとしたトーンカーブの経由座標の中に無効な"
                              "ものが含まれています",
                              Signed(curve));
    default:
      return kHandlerNext;
  }
}

std::uint32_t ApplyToneCurve(CThread& t) {
  const auto [dst, src, a, mono_level, curve, b, mode, film_level] =
      PopArguments<Bitmap, Bitmap, Word, Word, Word, Word, Word, Word>(t);
  const ResultCode code = ApplyToneCurveEffect(dst, src, a, mono_level, curve, b, mode, film_level);
  // Bad bitmaps are reported first; the switch then handles the codes about the curve, pixel mode,
  // effect mode and the two mixing levels, each naming the one value it refers to.
  ReportTargetOrSource(t, code, dst, src);
  switch (code) {
    case kToneCurveUnknown:
      ReportFatalScriptErrorF(t, "無効なトーンカーブの識別番号 [ %d ] が指定されました",
                              Signed(curve));
    case kEncodeFormatRefused:
      ReportFatalScriptErrorF(
          t, "指定されたビットマップ [ %d ] のピクセルモードはサポートされていません", Signed(src));
    case 0x80000013:
      ReportFatalScriptErrorF(t, "指定されたエフェクトモード [ %d ] はサポートされていません",
                              Signed(mode));
    case 0x80000014:
      ReportFatalScriptErrorF(t, "無効なカラーフィルムの混合レベル [ %d ] が指定されました",
                              Signed(film_level));
    case 0x80000015:
      ReportFatalScriptErrorF(t, "無効なモノクロイメージの混合レベル [ %d ] が指定されました",
                              Signed(mono_level));
    default:
      return kHandlerNext;
  }
}

// The out size is written back as the body left it: unchanged where the body writes none. A
// buffer gets the file only when the file fits the memory behind its pointer.
std::uint32_t EncodeBitmapInstruction(CThread& t) {
  const auto [buffer, size_out, bitmap, kind, quality] =
      PopArguments<Area, Record<4>, Bitmap, Word, Word>(t);
  std::uint32_t size = ReadWord(size_out, 0);
  // Two sizes are involved: buffer.size() is the memory that really lies behind the pointer, while
  // size starts as the script's own word and may be changed by the body.
  const ResultCode code = EncodeBitmap(buffer.data(), buffer.size(), &size, bitmap, kind, quality);
  // Written before the switch because a fatal report does not return. For a code without a message
  // the script continues with this word already in place.
  WriteWord(size_out, 0, size);
  switch (code) {
    case kEncodeTooManyPixels:
      ReportFatalScriptErrorF(t, "指定されたビットマップ [ %d ] はピクセル数が多過ぎます",
                              Signed(bitmap));
    case kEncodeNoMemory:
      ReportFatalScriptError("必要なメモリが確保できませんでした", t);
    case kEncodeBitmapMissing:
      ReportFatalScriptErrorF(t, "指定されたビットマップ [ %d ] は無効です", Signed(bitmap));
    case kEncodeFormatRefused:
      ReportFatalScriptErrorF(
          t, "指定されたビットマップ [ %d ] のピクセルモードはサポートされていません",
          Signed(bitmap));
    case kEncodeKindRefused:
      ReportFatalScriptErrorF(t, "無効な形式 [ %d ] が指定されました", Signed(kind));
    case kEncodeQualityRefused:
      ReportFatalScriptErrorF(t, "無効なパラメータ [ %d ] が指定されました", Signed(quality));
    case kEncodeCheckFailed:
      ReportFatalScriptError("エンコードに失敗しました", t);
    case kEncodeFailed:
      ReportFatalScriptError("想定外のエラーが発生しました", t);
    default:
      return kHandlerNext;
  }
}

std::uint32_t ProjectLogicalPointInstruction(CThread& t) {
  const auto [out, point, distance_x, distance_y] =
      PopArguments<Record<8>, Record<12>, Int, Int>(t);
  std::int32_t in[3];
  std::int32_t projected[2];
  // Input and output pass through local arrays: three signed words in, two out. The point is read
  // completely before anything is written, so the two records may overlap, and neither needs a
  // particular alignment.
  std::memcpy(in, point, sizeof in);
  ProjectLogicalPoint(projected, in, distance_x, distance_y);
  std::memcpy(out, projected, sizeof projected);
  return kHandlerNext;
}

// The first column is the low byte of the instruction number, so 0xC0 stands for $90C0. 0xC9 and
// 0xCB have no row.
constexpr InstructionRow kRows[] = {
    {0xC0, CreateBitmapFromHeader, "CREATE_BITMAP_FROM_HEADER"},
    {0xC1, FindMissingCompositePart, "FIND_MISSING_COMPOSITE_PART"},
    {0xC2, MirrorBitmapInstruction, "MIRROR_BITMAP"},
    {0xC3, HalveBitmap, "HALVE_BITMAP"},
    {0xC4, LoadImageFileInstruction, "LOAD_IMAGE_FILE"},
    {0xC5, SaveBitmapFileInstruction, "SAVE_BITMAP_FILE"},
    {0xC6, PreloadBitmap, "PRELOAD_BITMAP"},
    {0xC7, LoadPreloadedBitmap, "LOAD_PRELOADED_BITMAP"},
    {0xC8, DrawBitmap3DInstruction, "DRAW_BITMAP_3D"},
    {0xCA, WarpBitmap, "WARP_BITMAP"},
    {0xCC, SetToneCurveInstruction, "SET_TONE_CURVE"},
    {0xCD, ApplyToneCurve, "APPLY_TONE_CURVE"},
    {0xCE, EncodeBitmapInstruction, "ENCODE_BITMAP"},
    {0xCF, ProjectLogicalPointInstruction, "PROJECT_LOGICAL_POINT"},
};

}  // namespace

// The returned span stays valid for the whole run, because the table is a constant with static
// lifetime.
std::span<const InstructionRow> BitmapFileInstructionRows() { return kRows; }

}  // namespace kve
