// $9080-$9089, $90A7; $9188-$918E, $9191, $9193; $9288-$928E, $9291, $9295: window objects.
// Rows that create, place and configure windows, set their font and cursor, print text into them
// and draw into their layers. Without a display-object manager no handle names a window.
#include <array>
#include <cstring>

#include "display/manager/display_object_functions.h"
#include "display/manager/dsp_obj_mngr.h"
#include "instructions/display/display_arguments.h"
#include "instructions/display/display_instruction_rows.h"
#include "instructions/display/display_messages.h"
#include "instructions/display/display_services.h"
#include "instructions/display/shadow_styles.h"
#include "interpreter/vm/argument_validators.h"
#include "interpreter/vm/fatal_error.h"
#include "text/fonts/font_table.h"

namespace kve {
namespace {

// The manager's -1 answer for an invalid handle, as the unsigned word it arrives in.
constexpr std::uint32_t kInvalid = 0xFFFFFFFF;
// Sixteen colours of one word each, so the script's record is 64 bytes.
constexpr std::uint32_t kItemColorCount = 16;

// Signed reading of a script word for bitmap and font numbers and the %d messages: 0xFFFFFFFF
// becomes -1.
std::int32_t S(std::uint32_t value) { return static_cast<std::int32_t>(value); }

// The one message for a bad window handle. It does not return, which lets Manager and the Require
// helpers go on without a failure path of their own.
[[noreturn]] void ReportWindowHandle(CThread& t) {
  ReportFatalScriptError(display_messages::kWindowHandle, t);
}

// A missing manager is reported as a bad handle, so the rows may use the reference without a test.
// CreateWindowRow gives the same message in that case although it takes no handle.
DCDspObjMngr& Manager(CThread& t) {
  DCDspObjMngr* manager = GetDspObjMngr();
  if (manager == nullptr) ReportWindowHandle(t);
  return *manager;
}

// For the operations that answer 1 done, 0 invalid handle.
void RequireSet(std::uint32_t result, CThread& t) {
  // Any nonzero answer passes, even -1. Used on an operation that answers 0 for done, this would
  // end the script on success, so the helper must match the operation.
  if (result == 0) ReportWindowHandle(t);
}

// For the operations that answer 0 done, -1 invalid handle, and codes that the row names.
void RequireHandle(std::uint32_t result, CThread& t) {
  // Codes other than -1 pass through, and a row that cares about them has to test them itself
  // afterwards.
  if (result == kInvalid) ReportWindowHandle(t);
}

std::uint32_t CreateWindowRow(CThread& t) {
  const auto [width, height] = PopArguments<Word, Word>(t);
  std::uint32_t handle = 0;
  // The cases below are the renumbered codes, not the manager's own; the operation's name is
  // handed over along with the code.
  switch (RenumberServiceCode("CreateWindow", Manager(t).CreateWindow(&handle, width, height))) {
    case 0:
      // The handle reaches the script on success alone; the other cases end it.
      t.Push(handle);
      return kHandlerNext;
    case 1:
      ReportFatalScriptError("これ以上、ウィンドウオブジェクトを生成することはできません", t);
    // Every remaining code is reported as a refused size, with both dimensions in the message.
    default:
      ReportFatalScriptErrorF(t, "無効なウィンドウ幅 [ %d , %d ] が指定されました", S(width),
                              S(height));
  }
}

// The refusals come first, then the manager's one deletion path.
std::uint32_t DeleteWindowRow(CThread& t) {
  const auto [handle] = PopArguments<Handle>(t);
  DCDspObjMngr& manager = Manager(t);
  // An unknown handle skips both refusals and goes on to DeleteWindow, whose 0 answer then
  // produces the handle message.
  if (const CDspObj* window = manager.FindWindow(handle)) {
    // A window that still works with a procedure, or that has an owner, is refused while it is
    // intact. Both tests must stay ahead of DeleteWindow, since the window pointer is not to be
    // used after it.
    if (window->GetCooperatingProcedure() != nullptr)
      ReportFatalScriptError("指定されたウィンドウには協調しているプロシージャが存在します", t);
    if (window->GetOwner() != nullptr)
      ReportFatalScriptError("指定されたウィンドウにはオーナーが存在します", t);
  }
  RequireSet(manager.DeleteWindow(handle), t);
  return kHandlerNext;
}

std::uint32_t SetWindowDrawOrder(CThread& t) {
  const auto [handle, order] = PopArguments<Handle, Word>(t);
  const std::uint32_t result = Manager(t).SetWindowDrawOrder(handle, order);
  // The handle comes first: -1 is also nonzero, so with the two tests swapped a bad handle would
  // be reported as a bad drawing order.
  RequireHandle(result, t);
  if (result != 0) ReportFatalScriptErrorF(t, "無効な描画順序 [ %d ] が指定されました", S(order));
  return kHandlerNext;
}

// A bitmap that cannot be made is ignored: a script can test it with the bitmap's information.
std::uint32_t CaptureWindow(CThread& t) {
  const auto [bitmap, handle] = PopArguments<Bitmap, Handle>(t);
  CheckBitmapNumber(bitmap, t);
  // RequireHandle lets the other codes through, which is how a failed capture goes by without a
  // message.
  RequireHandle(Manager(t).CaptureWindowImage(S(bitmap), handle), t);
  return kHandlerNext;
}

// The setters that answer 1 done, 0 invalid handle, for a handle and one value.
template <std::uint32_t (DCDspObjMngr::*set)(std::uint32_t, std::uint32_t)>
std::uint32_t SetWindowFlagRow(CThread& t) {
  // The setter is a template argument, so every use in the tables becomes a separate plain
  // handler. The value is passed on without a check here.
  const auto [handle, value] = PopArguments<Handle, Word>(t);
  RequireSet((Manager(t).*set)(handle, value), t);
  return kHandlerNext;
}

// The second level is checked and not used.
std::uint32_t PlaceWindow(CThread& t) {
  const auto [handle, x, y, mode, level, second_level, priority] =
      PopArguments<Handle, Int, Int, Word, Word, Word, Word>(t);
  // The checks run before the window is touched, so a bad argument leaves it where it was. With
  // several bad arguments the order decides the message: priority, second level, level, then mode.
  CheckPriority(priority, t);
  CheckEffectLevel(second_level, t);
  CheckEffectLevel(level, t);
  CheckEffectMode(mode, t);
  RequireSet(Manager(t).PlaceWindow(handle, x, y, mode, level, priority), t);
  return kHandlerNext;
}

// The decoration and frame bitmaps are taken and only named in the message.
std::uint32_t SetWindowBackBitmap(CThread& t) {
  const auto [handle, decoration, frame, back] = PopArguments<Handle, Bitmap, Bitmap, Bitmap>(t);
  // The back bitmap alone reaches the manager; a bad decoration or frame number does not cause a
  // refusal by itself.
  const std::uint32_t result = Manager(t).SetWindowBackBitmap(handle, S(back));
  // Has to run before the switch, whose default case would otherwise report an invalid handle as
  // an unusable bitmap.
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
                              S(decoration), S(frame), S(back));
    default:
      ReportFatalScriptErrorF(t, "ビットマップ [ %d ] はウィンドウフレームとして使用できません",
                              S(back));
  }
}

