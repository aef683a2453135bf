// $9010-$901F: numbered bitmaps worked on directly (loading, creating, freeing, reading and
// writing pixels, composing, transferring, stretching, displacing). Each handler pops its
// arguments, runs the row's checks, calls one body of the graphics core and turns the body's
// failure codes into the script's fatal messages.
#include <algorithm>
#include <cstring>
#include <span>

#include "graphics/bodies/bitmap_management.h"
#include "graphics/bodies/blit_bodies.h"
#include "graphics/bodies/copy_bodies.h"
#include "graphics/bodies/effect_bodies.h"
#include "graphics/bodies/mask_bodies.h"
#include "graphics/bodies/resize_bodies.h"
#include "instructions/display/bitmap_loading.h"
#include "instructions/display/display_arguments.h"
#include "instructions/display/display_instruction_rows.h"
#include "interpreter/vm/argument_validators.h"
#include "interpreter/vm/fatal_error.h"

namespace kve {
namespace {

// Lets scripts work on numbered bitmaps without going through display objects. Arguments come off
// the thread's stack, and the bitmaps are found by number inside the graphics core, so the
// handlers hold no state between calls. Codes are numbered separately for each body: 3 means
// incompatible pixel modes in one handler and a missing greyscale mask in another, so a switch
// cannot be reused without checking. Small helpers report codes 1 and 2 where several handlers
// share the wording, and return for other codes. A code without a message counts as success.
std::int32_t Signed(std::uint32_t value) { return static_cast<std::int32_t>(value); }

std::uint32_t LoadBitmap(CThread& t) {
  const auto [bitmap, archive, file] = PopArguments<Bitmap, Text, Text>(t);
  // The whole job, including the handler result, is left to the shared loading routine; no check
  // is made here beforehand.
  return LoadBitmapForScript(t, bitmap, archive, file);
}

std::uint32_t CreateBitmapInstruction(CThread& t) {
  const auto [bitmap, width, height, format] = PopArguments<Bitmap, Word, Word, Word>(t);
  CheckBitmapNumber(bitmap, t);
  // The last code covers two causes, a refused pixel mode or failed memory allocation, and its
  // message has to mention both since the code does not separate them.
  switch (CreateBitmap(bitmap, width, height, format)) {
    case kCreateSizeRefused:
      ReportFatalScriptErrorF(t, "無効なビットマップサイズ [ %d × %d ] が指定されています",
                              Signed(width), Signed(height));
    case kCreateNumberRefused:
      ReportFatalScriptErrorF(t, "無効なビットマップ番号 [ %d ] が指定されています",
                              Signed(bitmap));
    case kCreateFailed:
      ReportFatalScriptErrorF(
          t, "無効なピクセルモード [ %d ] が指定された、あるいはメモリの確保に失敗しました",
          Signed(format));
    default:
      return kHandlerNext;
  }
}

std::uint32_t FreeBitmapInstruction(CThread& t) {
  const auto [bitmap] = PopArguments<Bitmap>(t);
  // The answer goes to the script instead of being judged here, and the number is not checked
  // first, so this handler itself raises no fatal error.
  t.Push(FreeBitmap(bitmap));
  return kHandlerNext;
}

std::uint32_t ClearBitmapInstruction(CThread& t) {
  const auto [bitmap, colour] = PopArguments<Bitmap, Word>(t);
  CheckBitmapNumber(bitmap, t);
  // An answer of 0 means failure here; the number has already passed its check, so the report
  // speaks of an empty entry and not of a bad number.
  if (ClearBitmap(bitmap, colour) == 0) ReportEmptyBitmapEntry(bitmap, t);
  return kHandlerNext;
}

// The pixels are as many bytes as lie behind the pointer in script memory.
std::uint32_t SetBitmapImageInstruction(CThread& t) {
  const auto [bitmap, width, height, format, pixels] =
      PopArguments<Bitmap, Int, Int, Word, Area>(t);
  CheckBitmapNumber(bitmap, t);
  // The pixels argument carries its own length along with the address, so the body receives the
  // size of the memory area together with the data.
  SetBitmapImage(bitmap, width, height, format, pixels, nullptr, false);
  return kHandlerNext;
}

// The buffer size the script gives must lie behind its buffer pointer.
std::uint32_t GetBitmapImageInstruction(CThread& t) {
  // Taken by hand, last argument first: bitmap, buffer size, size pointer, buffer pointer. The
  // buffer size has to be known before the buffer pointer can be checked.
  const std::uint32_t bitmap = t.Pop();
  const std::uint32_t buffer_size = t.Pop();
  std::uint8_t* const size_out = AccessScriptMemory(t.Pop(), 4, t);
  const std::uint32_t buffer_pointer = t.Pop();
  std::uint8_t* const buffer = AccessScriptMemory(buffer_pointer, buffer_size, t);
  CheckBitmapNumber(bitmap, t);
  // Starts at 0, so the script reads back a defined value even where the body sets no size.
  std::uint64_t size = 0;
  const std::uint32_t code = GetBitmapImage(buffer, &size, buffer_size, bitmap);
  // The body counts in 64 bits but the script's word has 32. A plain cast would turn 0x100000010
  // into 0x10, which looks like a small image; the clamp gives 0xFFFFFFFF instead. The write
  // stands before the switch because the fatal reports do not return.
  WriteWord(size_out, 0, static_cast<std::uint32_t>(std::min<std::uint64_t>(size, 0xFFFFFFFF)));
  switch (code) {
    case 9:
      ReportFatalScriptErrorF(t, "指定されたビットマップ [ %d ] は存在しません", Signed(bitmap));
    case 10:
      ReportFatalScriptErrorF(
          t, "指定されたイメージの格納先のサイズ [ %d ] ではイメージを取得できません",
          Signed(buffer_size));
    default:
      return kHandlerNext;
  }
}

std::uint32_t GetBitmapInfo(CThread& t) {
  const auto [info, bitmap] = PopArguments<Record<24>, Bitmap>(t);
  ImageDescriptor image;
  const std::uint32_t found = GetBitmapDescriptor(&image, bitmap);
  // The descriptor is used only when the bitmap was found. Otherwise the script's record keeps its
  // old contents, and the pushed 0 is the sign not to read it.
  if (found != 0) {
    // Six words fill the 24-byte record. The first is always 0; pitch follows at byte 4, width at
    // 8, height at 12, format at 16 and bytes per pixel at 20. Scripts depend on this order.
    const std::uint32_t words[6] = {0,
                                    static_cast<std::uint32_t>(image.pitch),
                                    image.width,
                                    image.height,
                                    image.format,
                                    image.bytes_per_pixel};
    std::memcpy(info, words, sizeof words);
  }
  t.Push(found);
  return kHandlerNext;
}

std::uint32_t ChangeBitmapFormatInstruction(CThread& t) {
  const auto [bitmap, format] = PopArguments<Bitmap, Word>(t);
  // The body's answer is pushed for the script to judge, so a refused change is not fatal here.
  t.Push(ChangeBitmapFormat(bitmap, format));
  return kHandlerNext;
}

// Declared noreturn so that a case in MaskedTransfer can end with it without a break.
[[noreturn]] void ReportIncompatibleModes(CThread& t, std::uint32_t dst, std::uint32_t src) {
  ReportFatalScriptErrorF(t,
                          "出力先ビットマップ [ %d ] と出力元ビットマップ [ %d ] "
                          "のピクセルモードには互換性がありません",
                          Signed(dst), Signed(src));
}

void ReportMissingOutput(CThread& t, std::uint32_t code, std::uint32_t dst, std::uint32_t src) {
  // Comes back for codes other than 1 and 2. Callers run it first and then look at the codes
  // particular to their own body.
  if (code == 1)
    ReportFatalScriptErrorF(t, "指定された出力先ビットマップ [ %d ] は存在しません", Signed(dst));
  if (code == 2)
    ReportFatalScriptErrorF(t, "指定された出力元ビットマップ [ %d ] は存在しません", Signed(src));
}

std::uint32_t ComposeBitmap(CThread& t) {
  const auto [dst, x, y, src, mode, level] = PopArguments<Bitmap, Int, Int, Bitmap, Word, Word>(t);
  // All four checks run before any pixel is touched, and in this order, so a call with several bad
  // arguments meets the check on the destination number first.
  CheckBitmapNumber(dst, t);
  CheckBitmapNumber(src, t);
  CheckEffectMode(mode, t);
  CheckEffectLevel(level, t);
  const std::uint32_t code = ComposeBitmapAt(dst, x, y, src, mode, level);
  ReportMissingOutput(t, code, dst, src);
  // Incompatible modes are code 3 for this body but code 4 for the masked transfer.
  if (code == 3) ReportIncompatibleModes(t, dst, src);
  return kHandlerNext;
}

std::uint32_t MaskedTransfer(CThread& t) {
  const auto [dst, x, y, src, mask, shift, level] =
      PopArguments<Bitmap, Int, Int, Bitmap, Bitmap, Word, Word>(t);
  // Only destination and source go through the number check. The mask does not; a missing mask
  // comes back from the body as code 3.
  CheckBitmapNumber(dst, t);
  CheckBitmapNumber(src, t);
  CheckEffectLevel(level, t);
  const std::uint32_t code = MaskedTransferBitmap(dst, x, y, src, mask, shift, level);
  ReportMissingOutput(t, code, dst, src);
  // Codes 3, 5 and 6 all concern the mask: missing, not a greyscale bitmap, or of an invalid size.
  // Code 4 concerns the pair of destination and source.
  switch (code) {
    case 3:
      ReportFatalScriptErrorF(t, "指定された参照元グレイスケール [ %d ] は存在しません",
                              Signed(mask));
    case 4:
      ReportIncompatibleModes(t, dst, src);
    case 5:
      ReportFatalScriptErrorF(t, "指定されたビットマップ [ %d ] はグレイスケールではありません",
                              Signed(mask));
    case 6:
      ReportFatalScriptErrorF(t, "指定された参照元グレイスケール [ %d ] はサイズが無効です",
                              Signed(mask));
    default:
      return kHandlerNext;
  }
}

// Codes 1 and 2 of the transforming rows.
void ReportInvalidTargetOrSource(CThread& t, std::uint32_t code, std::uint32_t dst,
                                 std::uint32_t src) {
  if (code == 1)
    ReportFatalScriptErrorF(t, "格納先として指定されたビットマップ [ %d ] は無効です", Signed(dst));
  if (code == 2)
    ReportFatalScriptErrorF(t, "参照元として指定されたビットマップ [ %d ] は無効です", Signed(src));
}

std::uint32_t DisplaceBitmap(CThread& t) {
  const auto [dst, src, map1, map2, level, interpolate] =
      PopArguments<Bitmap, Bitmap, Bitmap, Bitmap, Word, Word>(t);
  // The body takes interpolation as a truth value, so any non-zero word switches it on.
  const std::uint32_t code =
      DisplaceBitmapByVectorMaps(dst, src, map1, map2, level, interpolate != 0);
  ReportInvalidTargetOrSource(t, code, dst, src);
  // The first map has codes 4 and 5, the second 6 and 7: invalid, then unsuitable. The unsuitable
  // messages also name the destination, because a map must match its size. The level is judged by
  // the body, as code 8, and not by a check beforehand.
  switch (code) {
    case 3:
      ReportFatalScriptErrorF(t,
                              "格納先ビットマップ [ %d ] と参照元ビットマップ [ %d ] "
                              "のピクセルモードが一致していません",
                              Signed(dst), Signed(src));
    case 4:
      ReportFatalScriptErrorF(t, "第一ベクトルマップとして指定されたビットマップ [ %d ] は無効です",
                              Signed(map1));
    case 5:
      ReportFatalScriptErrorF(
          t,
          "第一ベクトルマップとして指定されたビットマップ [ %d ] はベクトルマップ"
          "ではない、\n\n若しくは格納先ビットマップ [ %d ] とサイズが一致していません",
          Signed(map1), Signed(dst));
    case 6:
      ReportFatalScriptErrorF(t, "第二ベクトルマップとして指定されたビットマップ [ %d ] は無効です",
                              Signed(map2));
    case 7:
      ReportFatalScriptErrorF(
          t,
          "第二ベクトルマップとして指定されたビットマップ [ %d ] はベクトルマップ"
          "ではない、\n\n若しくは格納先ビットマップ [ %d ] とサイズが一致していません",
          Signed(map2), Signed(dst));
    case 8:
      ReportFatalScriptErrorF(t, "無効なエフェクトレベル [ %d ] が指定されました", Signed(level));
    default:
      return kHandlerNext;
  }
}

// The box blur of the gradation.
std::uint32_t GradientWipe(CThread& t) {
  const auto [dst, src, type, level] = PopArguments<Bitmap, Bitmap, Word, Word>(t);
  // Unlike the displacement, code 3 here covers size as well as pixel mode. Type and level are
  // judged by the body and come back as codes 4 and 5.
  const std::uint32_t code = GradationBlurBitmap(dst, src, type, level);
  ReportInvalidTargetOrSource(t, code, dst, src);
  switch (code) {
    case 3:
      ReportFatalScriptErrorF(t,
                              "格納先ビットマップ [ %d ] と参照元ビットマップ [ %d ] のサイズ又は"
                              "ピクセルモードが一致していません",
                              Signed(dst), Signed(src));
    case 4:
      ReportFatalScriptErrorF(t, "無効なグラデーションタイプ [ %d ] が指定されました",
                              Signed(type));
    case 5:
      ReportFatalScriptErrorF(t, "無効なエフェクトレベル [ %d ] が指定されました", Signed(level));
    default:
      return kHandlerNext;
  }
}

std::uint32_t StretchRange(CThread& t) {
  const auto [dst, dx, dy, dw, dh, src, sx, sy, sw, sh] =
      PopArguments<Bitmap, Int, Int, Int, Int, Bitmap, Int, Int, Int, Int>(t);
  const std::uint32_t code = StretchBitmapRange(dst, dx, dy, dw, dh, src, sx, sy, sw, sh);
  ReportInvalidTargetOrSource(t, code, dst, src);
  // A refused range is reported by its width and height only, 5 for the output side and 6 for the
  // source side. These values were popped as signed, so they need no cast for %d.
  switch (code) {
    case 5:
      ReportFatalScriptErrorF(t, "無効な出力範囲 [ %d, %d ] が指定されました", dw, dh);
    case 6:
      ReportFatalScriptErrorF(t, "無効な参照範囲 [ %d, %d ] が指定されました", sw, sh);
    case 8:
      ReportFatalScriptErrorF(t,
                              "格納先ビットマップ [ %d ] と参照元ビットマップ [ %d ] "
                              "のピクセルモードが一致していません",
                              Signed(dst), Signed(src));
    default:
      return kHandlerNext;
  }
}

// One zoom for both axes and an angle in 16.16 degrees.
std::uint32_t StretchByRatio(CThread& t) {
  // The angle is fixed-point, so 90 degrees is 90 * 65536 = 5898240. The ratio is popped as an
  // unsigned word and is cast only for the message.
  const auto [dst, src, ratio, angle] = PopArguments<Bitmap, Bitmap, Word, Int>(t);
  const std::uint32_t code = RotateZoomBitmap(dst, src, ratio, angle);
  ReportInvalidTargetOrSource(t, code, dst, src);
  switch (code) {
    case 3:
      ReportFatalScriptErrorF(t, "ビットマップ [ %d ] とビットマップ [ %d ] には互換性がありません",
                              Signed(dst), Signed(src));
    case 4:
      ReportFatalScriptErrorF(t, "無効な伸縮倍率 [ %d ] が指定されました", Signed(ratio));
    default:
      return kHandlerNext;
  }
}

std::uint32_t TransferRect(CThread& t) {
  const auto [dst, dx, dy, src, sx, sy, width, height] =
      PopArguments<Bitmap, Int, Int, Bitmap, Int, Int, Int, Int>(t);
  // The shared helpers for codes 1 and 2 are not used, because these messages speak of the two
  // ends of a transfer. Offsets and extent have no message here.
  switch (TransferBitmapRect(dst, dx, dy, src, sx, sy, width, height)) {
    case 1:
      ReportFatalScriptErrorF(t, "指定された転送先ビットマップ [ %d ] は無効です", Signed(dst));
    case 2:
      ReportFatalScriptErrorF(t, "指定された転送元ビットマップ [ %d ] は無効です", Signed(src));
    default:
      return kHandlerNext;
  }
}

// Bit 31 of the destination asks for it to be cleared first.
std::uint32_t CopyRange(CThread& t) {
  const auto [dst, src, x, y, width, height] = PopArguments<Bitmap, Bitmap, Int, Int, Int, Int>(t);
  // The destination goes to the body with bit 31 still in place, since the body is what acts on
  // the clearing request.
  switch (CopyBitmapRange(dst, src, x, y, width, height)) {
    case 1:
      // The request bit is masked off for the message only: 0x80000005 is shown as bitmap 5, where
      // the unmasked value would print as -2147483643.
      ReportFatalScriptErrorF(t, "指定された出力先ビットマップ [ %d ] は無効です",
                              Signed(dst & 0x7FFFFFFF));
    case 2:
      ReportFatalScriptErrorF(t, "指定された複写元ビットマップ [ %d ] は無効です", Signed(src));
    case 3:
      ReportFatalScriptErrorF(t, "無効な複写範囲 [ %d , %d ] が指定されました", width, height);
    default:
      return kHandlerNext;
  }
}

// The first column is the low byte of the instruction number, so 0x10 stands for $9010. The
// sixteen rows run to 0x1F without a gap.
constexpr InstructionRow kRows[] = {
    {0x10, LoadBitmap, "LOAD_BITMAP"},
    {0x11, CreateBitmapInstruction, "CREATE_BITMAP"},
    {0x12, FreeBitmapInstruction, "FREE_BITMAP"},
    {0x13, ClearBitmapInstruction, "CLEAR_BITMAP"},
    {0x14, SetBitmapImageInstruction, "SET_BITMAP_IMAGE"},
    {0x15, GetBitmapImageInstruction, "GET_BITMAP_IMAGE"},
    {0x16, GetBitmapInfo, "GET_BITMAP_INFO"},
    {0x17, ChangeBitmapFormatInstruction, "CHANGE_BITMAP_FORMAT"},
    {0x18, ComposeBitmap, "COMPOSE_BITMAP"},
    {0x19, MaskedTransfer, "MASKED_TRANSFER"},
    {0x1A, DisplaceBitmap, "DISPLACE_BITMAP"},
    {0x1B, GradientWipe, "GRADIENT_WIPE"},
    {0x1C, StretchRange, "STRETCH_RANGE"},
    {0x1D, StretchByRatio, "STRETCH_BY_RATIO"},
    {0x1E, TransferRect, "TRANSFER_RECT"},
    {0x1F, CopyRange, "COPY_RANGE"},
};

}  // namespace

// A view of the constant table, which outlives any caller.
std::span<const InstructionRow> BitmapInstructionRows() { return kRows; }

}  // namespace kve
