#include "instructions/display/window_instructions.h"

#include <array>
#include <cstring>
#include <string>

#include "display/manager/display_object_functions.h"
#include "display/manager/dsp_obj_mngr.h"
#include "graphics/bodies/message_text_renderer.h"
#include "interpreter/instructions/system/system_operands.h"
#include "interpreter/memory/script_memory.h"
#include "interpreter/vm/argument_validators.h"
#include "interpreter/vm/fatal_error.h"
#include "interpreter/vm/vm_thread.h"
#include "text/fonts/font_table.h"
#include "text/messages/message_settings.h"

namespace kve {
namespace {

constexpr std::uint32_t kInvalid = 0xFFFFFFFF;
constexpr std::uint32_t kItemColorCount = 16;

std::int32_t Signed(std::uint32_t value) { return static_cast<std::int32_t>(value); }

[[noreturn]] void ReportInvalidWindow(CThread& t) {
  ReportFatalScriptError("無効なウィンドウハンドルが指定されました", t);
}

[[noreturn]] void ReportNoFont(CThread& t) {
  ReportFatalScriptError("指定されたウィンドウにはフォントが設定されていません", t);
}

// Without a display-object manager no handle names a window.
DCDspObjMngr& Manager(CThread& t) {
  DCDspObjMngr* manager = GetDspObjMngr();
  if (manager == nullptr) ReportInvalidWindow(t);
  return *manager;
}

// For the operations that answer 1 done, 0 invalid handle.
void RequireSet(std::uint32_t result, CThread& t) {
  if (result == 0) ReportInvalidWindow(t);
}

// For the operations that answer 0 done, -1 invalid handle, and codes that the row names.
void RequireHandle(std::uint32_t result, CThread& t) {
  if (result == kInvalid) ReportInvalidWindow(t);
}

TextShadowStyle DrawingShadow(const messages::TextShadowStyle& style) {
  return {style.mode, Signed(style.x), Signed(style.y), style.colour, style.density};
}

messages::TextShadowStyle GlobalShadow() {
  messages::TextShadowStyle style;
  messages::GetMessageShadow(&style);
  return style;
}

std::uint32_t CreateWindowInstruction(CThread& t) {
  const std::uint32_t height = t.Pop();
  const std::uint32_t width = t.Pop();
  std::uint32_t handle = 0;
  switch (Manager(t).CreateWindow(&handle, width, height)) {
    case 0:
      t.Push(handle);
      return kHandlerNext;
    case 9:
      ReportFatalScriptError("これ以上、ウィンドウオブジェクトを生成することはできません", t);
    default:
      ReportFatalScriptErrorF(t, "無効なウィンドウ幅 [ %d , %d ] が指定されました", Signed(width),
                              Signed(height));
  }
}

std::uint32_t DeleteWindowInstruction(CThread& t) {
  const std::uint32_t handle = t.Pop();
  DCDspObjMngr& manager = Manager(t);
  if (const CDspObj* window = manager.FindWindow(handle)) {
    if (window->GetCooperatingProcedure() != nullptr)
      ReportFatalScriptError("指定されたウィンドウには協調しているプロシージャが存在します", t);
    if (window->GetOwner() != nullptr)
      ReportFatalScriptError("指定されたウィンドウにはオーナーが存在します", t);
  }
  RequireSet(manager.DeleteWindow(handle), t);
  return kHandlerNext;
}

std::uint32_t SetWindowDrawOrderInstruction(CThread& t) {
  const std::uint32_t order = t.Pop();
  const std::uint32_t handle = t.Pop();
  const std::uint32_t result = Manager(t).SetWindowDrawOrder(handle, order);
  RequireHandle(result, t);
  if (result != 0)
    ReportFatalScriptErrorF(t, "無効な描画順序 [ %d ] が指定されました", Signed(order));
  return kHandlerNext;
}

// A bitmap that cannot be made is ignored: a script can test it with the bitmap's information.
std::uint32_t CaptureWindowInstruction(CThread& t) {
  const std::uint32_t handle = t.Pop();
  const std::uint32_t bitmap = t.Pop();
  CheckBitmapNumber(bitmap, t);
  RequireHandle(Manager(t).CaptureWindowImage(Signed(bitmap), handle), t);
  return kHandlerNext;
}

std::uint32_t SetWindowDisplayStateInstruction(CThread& t) {
  const std::uint32_t state = t.Pop();
  const std::uint32_t handle = t.Pop();
  RequireSet(Manager(t).SetWindowDisplayState(handle, state), t);
  return kHandlerNext;
}

// The second level is checked and not used.
std::uint32_t PlaceWindowInstruction(CThread& t) {
  const std::uint32_t priority = t.Pop();
  const std::uint32_t second_level = t.Pop();
  const std::uint32_t level = t.Pop();
  const std::uint32_t mode = t.Pop();
  const std::uint32_t y = t.Pop();
  const std::uint32_t x = t.Pop();
  const std::uint32_t handle = t.Pop();
  CheckPriority(priority, t);
  CheckEffectLevel(second_level, t);
  CheckEffectLevel(level, t);
  CheckEffectMode(mode, t);
  RequireSet(Manager(t).PlaceWindow(handle, Signed(x), Signed(y), mode, level, priority), t);
  return kHandlerNext;
}

// The decoration and frame bitmaps are taken and only named in the message.
std::uint32_t SetWindowBackBitmapInstruction(CThread& t) {
  const std::uint32_t back = t.Pop();
  const std::uint32_t frame = t.Pop();
  const std::uint32_t decoration = t.Pop();
  const std::uint32_t handle = t.Pop();
  const std::uint32_t result = Manager(t).SetWindowBackBitmap(handle, Signed(back));
  RequireHandle(result, t);
  switch (result) {
    case 0:
      return kHandlerNext;
    case 1:
      ReportFatalScriptError("指定されたウィンドウは必要なリソースが確保されていません", t);
    case 2:
      ReportFatalScriptErrorF(t,
                              "指定されたビットマップのうち、いずれかは登録されていません\n\n"
                              "Decoration [ %d ] , Frame [ %d ] , Back [ %d ]",
                              Signed(decoration), Signed(frame), Signed(back));
    default:
      ReportFatalScriptErrorF(t, "ビットマップ [ %d ] はウィンドウフレームとして使用できません",
                              Signed(back));
  }
}

std::uint32_t SetWindowPartsMergedInstruction(CThread& t) {
  const std::uint32_t flag = t.Pop();
  const std::uint32_t handle = t.Pop();
  RequireSet(Manager(t).SetWindowPartsMerged(handle, flag), t);
  return kHandlerNext;
}

std::uint32_t SetWindowTextRectInstruction(CThread& t) {
  const std::uint32_t height = t.Pop();
  const std::uint32_t width = t.Pop();
  const std::uint32_t y = t.Pop();
  const std::uint32_t x = t.Pop();
  const std::uint32_t handle = t.Pop();
  const std::uint32_t result =
      Manager(t).SetWindowTextRect(handle, Signed(x), Signed(y), Signed(width), Signed(height));
  RequireHandle(result, t);
  if (result != 0)
    ReportFatalScriptErrorF(t,
                            "ウィンドウの有効範囲として指定された値は無効です\n\n"
                            "原点座標 [ %d , %d ] , 横幅 [ %d ] , 縦幅 [ %d ]",
                            Signed(x), Signed(y), Signed(width), Signed(height));
  return kHandlerNext;
}

std::uint32_t GetWindowTextRectInstruction(CThread& t) {
  const std::uint32_t handle = t.Pop();
  std::uint8_t* const out = AccessScriptMemory(t.Pop(), 16, t);
  PixelRect rect;
  RequireHandle(Manager(t).GetWindowTextRect(&rect, handle), t);
  const std::array<std::int32_t, 4> words = {rect.left, rect.top, rect.right, rect.bottom};
  std::memcpy(out, words.data(), 16);
  t.Push(1);
  return kHandlerNext;
}

// Null clears the window's item colours.
std::uint32_t SetWindowItemColorsInstruction(CThread& t) {
  const std::uint32_t pointer = t.Pop();
  const std::uint32_t handle = t.Pop();
  std::array<std::uint32_t, kItemColorCount> colours{};
  if (pointer != 0)
    std::memcpy(colours.data(), AccessScriptMemory(pointer, sizeof colours, t), sizeof colours);
  RequireSet(Manager(t).SetWindowItemColors(handle, pointer != 0 ? colours.data() : nullptr), t);
  return kHandlerNext;
}

std::uint32_t SetWindowFontInstruction(CThread& t) {
  const std::uint32_t hanging = t.Pop();
  const std::uint32_t glyph_fit = t.Pop();
  const std::uint32_t bold = t.Pop();
  const std::uint32_t width = t.Pop();
  const std::uint32_t size = t.Pop();
  const std::uint32_t font = t.Pop();
  const std::uint32_t handle = t.Pop();
  CheckFontNumber(font, t);
  const char* face = fonts::GetFontFaceName(Signed(font));
  const std::uint32_t result = Manager(t).SetWindowFont(
      handle, face != nullptr ? face : "", Signed(size), Signed(width), bold, glyph_fit, hanging);
  RequireHandle(result, t);
  switch (result) {
    case 0:
      return kHandlerNext;
    case 5:
      ReportFatalScriptErrorF(t, "指定されたフォントサイズ [ %d ] は無効です", Signed(size));
    case 6:
      ReportFatalScriptErrorF(t, "指定されたフォント幅 [ %d ] は無効です", Signed(width));
    default:
      ReportFatalScriptErrorF(t, "指定されたフォント番号 [ %d ] は無効です", Signed(font));
  }
}

// The setters of one value that the window refuses with one message.
template <std::uint32_t (DCDspObjMngr::*Set)(std::uint32_t, std::uint32_t)>
void SetWindowValue(CThread& t, const char* message) {
  const std::uint32_t value = t.Pop();
  const std::uint32_t handle = t.Pop();
  const std::uint32_t result = (Manager(t).*Set)(handle, value);
  RequireHandle(result, t);
  if (result != 0) ReportFatalScriptErrorF(t, message, Signed(value));
}

std::uint32_t SetWindowLineGapInstruction(CThread& t) {
  SetWindowValue<&DCDspObjMngr::SetWindowLineGap>(t, "指定された隙間係数 [ %d ] は無効です");
  return kHandlerNext;
}

std::uint32_t SetWindowDrawingStyleInstruction(CThread& t) {
  SetWindowValue<&DCDspObjMngr::SetWindowDrawingStyle>(
      t, "無効なメッセージ描画スタイル [ %d ] が指定されました");
  return kHandlerNext;
}

std::uint32_t SetWindowSwingingStyleInstruction(CThread& t) {
  SetWindowValue<&DCDspObjMngr::SetWindowSwingingStyle>(
      t, "無効なメッセージスインギングスタイル [ %d ] が指定されました");
  return kHandlerNext;
}

std::uint32_t SetWindowCursorInstruction(CThread& t) {
  const std::uint32_t y = t.Pop();
  const std::uint32_t x = t.Pop();
  const std::uint32_t handle = t.Pop();
  RequireSet(Manager(t).SetWindowCursor(handle, Signed(x), Signed(y)), t);
  return kHandlerNext;
}

// Pushes 1, then x, then y: a script that pops one word gets y.
std::uint32_t GetWindowCursorInstruction(CThread& t) {
  const std::uint32_t handle = t.Pop();
  ScreenPoint cursor;
  RequireSet(Manager(t).GetWindowCursor(&cursor, handle), t);
  t.Push(1);
  t.Push(static_cast<std::uint32_t>(cursor.x));
  t.Push(static_cast<std::uint32_t>(cursor.y));
  return kHandlerNext;
}

std::uint32_t IsWindowCursorAtLineStartInstruction(CThread& t) {
  const std::uint32_t handle = t.Pop();
  std::uint32_t at_start = 0;
  RequireHandle(Manager(t).IsWindowCursorAtLineStart(&at_start, handle), t);
  t.Push(at_start);
  return kHandlerNext;
}

struct PrintRequest {
  std::uint32_t handle = 0;
  std::string text;
  std::uint32_t text_colour = 0;
  std::uint32_t ruby_colour = 0;
  std::uint32_t ruby = 0;
  std::uint32_t line_rules = 0;
  messages::TextShadowStyle shadow;
};

void Print(const PrintRequest& request, CThread& t) {
  const std::uint32_t result = Manager(t).PrintWindowText(
      request.handle, request.text.c_str(), request.ruby, request.line_rules, request.text_colour,
      request.ruby_colour, DrawingShadow(request.shadow));
  RequireHandle(result, t);
  if (result != 0) ReportNoFont(t);
}

std::uint32_t PrintWindowTextInstruction(CThread& t) {
  PrintRequest request;
  request.line_rules = t.Pop();
  request.ruby = t.Pop();
  request.text_colour = request.ruby_colour = t.Pop();
  request.text = PopString(t);
  request.handle = t.Pop();
  request.shadow = GlobalShadow();
  Print(request, t);
  return kHandlerNext;
}

std::uint32_t PrintWindowTextFlatInstruction(CThread& t) {
  PrintRequest request;
  request.line_rules = t.Pop();
  request.ruby = t.Pop();
  const std::uint32_t no_shadow = t.Pop();
  request.text_colour = request.ruby_colour = t.Pop();
  request.text = PopString(t);
  request.handle = t.Pop();
  if (no_shadow == 0) request.shadow = GlobalShadow();
  Print(request, t);
  return kHandlerNext;
}

std::uint32_t PrintWindowTextShadowedInstruction(CThread& t) {
  PrintRequest request;
  std::array<std::uint32_t, 5> values;
  for (std::size_t i = values.size(); i-- > 0;) values[i] = t.Pop();
  request.line_rules = t.Pop();
  request.ruby_colour = t.Pop();
  request.ruby = t.Pop();
  request.text_colour = t.Pop();
  request.text = PopString(t);
  request.handle = t.Pop();
  // Values the message settings refuse leave no shadow.
  messages::SetTextShadowStyle(&request.shadow, values[0], values[1], values[2], values[3],
                               values[4]);
  Print(request, t);
  return kHandlerNext;
}

std::uint32_t GetWindowFontSizeInstruction(CThread& t) {
  const std::uint32_t handle = t.Pop();
  std::uint32_t size = 0;
  RequireHandle(Manager(t).GetWindowFontSize(&size, handle), t);
  t.Push(size);
  return kHandlerNext;
}

std::uint32_t SetWindowBackVisibleInstruction(CThread& t) {
  const std::uint32_t flag = t.Pop();
  const std::uint32_t handle = t.Pop();
  RequireSet(Manager(t).SetWindowBackVisible(handle, flag), t);
  return kHandlerNext;
}

// The transfer failures (3-5 once renumbered) end the instruction without a message.
template <std::uint32_t (DCDspObjMngr::*Draw)(std::uint32_t, std::int32_t, std::int32_t,
                                              std::int32_t, std::uint32_t, std::uint32_t)>
std::uint32_t DrawBitmapOnWindowLayer(CThread& t) {
  const std::uint32_t level = t.Pop();
  const std::uint32_t mode = t.Pop();
  const std::uint32_t bitmap = t.Pop();
  const std::uint32_t y = t.Pop();
  const std::uint32_t x = t.Pop();
  const std::uint32_t handle = t.Pop();
  CheckBitmapNumber(bitmap, t);
  CheckEffectMode(mode, t);
  CheckEffectLevel(level, t);
  const std::uint32_t result =
      (Manager(t).*Draw)(handle, Signed(bitmap), Signed(x), Signed(y), mode, level);
  RequireHandle(result, t);
  if (result == 2)
    ReportFatalScriptErrorF(t, "指定されたビットマップ [ %d ] は存在しません", Signed(bitmap));
  if (result == 12)
    ReportFatalScriptErrorF(
        t, "指定されたビットマップ [ %d ] とスクリーンのピクセルモードが一致しません",
        Signed(bitmap));
  return kHandlerNext;
}

std::uint32_t FillWindowBackInstruction(CThread& t) {
  const std::uint32_t colour = t.Pop();
  const std::uint32_t handle = t.Pop();
  RequireHandle(Manager(t).FillWindowBack(handle, colour), t);
  return kHandlerNext;
}

std::uint32_t SetWindowTextLayerVisibleInstruction(CThread& t) {
  const std::uint32_t flag = t.Pop();
  const std::uint32_t handle = t.Pop();
  RequireSet(Manager(t).SetWindowTextLayerVisible(handle, flag), t);
  return kHandlerNext;
}

std::uint32_t ClearWindowTextInstruction(CThread& t) {
  RequireSet(Manager(t).ClearWindowText(t.Pop()), t);
  return kHandlerNext;
}

}  // namespace

void RegisterWindowInstructions(InstructionTable& graphics90, InstructionTable& graphics91,
                                InstructionTable& graphics92) {
  graphics90[0x80] = CreateWindowInstruction;
  graphics90[0x81] = DeleteWindowInstruction;
  graphics90[0x82] = SetWindowDrawOrderInstruction;
  graphics90[0x83] = CaptureWindowInstruction;
  graphics90[0x84] = SetWindowDisplayStateInstruction;
  graphics90[0x85] = PlaceWindowInstruction;
  graphics90[0x86] = SetWindowBackBitmapInstruction;
  graphics90[0x87] = SetWindowPartsMergedInstruction;
  graphics90[0x88] = SetWindowTextRectInstruction;
  graphics90[0x89] = GetWindowTextRectInstruction;
  graphics90[0xA7] = SetWindowItemColorsInstruction;
  graphics91[0x88] = SetWindowFontInstruction;
  graphics91[0x89] = SetWindowLineGapInstruction;
  graphics91[0x8A] = SetWindowDrawingStyleInstruction;
  graphics91[0x8B] = SetWindowSwingingStyleInstruction;
  graphics91[0x8C] = SetWindowCursorInstruction;
  graphics91[0x8D] = GetWindowCursorInstruction;
  graphics91[0x8E] = IsWindowCursorAtLineStartInstruction;
  graphics91[0x91] = PrintWindowTextInstruction;
  graphics91[0x93] = PrintWindowTextFlatInstruction;
  graphics92[0x88] = SetWindowBackVisibleInstruction;
  graphics92[0x89] = DrawBitmapOnWindowLayer<&DCDspObjMngr::DrawBitmapOnWindowBack>;
  graphics92[0x8A] = FillWindowBackInstruction;
  graphics92[0x8C] = SetWindowTextLayerVisibleInstruction;
  graphics92[0x8D] = DrawBitmapOnWindowLayer<&DCDspObjMngr::DrawBitmapOnWindowText>;
  graphics92[0x8E] = ClearWindowTextInstruction;
  graphics92[0x91] = PrintWindowTextShadowedInstruction;
  graphics92[0x95] = GetWindowFontSizeInstruction;
}

}  // namespace kve