std::uint32_t SetWindowTextRect(CThread& t) {
  const auto [handle, x, y, width, height] = PopArguments<Handle, Int, Int, Int, Int>(t);
  // Takes an origin and a size, while GetWindowTextRect hands back edges, so a script cannot feed
  // the one straight into the other.
  const std::uint32_t result = Manager(t).SetWindowTextRect(handle, x, y, width, height);
  RequireHandle(result, t);
  if (result != 0)
    ReportFatalScriptErrorF(t,
                            "ウィンドウの有効範囲として指定された値は無効です\n\n"
                            "原点座標 [ %d , %d ] , 横幅 [ %d ] , 縦幅 [ %d ]",
                            x, y, width, height);
  return kHandlerNext;
}

std::uint32_t GetWindowTextRect(CThread& t) {
  const auto [out, handle] = PopArguments<Record<16>, Handle>(t);
  PixelRect rect;
  // A bad handle ends the script here, before the record is written.
  RequireHandle(Manager(t).GetWindowTextRect(&rect, handle), t);
  // Collected in a fixed order so that the script's 16 bytes do not depend on how PixelRect is
  // laid out.
  const std::array<std::int32_t, 4> words = {rect.left, rect.top, rect.right, rect.bottom};
  std::memcpy(out, words.data(), 16);
  // The pushed word is 1 whenever the row returns, since a failure ends the script instead.
  t.Push(1);
  return kHandlerNext;
}

// Null clears the window's item colours.
std::uint32_t SetWindowItemColors(CThread& t) {
  const auto [handle, record] = PopArguments<Handle, RecordOrNull<4 * kItemColorCount>>(t);
  // The colours are copied out of the script's bytes into proper words, so the record needs no
  // alignment.
  std::array<std::uint32_t, kItemColorCount> colours{};
  if (record != nullptr) std::memcpy(colours.data(), record, sizeof colours);
  // The null is passed on as null. Passing the zeroed array instead would set sixteen zero colours
  // rather than clear them.
  RequireSet(Manager(t).SetWindowItemColors(handle, record != nullptr ? colours.data() : nullptr),
             t);
  return kHandlerNext;
}

