// The window operations of the manager: each finds its window in the window pool only, calls the
// window's own operation around the redraw rule it needs and turns the window's failures into the
// manager's codes.
#include "display/manager/dsp_obj_mngr.h"
#include "display/manager/redraw_rules.h"
#include "display/objects/window/dsp_obj_window.h"
#include "graphics/glyphs/font_interface.h"
#include "graphics/graphic_mngr.h"

namespace kve {
namespace {

// Answers an unknown handle in the operations that return 0 for success. The others return 1 for
// success and 0 for an unknown handle, so the meaning of 0 depends on the operation.
constexpr std::uint32_t kInvalidHandle = 0xFFFFFFFF;
constexpr std::uint32_t kOrderRefused = 20;
constexpr std::uint32_t kCaptureNotMade = 2;
constexpr std::uint32_t kBackNoLayer = 1;
constexpr std::uint32_t kBackNotRegistered = 2;
constexpr std::uint32_t kTextRectRefused = 4;
constexpr std::uint32_t kFontSizeRefused = 5;
constexpr std::uint32_t kFontWidthRefused = 6;
constexpr std::uint32_t kFontFaceRefused = 7;
constexpr std::uint32_t kLineGapRefused = 8;
constexpr std::uint32_t kDrawNoBitmap = 2;
constexpr std::uint32_t kDrawComposeBase = 8;  // window compose codes 4-7 become 12-15
constexpr std::uint32_t kNoTransfer = 15;
constexpr std::uint32_t kNoFont = 17;
constexpr std::uint32_t kDrawingStyleRefused = 18;
constexpr std::uint32_t kSwingingStyleRefused = 19;
constexpr std::uint32_t kScreenFormat16 = 1;
constexpr std::uint32_t kScreenFormat32 = 2;

// Unchecked, and valid only for what FindWindow returns; null passes through, which lets each
// operation test the cast pointer.
CDspObjWindow* AsWindow(CDspObj* object) { return static_cast<CDspObjWindow*>(object); }

// Called only after SetFont has failed. A code other than the two listed counts as a refused face.
std::uint32_t FontCode(std::uint32_t code) {
  switch (code) {
    case kFontBadSize:
      return kFontSizeRefused;
    case kFontBadWidthRate:
      return kFontWidthRefused;
    default:
      return kFontFaceRefused;
  }
}

// The four consecutive compose codes are shifted as a block: 4 becomes 12 and 7 becomes 15. The
// last one therefore coincides with kNoTransfer, which also stands for codes not recognised here.
std::uint32_t DrawCode(std::uint32_t code) {
  if (code == kWindowBitmapEmpty) return kDrawNoBitmap;
  if (code >= kWindowImageUnusable && code <= kWindowImageUnusable + 3)
    return code + kDrawComposeBase;
  return kNoTransfer;
}

}  // namespace

std::uint32_t DCDspObjMngr::SetWindowDrawOrder(std::uint32_t h, std::uint32_t order) {
  CDspObjWindow* window = AsWindow(FindWindow(h));
  if (window == nullptr) return kInvalidHandle;
  // Orders 0 to 5 are accepted. 6 returns 20 with the window unchanged and no redraw requested.
  if (order > 5) return kOrderRefused;
  window->SetDrawOrder(order);
  redraw_rules::InvalidateIfDrawable(*window);
  return 0;
}

// Creates the bitmap under the given number at the window's size and copies the window's surface
// into it. A missing bitmap table and a failed creation both return 2.
std::uint32_t DCDspObjMngr::CaptureWindowImage(std::int32_t bitmap, std::uint32_t h) {
  CDspObjWindow* window = AsWindow(FindWindow(h));
  if (window == nullptr) return kInvalidHandle;
  if (bitmap_table_ == nullptr) return kCaptureNotMade;
  std::uint32_t format = screen_.descriptor.format;
  // The new bitmap takes the screen's format, except that the 16 format is replaced by the 32 one.
  if (format == kScreenFormat16) format = kScreenFormat32;
  if (bitmap_table_->CreateBitmap(bitmap, static_cast<std::int32_t>(window->GetWidth()),
                                  static_cast<std::int32_t>(window->GetHeight()), format) == 0)
    return kCaptureNotMade;
  ImageDescriptor target;
  // Fetched only after CreateBitmap has succeeded, so the descriptor refers to the bitmap just
  // made, which is where CopySurfaceTo writes.
  bitmap_table_->GetBitmapDescriptor(&target, bitmap);
  window->CopySurfaceTo(target);
  return 0;
}

std::uint32_t DCDspObjMngr::SetWindowDisplayState(std::uint32_t h, std::uint32_t state) {
  CDspObjWindow* window = AsWindow(FindWindow(h));
  if (window == nullptr) return 0;
  redraw_rules::Visibility(*window, [&] { window->SetDisplayState(state); });
  return 1;
}

std::uint32_t DCDspObjMngr::PlaceWindow(std::uint32_t h, std::int32_t x, std::int32_t y,
                                        std::uint32_t mode, std::uint32_t level,
                                        std::uint32_t priority) {
  CDspObjWindow* window = AsWindow(FindWindow(h));
  if (window == nullptr) return 0;
  // Placing hands over both a position and a priority, so the rule that can also re-sort is used.
  // The 0 between level and priority is fixed here; callers of this row cannot set it.
  redraw_rules::MoveAndResort(*window, *object_manager_,
                              [&] { window->Place(x, y, mode, level, 0, priority); });
  return 1;
}

std::uint32_t DCDspObjMngr::SetWindowBackBitmap(std::uint32_t h, std::int32_t bitmap) {
  CDspObjWindow* window = AsWindow(FindWindow(h));
  if (window == nullptr) return kInvalidHandle;
  // The window is redrawn only when the bitmap was taken. Of the failures, a missing surface gives
  // 1 and the rest give 2.
  switch (window->SetBackBitmap(bitmap)) {
    case kWindowDone:
      redraw_rules::InvalidateIfDrawable(*window);
      return 0;
    case kWindowNoSurface:
      return kBackNoLayer;
    default:
      return kBackNotRegistered;
  }
}

std::uint32_t DCDspObjMngr::SetWindowPartsMerged(std::uint32_t h, std::uint32_t merged) {
  CDspObjWindow* window = AsWindow(FindWindow(h));
  if (window == nullptr) return 0;
  // No redraw is requested here; only the setting is passed to the window.
  window->SetPartsMerged(merged);
  return 1;
}

std::uint32_t DCDspObjMngr::SetWindowTextRect(std::uint32_t h, std::int32_t x, std::int32_t y,
                                              std::int32_t width, std::int32_t height) {
  CDspObjWindow* window = AsWindow(FindWindow(h));
  if (window == nullptr) return kInvalidHandle;
  // The window answers non-zero for success, the manager 0, so the result is turned round. The
  // line gap and the two style setters do the same with their own refusal codes.
  return window->SetTextArea(x, y, width, height) != 0 ? 0 : kTextRectRefused;
}

// The rectangle is written only when the window was found; with 0xFFFFFFFF it keeps its old
// content.
std::uint32_t DCDspObjMngr::GetWindowTextRect(PixelRect* out, std::uint32_t h) {
  CDspObjWindow* window = AsWindow(FindWindow(h));
  if (window == nullptr) return kInvalidHandle;
  *out = window->GetTextRect();
  return 0;
}

std::uint32_t DCDspObjMngr::SetWindowItemColors(std::uint32_t h, const std::uint32_t* colours) {
  CDspObjWindow* window = AsWindow(FindWindow(h));
  if (window == nullptr) return 0;
  window->SetItemColors(colours);
  return 1;
}

std::uint32_t DCDspObjMngr::SetWindowFont(std::uint32_t h, const char* face, std::int32_t size,
                                          std::int32_t width_rate, std::uint32_t bold,
                                          std::uint32_t glyph_fit,
                                          std::uint32_t hanging_punctuation) {
  CDspObjWindow* window = AsWindow(FindWindow(h));
  if (window == nullptr) return kInvalidHandle;
  // Both settings are handed over before SetFont, so they are in place when the font is chosen,
  // and they are not taken back if SetFont then refuses.
  window->SetGlyphFit(glyph_fit);
  window->SetHangingPunctuation(hanging_punctuation);
  const std::uint32_t code = window->SetFont(face, size, width_rate, bold);
  return code == 0 ? 0 : FontCode(code);
}

std::uint32_t DCDspObjMngr::SetWindowLineGap(std::uint32_t h, std::uint32_t gap) {
  CDspObjWindow* window = AsWindow(FindWindow(h));
  if (window == nullptr) return kInvalidHandle;
  return window->SetLineGapPercent(gap) != 0 ? 0 : kLineGapRefused;
}

std::uint32_t DCDspObjMngr::SetWindowDrawingStyle(std::uint32_t h, std::uint32_t style) {
  CDspObjWindow* window = AsWindow(FindWindow(h));
  if (window == nullptr) return kInvalidHandle;
  return window->SetDrawingStyle(style) != 0 ? 0 : kDrawingStyleRefused;
}

std::uint32_t DCDspObjMngr::SetWindowSwingingStyle(std::uint32_t h, std::uint32_t style) {
  CDspObjWindow* window = AsWindow(FindWindow(h));
  if (window == nullptr) return kInvalidHandle;
  return window->SetSwingingStyle(style) != 0 ? 0 : kSwingingStyleRefused;
}

std::uint32_t DCDspObjMngr::SetWindowCursor(std::uint32_t h, std::int32_t x, std::int32_t y) {
  CDspObjWindow* window = AsWindow(FindWindow(h));
  if (window == nullptr) return 0;
  window->SetCursor(x, y);
  return 1;
}

// Returns 1 for success, the opposite of GetWindowTextRect, where 0 means the value was written.
std::uint32_t DCDspObjMngr::GetWindowCursor(ScreenPoint* out, std::uint32_t h) {
  CDspObjWindow* window = AsWindow(FindWindow(h));
  if (window == nullptr) return 0;
  *out = window->GetCursor();
  return 1;
}

// The answer goes into out as 1 or 0, while the returned 0 only says that the window was found.
std::uint32_t DCDspObjMngr::IsWindowCursorAtLineStart(std::uint32_t* out, std::uint32_t h) {
  CDspObjWindow* window = AsWindow(FindWindow(h));
  if (window == nullptr) return kInvalidHandle;
  *out = window->IsCursorAtLineStart() ? 1 : 0;
  return 0;
}

std::uint32_t DCDspObjMngr::PrintWindowText(std::uint32_t h, const char* text, std::uint32_t ruby,
                                            std::uint32_t line_rules, std::uint32_t text_colour,
                                            std::uint32_t ruby_colour,
                                            const TextShadowStyle& shadow) {
  CDspObjWindow* window = AsWindow(FindWindow(h));
  if (window == nullptr) return kInvalidHandle;
  // A window without a font is turned away before printing, so neither its content nor the screen
  // is touched.
  if (window->GetFontId() == 0) return kNoFont;
  const std::uint32_t printed =
      window->PrintText(text, ruby != 0, line_rules != 0, text_colour, ruby_colour, shadow);
  // Requested before the result is looked at, so the window is redrawn even when PrintText reports
  // failure and 17 is returned.
  redraw_rules::InvalidateIfDrawable(*window);
  return printed != 0 ? 0 : kNoFont;
}

std::uint32_t DCDspObjMngr::SetWindowBackVisible(std::uint32_t h, std::uint32_t visible) {
  CDspObjWindow* window = AsWindow(FindWindow(h));
  if (window == nullptr) return 0;
  window->SetBackVisible(visible);
  redraw_rules::InvalidateIfDrawable(*window);
  return 1;
}

std::uint32_t DCDspObjMngr::DrawBitmapOnWindowBack(std::uint32_t h, std::int32_t bitmap,
                                                   std::int32_t x, std::int32_t y,
                                                   std::uint32_t mode, std::uint32_t level) {
  CDspObjWindow* window = AsWindow(FindWindow(h));
  if (window == nullptr) return kInvalidHandle;
  // Set by the window's drawing call and used only after kWindowDone.
  PixelRect drawn;
  const std::uint32_t code = window->DrawBitmapOnBack(&drawn, x, y, bitmap, mode, level);
  if (code != kWindowDone) return DrawCode(code);
  // Only the rectangle that was drawn is redrawn, under the window's sort key, and not the whole
  // window. InvalidateRect is called directly here, so the drawable test that InvalidateIfDrawable
  // would bring along has to be written out.
  if (window->IsDrawable()) InvalidateRect(window->GetSortKey(), drawn);
  return 0;
}

std::uint32_t DCDspObjMngr::FillWindowBack(std::uint32_t h, std::uint32_t colour) {
  CDspObjWindow* window = AsWindow(FindWindow(h));
  if (window == nullptr) return kInvalidHandle;
  window->FillBack(colour);
  redraw_rules::InvalidateIfDrawable(*window);
  return 0;
}

std::uint32_t DCDspObjMngr::SetWindowTextLayerVisible(std::uint32_t h, std::uint32_t visible) {
  CDspObjWindow* window = AsWindow(FindWindow(h));
  if (window == nullptr) return 0;
  window->SetTextLayerVisible(visible);
  // Follows the change of the flag and precedes the redraw request; in another order the window
  // would be composed with the old setting.
  window->Recompose();
  redraw_rules::InvalidateIfDrawable(*window);
  return 1;
}

std::uint32_t DCDspObjMngr::DrawBitmapOnWindowText(std::uint32_t h, std::int32_t bitmap,
                                                   std::int32_t x, std::int32_t y,
                                                   std::uint32_t mode, std::uint32_t level) {
  CDspObjWindow* window = AsWindow(FindWindow(h));
  if (window == nullptr) return kInvalidHandle;
  PixelRect drawn;
  // The counterpart of DrawBitmapOnWindowBack for the text area, with the same codes and the same
  // redraw of the drawn rectangle alone.
  const std::uint32_t code = window->DrawBitmapInTextArea(&drawn, x, y, bitmap, mode, level);
  if (code != kWindowDone) return DrawCode(code);
  if (window->IsDrawable()) InvalidateRect(window->GetSortKey(), drawn);
  return 0;
}

// Puts the window back to an empty page: cursor, text layer, parts and character size are all
// reset before the single redraw request at the end.
std::uint32_t DCDspObjMngr::ClearWindowText(std::uint32_t h) {
  CDspObjWindow* window = AsWindow(FindWindow(h));
  if (window == nullptr) return 0;
  window->HomeCursor();
  window->ClearTextLayer();
  window->HideAllParts();
  // The count is handed back to its own setter, so the number stays the same and the call matters
  // for what the setter does besides.
  window->SetInnerSpriteCount(window->GetInnerSpriteCount());
  // Drops a character size that differs from the font's, so GetWindowFontSize reports the font's
  // own size again after a clear.
  window->SetCharSize(window->GetFontSize());
  redraw_rules::InvalidateIfDrawable(*window);
  return 1;
}

// Reports the current character size and not the size the font was set with; the two can differ
// until ClearWindowText makes them equal.
std::uint32_t DCDspObjMngr::GetWindowFontSize(std::uint32_t* out, std::uint32_t h) {
  CDspObjWindow* window = AsWindow(FindWindow(h));
  if (window == nullptr) return kInvalidHandle;
  *out = window->GetCharSize();
  return 0;
}

}  // namespace kve
