#include "instructions/display/bitmap_instructions.h"

#include <cstring>
#include <span>

#include "graphics/bodies/bitmap_encoding.h"
#include "graphics/bodies/bitmap_management.h"
#include "graphics/bodies/body_bitmaps.h"
#include "graphics/bodies/resize_bodies.h"
#include "interpreter/memory/script_memory.h"
#include "interpreter/vm/argument_validators.h"
#include "interpreter/vm/fatal_error.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {
namespace {

constexpr ResultCode kMirrorDirectionRefused = 0x80000016;
constexpr ResultCode kEncodeFormatRefused = 0x80000011;

std::int32_t Signed(std::uint32_t value) { return static_cast<std::int32_t>(value); }

std::uint32_t CreateBitmapInstruction(CThread& t) {
  const std::uint32_t format = t.Pop();
  const std::uint32_t height = t.Pop();
  const std::uint32_t width = t.Pop();
  const std::uint32_t bitmap = t.Pop();
  CheckBitmapNumber(bitmap, t);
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

// The pixels are as many bytes as lie behind the pointer in script memory.
std::uint32_t SetBitmapImageInstruction(CThread& t) {
  const std::span<const std::uint8_t> pixels = PopPointer(t);
  const std::uint32_t format = t.Pop();
  const std::uint32_t height = t.Pop();
  const std::uint32_t width = t.Pop();
  const std::uint32_t bitmap = t.Pop();
  CheckBitmapNumber(bitmap, t);
  SetBitmapImage(bitmap, Signed(width), Signed(height), format, pixels, nullptr, false);
  return kHandlerNext;
}

std::uint32_t MirrorBitmapInstruction(CThread& t) {
  const std::uint32_t direction = t.Pop();
  const std::uint32_t source = t.Pop();
  const std::uint32_t destination = t.Pop();
  CheckBitmapNumber(destination, t);
  CheckBitmapNumber(source, t);
  switch (MirrorBitmap(destination, source, direction)) {
    case kBodyBadDestination:
      ReportFatalScriptErrorF(t, "出力先に指定されたビットマップ [ %d ] は無効です",
                              Signed(destination));
    case kBodyBadSource:
      ReportFatalScriptErrorF(t, "参照元に指定されたビットマップ [ %d ] は無効です",
                              Signed(source));
    case kMirrorDirectionRefused:
      ReportFatalScriptErrorF(t, "無効な方向 [ %d ] が指定されました", Signed(direction));
    default:
      return kHandlerNext;
  }
}

// The out size is written back as the body left it: unchanged where the body writes none.
std::uint32_t EncodeBitmapInstruction(CThread& t) {
  const std::uint32_t quality = t.Pop();
  const std::uint32_t kind = t.Pop();
  const std::uint32_t bitmap = t.Pop();
  std::uint8_t* const out_size = AccessScriptMemory(t.Pop(), 4, t);
  const std::span<std::uint8_t> buffer = PopPointer(t);
  std::uint32_t size = 0;
  std::memcpy(&size, out_size, 4);
  const ResultCode code = EncodeBitmap(buffer.data(), buffer.size(), &size, bitmap, kind, quality);
  std::memcpy(out_size, &size, 4);
  switch (code) {
    case kEncodeTooManyPixels:
      ReportFatalScriptErrorF(t, "指定されたビットマップ [ %d ] はピクセル数が多過ぎます",
                              Signed(bitmap));
    case kEncodeNoMemory:
      ReportFatalScriptErrorF(t, "必要なメモリが確保できませんでした");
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
      ReportFatalScriptErrorF(t, "エンコードに失敗しました");
    case kEncodeFailed:
      ReportFatalScriptErrorF(t, "想定外のエラーが発生しました");
    default:
      return kHandlerNext;
  }
}

}  // namespace

void RegisterBitmapInstructions(InstructionTable& graphics90) {
  graphics90[0x11] = CreateBitmapInstruction;
  graphics90[0x14] = SetBitmapImageInstruction;
  graphics90[0xC2] = MirrorBitmapInstruction;
  graphics90[0xCE] = EncodeBitmapInstruction;
}

}  // namespace kve