std::uint32_t SetWindowFont(CThread& t) {
  const auto [handle, font, size, width, bold, glyph_fit, hanging] =
      PopArguments<Handle, Word, Int, Int, Word, Word, Word>(t);
  CheckFontNumber(font, t);
  // A number can pass the check and still have no face. The empty name then goes to the manager in
  // place of a null pointer.
  const char* face = fonts::GetFontFaceName(S(font));
  const std::uint32_t result = RenumberServiceCode(
      "SetWindowFont", Manager(t).SetWindowFont(handle, face != nullptr ? face : "", size, width,
                                                bold, glyph_fit, hanging));
  // This tests the renumbered code, so it depends on the renumbering leaving -1 as it is.
  RequireHandle(result, t);
  switch (result) {
    case 0:
      return kHandlerNext;
    case 1:
      ReportFatalScriptErrorF(t, display_messages::kFontSize, size);
    case 2:
      ReportFatalScriptErrorF(t, display_messages::kFontWidth, width);
    // The remaining codes are blamed on the font, and the message shows the number from the
    // script, not the face name.
    default:
      ReportFatalScriptErrorF(t, display_messages::kFontNumber, S(font));
  }
}

// The setters of one value that the window refuses with one message.
template <std::uint32_t (DCDspObjMngr::*set)(std::uint32_t, std::uint32_t), const char* refused>
std::uint32_t SetWindowValueRow(CThread& t) {
  const auto [handle, value] = PopArguments<Handle, Word>(t);
  // Setter and message are both template arguments. The handle test follows first, because -1
  // would otherwise count as a refused value.
  const std::uint32_t result = (Manager(t).*set)(handle, value);
  RequireHandle(result, t);
  if (result != 0) ReportFatalScriptErrorF(t, refused, S(value));
  return kHandlerNext;
}

// These texts are named arrays because a string literal cannot be a template argument.
// SetWindowValueRow passes one signed value, so a text used there needs exactly one %d.
constexpr char kLineGapRefused[] = "指定された隙間係数 [ %d ] は無効です";
constexpr char kDrawingStyleRefused[] = "無効なメッセージ描画スタイル [ %d ] が指定されました";
constexpr char kSwingingStyleRefused[] =
    "無効なメッセージスインギングスタイル [ %d ] が指定されました";

std::uint32_t SetWindowCursor(CThread& t) {
  const auto [handle, x, y] = PopArguments<Handle, Int, Int>(t);
  RequireSet(Manager(t).SetWindowCursor(handle, x, y), t);
  return kHandlerNext;
}

// Pushes 1, then x, then y: a script that pops one word gets y.
std::uint32_t GetWindowCursor(CThread& t) {
  const auto [handle] = PopArguments<Handle>(t);
  ScreenPoint cursor;
  // The handle is checked before the pushes, so a bad one leaves no partial result on the stack.
  RequireSet(Manager(t).GetWindowCursor(&cursor, handle), t);
  // The 1 lies deepest: a script that pops all three gets y, then x, then 1.
  t.Push(1);
  t.Push(static_cast<std::uint32_t>(cursor.x));
  t.Push(static_cast<std::uint32_t>(cursor.y));
  return kHandlerNext;
}

// The getters of one value that answer 0 done, -1 invalid handle.
template <std::uint32_t (DCDspObjMngr::*get)(std::uint32_t*, std::uint32_t)>
std::uint32_t GetWindowValueRow(CThread& t) {
  const auto [handle] = PopArguments<Handle>(t);
  std::uint32_t value = 0;
  // The value is pushed after this check, so the initial 0 is not handed out for a bad handle.
  RequireHandle((Manager(t).*get)(&value, handle), t);
  t.Push(value);
  return kHandlerNext;
}

// What the three print rows fill in for Print. The rows use positional braces, and the four words
// from text_colour to line_rules share a type, so a swapped pair would compile and print wrongly.
struct PrintRequest {
  std::uint32_t handle = 0;
  // May be null; Print passes an empty text instead.
  const char* text = nullptr;
  std::uint32_t text_colour = 0;
  std::uint32_t ruby_colour = 0;
  std::uint32_t ruby = 0;
  std::uint32_t line_rules = 0;
  TextShadowStyle shadow;
};

