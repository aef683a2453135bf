// Bitmap operations of groups $91 ($9118-$911F: affine blits, alpha, fall-off, stretching,
// filters, masks, duplicates) and $92 ($9212-$921B, $921F: draw offsets, colours, preloading,
// pixels, grey-scale, screen-mask and outline bitmaps, BMP files). Each row calls one body of the
// graphics core and turns its failure codes into the row's messages.
#include <memory>

#include "foundation/loader/preloaded_data.h"
#include "graphics/bodies/bitmap_management.h"
#include "graphics/bodies/blit_bodies.h"
#include "graphics/bodies/copy_bodies.h"
#include "graphics/bodies/effect_bodies.h"
#include "graphics/bodies/mask_bodies.h"
#include "graphics/bodies/resize_bodies.h"
#include "graphics/graphic_mngr.h"
#include "graphics/pictures/bitmap_files.h"
#include "graphics/procedures/bitmap_load_procedures.h"
#include "instructions/display/display_arguments.h"
#include "instructions/display/display_instruction_rows.h"
#include "instructions/display/knobs_and_maps/failure_messages.h"
#include "instructions/display/knobs_and_maps/value_rows.h"
#include "interpreter/vm/argument_validators.h"

namespace kve {
namespace {

// Formats shared by several rows; each prints one bitmap number. The second value that
// EndOnFailure always passes is simply unused by a format with a single %d.
constexpr char kOutputUnusable[] = "指定された出力先ビットマップ [ %d ] は無効です";
constexpr char kSourceUnusable[] = "指定された参照元ビットマップ [ %d ] は無効です";
constexpr char kMadeUnusable[] = "生成先に指定されたビットマップ [ %d ] は無効です";
constexpr char kReferenceUnusable[] = "参照元に指定されたビットマップ [ %d ] は無効です";

using AffineBody = std::uint32_t (*)(std::uint32_t, std::int32_t, std::int32_t, std::uint32_t,
                                     std::int32_t, std::int32_t, std::int32_t, std::uint32_t,
                                     std::uint32_t, std::uint32_t, bool);

// The three placement values are the source anchor and the angle, in that order.
template <AffineBody body>
std::uint32_t AffineBlit(CThread& t) {
  // Shared by both affine rows, which differ only in the body given as template argument. The
  // popped order matches the body's parameter order, so the values pass straight through.
  const auto [dst, x, y, src, anchor_x, anchor_y, angle, scale_x, scale_y, level, interpolate] =
      PopArguments<Bitmap, Int, Int, Bitmap, Int, Int, Int, Word, Word, Word, Word>(t);
  // Checked before the body runs, so a bad level is reported before anything is drawn.
  CheckEffectLevel(level, t);
  EndOnFailure(
      body(dst, x, y, src, anchor_x, anchor_y, angle, scale_x, scale_y, level, interpolate != 0),
      {{1, "出力先として指定されたビットマップ [ %d ] は無効です", dst},
       {2, "参照元として指定されたビットマップ [ %d ] は無効です", src},
       {3, "無効な伸縮倍率 [ %d , %d ] が指定されました", scale_x, scale_y}},
      t);
  return kHandlerNext;
}

// The colour is passed on unchecked; only the two bitmaps can be refused with a message.
std::uint32_t CopyAlphaWithColor(CThread& t) {
  const auto [dst, src, colour] = PopArguments<Bitmap, Bitmap, Word>(t);
  EndOnFailure(CopyBitmapAlphaWithColor(dst, src, colour),
               {{1, kOutputUnusable, dst}, {2, kSourceUnusable, src}}, t);
  return kHandlerNext;
}

// The two middle words form one ratio: code 4 prints them together as a / b. The level has a
// refusal of its own, code 5, in place of the shared effect-level check.
std::uint32_t BrightnessFalloff(CThread& t) {
  const auto [dst, src, a, b, level] = PopArguments<Bitmap, Bitmap, Word, Word, Word>(t);
  EndOnFailure(ZoomSplatBitmap(dst, src, a, b, level),
               {{1, kOutputUnusable, dst},
                {2, kSourceUnusable, src},
                {4, "指定された集合度 [ %d ／ %d ] は無効です", a, b},
                {5, "指定された輝度減衰量 [ %d ] は無効です", level}},
               t);
  return kHandlerNext;
}

std::uint32_t CreateStretchedBitmapRow(CThread& t) {
  const auto [dst, src, rate_x, rate_y, interpolate] =
      PopArguments<Bitmap, Bitmap, Word, Word, Word>(t);
  // Any nonzero interpolate word turns interpolation on. Codes 2 and 3 both name the source: 2
  // when it is unusable, 3 when it is not a true-colour bitmap.
  EndOnFailure(CreateStretchedBitmap(dst, src, rate_x, rate_y, interpolate != 0),
               {{1, "指定された格納先ビットマップ [ %d ] は無効です", dst},
                {2, kSourceUnusable, src},
                {3, "指定された参照元ビットマップ [ %d ] はTRUECOLORではありません", src},
                {4, "無効なストレッチレート [ %d , %d ] は無効です", rate_x, rate_y}},
               t);
  return kHandlerNext;
}

std::uint32_t FilterBitmapRow(CThread& t) {
  const auto [dst, src, type, colour, level] = PopArguments<Bitmap, Bitmap, Word, Word, Word>(t);
  // Comes before the blit, so with a bad level and a bad bitmap the level is the one reported.
  CheckEffectLevel(level, t);
  EndOnFailure(FilterBitmap(dst, src, type, colour, level),
               {{1, kOutputUnusable, dst},
                {2, kSourceUnusable, src},
                {6, "指定された処理タイプ [ %d ] は無効です", type}},
               t);
  return kHandlerNext;
}

std::uint32_t ApplyMask(CThread& t) {
  const auto [target, mask, x, y] = PopArguments<Bitmap, Bitmap, Int, Int>(t);
  // The mask is reported through the shared source message for code 2; code 3 means it is usable
  // but not grey-scale. The position is signed, so negative offsets reach the body as they are.
  EndOnFailure(ApplyMaskToBitmap(target, mask, x, y),
               {{1, "指定された対象ビットマップ [ %d ] は無効です", target},
                {2, kSourceUnusable, mask},
                {3, "指定された参照元ビットマップ [ %d ] はグレイスケールではありません", mask}},
               t);
  return kHandlerNext;
}

// A plain copy with no options, so the two bitmap numbers are the only things that can be refused.
std::uint32_t DuplicateBitmapRow(CThread& t) {
  const auto [dst, src] = PopArguments<Bitmap, Bitmap>(t);
  EndOnFailure(
      DuplicateBitmap(dst, src),
      {{1, kOutputUnusable, dst}, {2, "指定された複写元ビットマップ [ %d ] は無効です", src}}, t);
  return kHandlerNext;
}

std::uint32_t SetBitmapDrawOffsetRow(CThread& t) {
  const auto [bitmap, x, y] = PopArguments<Bitmap, Int, Int>(t);
  // The body's answer goes to the script as it is. A failure here does not end the script, unlike
  // in the rows that use EndOnFailure.
  t.Push(SetBitmapDrawOffset(bitmap, x, y));
  return kHandlerNext;
}

std::uint32_t ReplaceBitmapColorRow(CThread& t) {
  const auto [bitmap, from, to] = PopArguments<Bitmap, Word, Word>(t);
  // As with the draw offset, the script receives the raw answer and has to test it itself.
  t.Push(ReplaceBitmapColor(bitmap, from, to));
  return kHandlerNext;
}

// Nothing is pushed here: the work is left to a procedure that holds the thread pointer.
// Installing it replaces any earlier procedure of the thread.
std::uint32_t PreloadBitmapFile(CThread& t) {
  const auto [archive, file] = PopArguments<Text, Text>(t);
  t.SetProcedure(std::make_unique<DCProcPreloadBmp>(&t, archive, file));
  // Not kHandlerNext, because the thread now has a procedure installed.
  return kHandlerReexamine;
}

// The script passes an 8-byte record for the result, two 32-bit words with x in word 0 and y in
// word 1.
std::uint32_t GetBitmapDrawOffsetRow(CThread& t) {
  const auto [point, bitmap] = PopArguments<Record<8>, Bitmap>(t);
  std::int32_t offset[2] = {0, 0};
  const std::uint32_t code = GetBitmapDrawOffset(offset, bitmap);
  // Here a nonzero code means success, the opposite of the pixel row below. On 0 the script's
  // record keeps its old contents, and the 0 is still pushed.
  if (code != 0) {
    WriteWord(point, 0, static_cast<std::uint32_t>(offset[0]));
    WriteWord(point, 1, static_cast<std::uint32_t>(offset[1]));
  }
  t.Push(code);
  return kHandlerNext;
}

// The coordinates are popped as unsigned words, so a script's -1 reaches the body as 4294967295.
std::uint32_t ReadBitmapPixelRow(CThread& t) {
  const auto [out, bitmap, x, y] = PopArguments<Record<4>, Bitmap, Word, Word>(t);
  std::uint32_t value = 0;
  const std::uint32_t code = ReadBitmapPixel(&value, bitmap, x, y);
  // Here 0 is success; on any other code the output word is left alone and only the code tells the
  // script.
  if (code == 0) WriteWord(out, 0, value);
  t.Push(code);
  return kHandlerNext;
}

std::uint32_t CreateGrayBitmapRow(CThread& t) {
  const auto [dst, src] = PopArguments<Bitmap, Bitmap>(t);
  // Code 9 names the source and 10 the destination. The mask and outline rows below number them
  // the other way round, with 0x80000009 for the destination, so the tables cannot be exchanged.
  EndOnFailure(CreateGrayBitmap(dst, src),
               {{9, "生成元に指定されたビットマップ [ %d ] は無効です", src},
                {10, "格納先に指定されたビットマップ [ %d ] は無効です", dst}},
               t);
  return kHandlerNext;
}

// 1 done, 0 a failure.
std::uint32_t InvertGrayBitmapDone(std::uint32_t bitmap) {
  // The body answers 0 for success, so the sense is turned round for the script: 0 becomes 1, and
  // any error code becomes 0.
  return InvertGrayBitmap(bitmap) == 0 ? 1 : 0;
}

// Source and mask share one message for codes 0x8000000A and 0x8000000B, so only the printed
// number tells which was refused. Code 0x8000000C prints both, because it is their pixel modes
// that disagree.
std::uint32_t CreateScreenMaskBitmapRow(CThread& t) {
  const auto [dst, x, y, src, mask, level] =
      PopArguments<Bitmap, Int, Int, Bitmap, Bitmap, Word>(t);
  EndOnFailure(CreateScreenMaskBitmap(dst, x, y, src, mask, level),
               {{0x80000009, kMadeUnusable, dst},
                {0x8000000A, kReferenceUnusable, src},
                {0x8000000B, kReferenceUnusable, mask},
                {0x8000000C,
                 "参照元に指定されたビットマップ [ %d ] 及び [ %d ] のピクセルモードが一致しません",
                 src, mask}},
               t);
  return kHandlerNext;
}

// Looks up the pixel format for the outline row's message. It answers 0 when there is no graphics
// manager or no descriptor for the number, so it can be called with a source that turns out to be
// unusable.
std::uint32_t SourceFormat(std::uint32_t bitmap) {
  ImageDescriptor image;
  DCGraphicMngr* graphics = GetGraphicMngr();
  // The descriptor is read only after the lookup has succeeded; until then its contents are not
  // relied on.
  if (graphics == nullptr ||
      graphics->GetBitmapDescriptor(&image, static_cast<std::int32_t>(bitmap)) == 0)
    return 0;
  return image.format;
}

// The unsupported-format message prints the source's pixel format.
std::uint32_t CreateOutlineBitmapRow(CThread& t) {
  const auto [dst, src, width] = PopArguments<Bitmap, Bitmap, Word>(t);
  // SourceFormat runs on every call, even when the outline succeeds, because the whole failure
  // table is built before EndOnFailure compares any code. It must therefore stay free of side
  // effects and accept any bitmap number.
  EndOnFailure(CreateOutlineBitmap(dst, src, width),
               {{0x80000009, kMadeUnusable, dst},
                {0x8000000A, kReferenceUnusable, src},
                {0x80000011,
                 "参照元に指定されたビットマップ [ %d ] のピクセルモード [ 0x%X ] "
                 "はサポートされていません",
                 src, SourceFormat(src)},
                {0x80000018, "無効な輪郭の幅 [ %d ] が指定されました", width}},
               t);
  return kHandlerNext;
}

std::uint32_t LoadBmpFile(CThread& t) {
  const auto [bitmap, file] = PopArguments<Bitmap, Text>(t);
  // The script gives only a bitmap and a file, so the middle argument is null. The result is
  // pushed for the script to test, and a failed load does not end it.
  t.Push(LoadBmpFileToBitmap(bitmap, nullptr, file));
  return kHandlerNext;
}

// The numbers are low bytes of group $91, so 0x1A is $911A. The two affine rows are one template
// with different bodies.
constexpr InstructionRow kGroup91Rows[] = {
    {0x18, AffineBlit<AffineBlitBitmapOver>, "AFFINE_BLIT_OVER"},
    {0x19, AffineBlit<AffineBlitBitmap>, "AFFINE_BLIT"},
    {0x1A, CopyAlphaWithColor, "COPY_ALPHA_WITH_COLOR"},
    {0x1B, BrightnessFalloff, "BRIGHTNESS_FALLOFF"},
    {0x1C, CreateStretchedBitmapRow, "CREATE_STRETCHED_BITMAP"},
    {0x1D, FilterBitmapRow, "FILTER_BITMAP"},
    {0x1E, ApplyMask, "APPLY_MASK"},
    {0x1F, DuplicateBitmapRow, "DUPLICATE_BITMAP"},
};

// Low bytes of group $92, a separate table because 0x18 to 0x1B and 0x1F also occur in group $91
// with other meanings. Flushing and inverting need no handler of their own and go through the
// shared row templates.
constexpr InstructionRow kGroup92Rows[] = {
    {0x12, SetBitmapDrawOffsetRow, "SET_BITMAP_DRAW_OFFSET"},
    {0x13, ReplaceBitmapColorRow, "REPLACE_BITMAP_COLOR"},
    {0x14, PreloadBitmapFile, "PRELOAD_BITMAP_FILE"},
    {0x15, CallRow<FlushPreloadedData>, "FLUSH_PRELOADED"},
    {0x16, GetBitmapDrawOffsetRow, "GET_BITMAP_DRAW_OFFSET"},
    {0x17, ReadBitmapPixelRow, "READ_BITMAP_PIXEL"},
    {0x18, CreateGrayBitmapRow, "CREATE_GRAY_BITMAP"},
    {0x19, AnswerRow<InvertGrayBitmapDone>, "INVERT_GRAY_BITMAP"},
    {0x1A, CreateScreenMaskBitmapRow, "CREATE_SCREEN_MASK_BITMAP"},
    {0x1B, CreateOutlineBitmapRow, "CREATE_OUTLINE_BITMAP"},
    {0x1F, LoadBmpFile, "LOAD_BMP_FILE"},
};

}  // namespace

// The two groups are handed out separately, since a row holds only the low byte and does not say
// which group it belongs to.
std::span<const InstructionRow> BitmapOperationInstructionRows() { return kGroup91Rows; }
std::span<const InstructionRow> BitmapServiceInstructionRows() { return kGroup92Rows; }

}  // namespace kve