std::uint32_t Print(const PrintRequest& request, CThread& t) {
  // The manager takes ruby and line rules before the two colours, unlike the order of the
  // request's fields.
  const std::uint32_t result = Manager(t).PrintWindowText(
      request.handle, request.text != nullptr ? request.text : "", request.ruby, request.line_rules,
      request.text_colour, request.ruby_colour, request.shadow);
  RequireHandle(result, t);
  // Any refusal other than a bad handle is reported as a missing font.
  if (result != 0) ReportFatalScriptError(display_messages::kNoFont, t);
  return kHandlerNext;
}

std::uint32_t PrintWindowText(CThread& t) {
  const auto [handle, text, colour, ruby, line_rules] =
      PopArguments<Handle, Text, Word, Word, Word>(t);
  // The single colour is given twice, so the ruby is printed in the text's colour, with the global
  // message shadow.
  return Print({handle, text, colour, colour, ruby, line_rules, GlobalMessageShadow()}, t);
}

// With no shadow set, an all-zero shadow.
std::uint32_t PrintWindowTextFlat(CThread& t) {
  // The shadow switch comes between the colour and the ruby word, so the arguments are not those
  // of PrintWindowText with one added at the end. A switch of 0 keeps the global shadow.
  const auto [handle, text, colour, no_shadow, ruby, line_rules] =
      PopArguments<Handle, Text, Word, Word, Word, Word>(t);
  return Print({handle, text, colour, colour, ruby, line_rules,
                no_shadow == 0 ? GlobalMessageShadow() : TextShadowStyle{}},
               t);
}

std::uint32_t PrintWindowTextShadowed(CThread& t) {
  const auto [handle, text, text_colour, ruby, ruby_colour, line_rules, mode, x, y, colour,
              density] =
      PopArguments<Handle, Text, Word, Word, Word, Word, Word, Word, Word, Word, Word>(t);
  // The script gives ruby before ruby_colour, while the request holds both colours first, hence
  // the changed order in the braces. The shadow comes from the last five arguments and not from
  // the global one.
  return Print({handle, text, text_colour, ruby_colour, ruby, line_rules,
                BuildShadow(mode, x, y, colour, density)},
               t);
}

// The transfer failures (3-5 once renumbered) end the instruction without a message.
template <std::uint32_t (DCDspObjMngr::*draw)(std::uint32_t, std::int32_t, std::int32_t,
                                              std::int32_t, std::uint32_t, std::uint32_t),
          const char* operation>
std::uint32_t DrawBitmapOnWindowLayerRow(CThread& t) {
  const auto [handle, x, y, bitmap, mode, level] =
      PopArguments<Handle, Int, Int, Bitmap, Word, Word>(t);
  // The arguments are checked before the layer is drawn on, so a bad one leaves it unchanged.
  CheckBitmapNumber(bitmap, t);
  CheckEffectMode(mode, t);
  CheckEffectLevel(level, t);
  // The operation's name differs between the two layers and goes into the renumbering, so it must
  // belong to the same member function as draw. The bitmap is popped after x and y but passed
  // before them.
  const std::uint32_t result =
      RenumberServiceCode(operation, (Manager(t).*draw)(handle, S(bitmap), x, y, mode, level));
  RequireHandle(result, t);
  // A bitmap number can pass the check above and still name no bitmap; that case is found by the
  // drawing and reported here.
  if (result == 1) ReportFatalScriptErrorF(t, display_messages::kBitmapMissing, S(bitmap));
  if (result == 2)
    ReportFatalScriptErrorF(
        t, "指定されたビットマップ [ %d ] とスクリーンのピクセルモードが一致しません", S(bitmap));
  return kHandlerNext;
}

// Named arrays again, since they serve as template arguments of DrawBitmapOnWindowLayerRow.
constexpr char kDrawOnBack[] = "DrawBitmapOnWindowBack";
constexpr char kDrawOnText[] = "DrawBitmapOnWindowText";

std::uint32_t FillWindowBack(CThread& t) {
  const auto [handle, colour] = PopArguments<Handle, Word>(t);
  // FillWindowBack answers 0 for done and ClearWindowText below answers 1, so the two similar rows
  // need different helpers.
  RequireHandle(Manager(t).FillWindowBack(handle, colour), t);
  return kHandlerNext;
}

std::uint32_t ClearWindowText(CThread& t) {
  const auto [handle] = PopArguments<Handle>(t);
  RequireSet(Manager(t).ClearWindowText(handle), t);
  return kHandlerNext;
}

// The low bytes of the $90 group: 0x80 is $9080. The templated handlers are bound to their setters
// here, so another setter of the same shape needs a row and no new function.
constexpr InstructionRow kWindowRows[] = {
    {0x80, CreateWindowRow, "CREATE_WINDOW"},
    {0x81, DeleteWindowRow, "DELETE_WINDOW"},
    {0x82, SetWindowDrawOrder, "SET_WINDOW_DRAW_ORDER"},
    {0x83, CaptureWindow, "CAPTURE_WINDOW"},
    {0x84, SetWindowFlagRow<&DCDspObjMngr::SetWindowDisplayState>, "SET_WINDOW_DISPLAY_STATE"},
    {0x85, PlaceWindow, "PLACE_WINDOW"},
    {0x86, SetWindowBackBitmap, "SET_WINDOW_BACK_BITMAP"},
    {0x87, SetWindowFlagRow<&DCDspObjMngr::SetWindowPartsMerged>, "SET_WINDOW_PARTS_MERGED"},
    {0x88, SetWindowTextRect, "SET_WINDOW_TEXT_RECT"},
    {0x89, GetWindowTextRect, "GET_WINDOW_TEXT_RECT"},
    {0xA7, SetWindowItemColors, "SET_WINDOW_ITEM_COLORS"},
};

// The $91 group, for the font, the cursor and printing. Its low bytes overlap the table above:
// 0x88 is SetWindowTextRect there and SetWindowFont here.
constexpr InstructionRow kWindowTextRows[] = {
    {0x88, SetWindowFont, "SET_WINDOW_FONT"},
    {0x89, SetWindowValueRow<&DCDspObjMngr::SetWindowLineGap, kLineGapRefused>,
     "SET_WINDOW_LINE_GAP"},
    {0x8A, SetWindowValueRow<&DCDspObjMngr::SetWindowDrawingStyle, kDrawingStyleRefused>,
     "SET_WINDOW_DRAWING_STYLE"},
    {0x8B, SetWindowValueRow<&DCDspObjMngr::SetWindowSwingingStyle, kSwingingStyleRefused>,
     "SET_WINDOW_SWINGING_STYLE"},
    {0x8C, SetWindowCursor, "SET_WINDOW_CURSOR"},
    {0x8D, GetWindowCursor, "GET_WINDOW_CURSOR"},
    {0x8E, GetWindowValueRow<&DCDspObjMngr::IsWindowCursorAtLineStart>,
     "IS_WINDOW_CURSOR_AT_LINE_START"},
    {0x91, PrintWindowText, "PRINT_WINDOW_TEXT"},
    {0x93, PrintWindowTextFlat, "PRINT_WINDOW_TEXT_FLAT"},
};

// The $92 group, for the layers and shadowed printing. The table is part of a row's identity: 0x91
// prints with given shadow values here and with the global shadow in the $91 table.
constexpr InstructionRow kWindowLayerRows[] = {
    {0x88, SetWindowFlagRow<&DCDspObjMngr::SetWindowBackVisible>, "SET_WINDOW_BACK_VISIBLE"},
    {0x89, DrawBitmapOnWindowLayerRow<&DCDspObjMngr::DrawBitmapOnWindowBack, kDrawOnBack>,
     "DRAW_BITMAP_ON_WINDOW_BACK"},
    {0x8A, FillWindowBack, "FILL_WINDOW_BACK"},
    {0x8C, SetWindowFlagRow<&DCDspObjMngr::SetWindowTextLayerVisible>,
     "SET_WINDOW_TEXT_LAYER_VISIBLE"},
    {0x8D, DrawBitmapOnWindowLayerRow<&DCDspObjMngr::DrawBitmapOnWindowText, kDrawOnText>,
     "DRAW_BITMAP_ON_WINDOW_TEXT"},
    {0x8E, ClearWindowText, "CLEAR_WINDOW_TEXT"},
    {0x91, PrintWindowTextShadowed, "PRINT_WINDOW_TEXT_SHADOWED"},
    {0x95, GetWindowValueRow<&DCDspObjMngr::GetWindowFontSize>, "GET_WINDOW_FONT_SIZE"},
};

}  // namespace

// The three tables are handed out separately because their low bytes repeat; merged into one list,
// 0x88 would name three instructions.
std::span<const InstructionRow> WindowInstructionRows() { return kWindowRows; }
std::span<const InstructionRow> WindowTextInstructionRows() { return kWindowTextRows; }
std::span<const InstructionRow> WindowLayerInstructionRows() { return kWindowLayerRows; }

}  // namespace kve
