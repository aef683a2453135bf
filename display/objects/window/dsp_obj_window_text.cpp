// The window's text layer and the text state the message display writes with: font, text
// rectangle, cursor and line pitch, and printing a text through the message display's layouts.
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "display/objects/window/dsp_obj_window.h"
#include "display/objects/window/window_text_services.h"
#include "graphics/compose.h"
#include "graphics/glyphs/glyph_drawing.h"
#include "graphics/graphic_mngr.h"

namespace kve {

namespace {

// Holds a window's text layer and the state for writing into it, and recomposes the surface after
// most changes to the layer's pixels. Text rectangles include their right and bottom edges. The
// font size and the gap percentage give the line pitch, which moves the cursor from line to line;
// the drawing style decides whether lines run across or down. PrintText hands this state to the
// layout service, recomposes the areas it reports and takes over the cursor it returns.
// SaveTextLayer has to succeed before RestoreTextLayer has a copy to put back.
constexpr std::uint32_t kMaxLineGapPercent = 800;
// The layouts report up to this many areas for each byte of the text.
constexpr std::size_t kRectanglesPerByte = 4;

}  // namespace

void CDspObjWindow::ClearTextLayer() {
  ClearRect(text_.image, nullptr);
  Recompose();
}

bool CDspObjWindow::GetTextAreaInLayer(PixelRect* area) const {
  *area = GetTextRectWithHang();
  PixelRect layer;
  RectFromDescriptor(&layer, text_.image);
  return text_.image.pixels != nullptr && IntersectPixelRect(area, layer) != 0;
}

std::uint32_t CDspObjWindow::ScrollTextUp(std::int32_t rows) {
  if (rows < 1) return 0;
  PixelRect area;
  if (GetTextAreaInLayer(&area)) {
    const std::int32_t height = area.bottom - area.top + 1;
    // For an area with rows 10..109 and a scroll of 30, rows 40..109 go to 10..79 and rows 80..109
    // are cleared. A scroll of 100 or more leaves nothing to keep.
    if (rows < height) {
      ImageDescriptor to = text_.image;
      ClipDescriptorToRect(&to, {area.left, area.top, area.right, area.bottom - rows});
      ImageDescriptor from = text_.image;
      ClipDescriptorToRect(&from, {area.left, area.top + rows, area.right, area.bottom});
      // Row by row from the top, so each row is read before it is written over.
      CopyRows(to, from);
      const PixelRect freed{area.left, area.bottom - rows + 1, area.right, area.bottom};
      ClearRect(text_.image, &freed);
    } else {
      ClearRect(text_.image, &area);
    }
  }
  Recompose();
  return 1;
}

std::uint32_t CDspObjWindow::SaveTextLayer() {
  // The previous copy is released first, even if the save then fails, so at most one copy is held.
  FreeImage(&saved_text_);
  if (!IsSurfaceReady()) return kWindowNoSurface;
  const ImageDescriptor& layer = text_.image;
  if (AllocImage(&saved_text_, layer.width, layer.height, layer.format) == 0)
    return kWindowNoSurface;
  CopyRows(saved_text_, layer);
  return kWindowDone;
}

std::uint32_t CDspObjWindow::RestoreTextLayer() {
  const ImageDescriptor& layer = text_.image;
  if (saved_text_.pixels == nullptr || layer.pixels == nullptr ||
      saved_text_.width != layer.width || saved_text_.height != layer.height)
    return kWindowSavedSizeDiffers;
  // Only the layer's pixels are put back: the surface shows them after a recompose, and the cursor
  // stays where it is. The copy is kept for further restores.
  CopyRows(layer, saved_text_);
  return kWindowDone;
}

std::uint32_t CDspObjWindow::DrawImageInTextArea(PixelRect* out, std::int32_t x, std::int32_t y,
                                                 const ImageDescriptor& image, std::uint32_t op,
                                                 std::uint32_t level) {
  if (!IsSurfaceReady()) return kWindowNoSurface;
  PixelRect area;
  // Nothing of the text area lies in the layer, which is answered like compose error 4, no
  // overlap: 4 + 3 = 7.
  if (!GetTextAreaInLayer(&area)) return 4 + kWindowComposeErrorBase;
  ImageDescriptor narrowed = text_.image;
  ClipDescriptorToRect(&narrowed, area);
  // The narrowed descriptor starts at the area's corner, so the position is made relative to it: x
  // 50 with the area's left at 40 is drawn at 10.
  if (const std::uint32_t code = ComposeAt(narrowed, x - area.left, y - area.top, image, op, level);
      code != 0)
    return code + kWindowComposeErrorBase;
  *out = RecomposeDrawn(image, x, y, area);
  return kWindowDone;
}

std::uint32_t CDspObjWindow::DrawBitmapInTextArea(PixelRect* out, std::int32_t x, std::int32_t y,
                                                  std::int32_t bitmap, std::uint32_t op,
                                                  std::uint32_t level) {
  if (!IsSurfaceReady()) return kWindowNoSurface;
  ImageDescriptor picture;
  if (!FindBitmap(bitmap, &picture)) return kWindowBitmapEmpty;
  return DrawImageInTextArea(out, x, y, picture, op, level);
}

std::uint32_t CDspObjWindow::PrintText(const char* text, bool ruby, bool line_rules,
                                       std::uint32_t text_colour, std::uint32_t ruby_colour,
                                       const TextShadowStyle& shadow) {
  if (!IsSurfaceReady() || text == nullptr) return 0;
  // Showing the layer or changing its level alters the whole window, so it needs a full recompose.
  // Otherwise the printed areas are enough. These changes stay even if the layout fails later.
  const bool relook = text_visible_ == 0 || text_level_ != 0;
  text_level_ = 0;
  text_visible_ = 1;
  HideAllParts();
  if (relook) Recompose();

  const std::string dictionary = ruby ? FindWindowRubyWords(text) : std::string();
  // Room for four areas per byte, with the terminator counted: a three-byte text gets 16 and an
  // empty one 4.
  std::vector<PixelRect> drawn(kRectanglesPerByte * (std::strlen(text) + 1));
  WindowPrintJob job;
  job.target = text_.image;
  job.text_rect = text_rect_;
  job.text = text;
  job.show_ruby = ruby;
  // The job keeps a pointer into the string, so dictionary has to live until the layout is done.
  job.dictionary_text = ruby ? dictionary.c_str() : nullptr;
  job.font_id = font_id_;
  job.glyph_fit = glyph_fit_ != 0;
  job.line_rules = line_rules;
  job.alignment = swinging_style_;
  job.line_gap_percent = line_gap_percent_;
  job.text_colour = text_colour;
  job.ruby_colour = ruby_colour;
  job.shadow = shadow;
  job.cursor_x = cursor_.x;
  job.cursor_y = cursor_.y;
  job.rectangles = drawn;
  if (LayoutWindowText(&job, drawing_style_ != 0) == 0) return 0;

  // The count is capped at the room given, so the loop cannot read past the vector.
  const std::size_t count = std::min<std::size_t>(job.record_count, drawn.size());
  for (std::size_t i = 0; i < count; ++i) RecomposeRect(drawn[i]);
  cursor_ = {job.cursor_x, job.cursor_y};
  // In horizontal writing, several lines replace the size even with a smaller one, while a single
  // line can only raise it. From 24, one line of size 20 keeps 24 and two lines set 20.
  if (drawing_style_ == 0 && (job.line_count > 1 || job.largest_size > char_size_))
    char_size_ = job.largest_size;
  return 1;
}

std::uint32_t CDspObjWindow::SetFont(const char* face, std::int32_t size, std::int32_t width_rate,
                                     std::uint32_t bold) {
  DCGraphicMngr* graphics = GetBitmapTable();
  if (graphics == nullptr) return kFontNotCreated;
  std::uint32_t id = 0;
  if (const std::uint32_t code = graphics->FindOrCreateFont(&id, face, size, width_rate, bold);
      code != 0)
    return code;
  font_id_ = id;
  font_size_ = static_cast<std::uint32_t>(size);
  char_size_ = font_size_;
  // The product is taken in 64 bits so that it cannot overflow: size 24 at a rate of 50 gives a
  // width of 12.
  char_width_ = static_cast<std::int32_t>(static_cast<std::int64_t>(size) * width_rate / 100);
  if (hanging_punctuation_ != 0) {
    // Leaves one character width free at the right of the layer: with a width of 640 and
    // characters of 12, the right edge is at most 627. A smaller font later does not widen the
    // rectangle again.
    const std::int32_t limit = static_cast<std::int32_t>(text_.image.width) - 1 - char_width_;
    text_rect_.right = std::min(text_rect_.right, limit);
  }
  return 0;
}

std::uint32_t CDspObjWindow::SetSwingingStyle(std::uint32_t style) {
  if (style > 2) return 0;
  swinging_style_ = style;
  return 1;
}

std::uint32_t CDspObjWindow::SetDrawingStyle(std::uint32_t style) {
  if (style > 1) return 0;
  drawing_style_ = style;
  // The two styles start at different corners, so the old cursor would not fit the new direction.
  HomeCursor();
  return 1;
}

std::uint32_t CDspObjWindow::SetLineGapPercent(std::uint32_t percent) {
  if (percent > kMaxLineGapPercent) return 0;
  line_gap_percent_ = percent;
  return 1;
}

std::int32_t CDspObjWindow::GetLineGap() const {
  return ScalePercent(static_cast<std::int32_t>(font_size_),
                      static_cast<std::int32_t>(line_gap_percent_));
}

std::int32_t CDspObjWindow::GetLinePitch() const {
  // Font size 24 with a gap of 50 percent gives a pitch of 36.
  return static_cast<std::int32_t>(font_size_) + GetLineGap();
}

std::int32_t CDspObjWindow::GetLinesPerPage() const {
  const std::int32_t pitch = GetLinePitch();
  // Whole lines only: a height of 100 with a pitch of 36 holds 2.
  return pitch > 0 ? (text_rect_.bottom - text_rect_.top + 1) / pitch : 0;
}

// A corner past the 32-bit range lies outside every text layer.
std::uint32_t CDspObjWindow::SetTextArea(std::int32_t x, std::int32_t y, std::int32_t width,
                                         std::int32_t height) {
  // The edges are inclusive, so x 10 with width 100 ends at 109. The sum is formed in 64 bits
  // because x + width may pass the 32-bit range.
  const std::int64_t right = std::int64_t{x} + width - 1;
  const std::int64_t bottom = std::int64_t{y} + height - 1;
  const auto fits = [](std::int64_t v) {
    return v >= std::numeric_limits<std::int32_t>::min() &&
           v <= std::numeric_limits<std::int32_t>::max();
  };
  if (!fits(right) || !fits(bottom)) return 0;
  return SetTextRect(x, y, static_cast<std::int32_t>(right), static_cast<std::int32_t>(bottom));
}

std::uint32_t CDspObjWindow::SetTextRect(std::int32_t left, std::int32_t top, std::int32_t right,
                                         std::int32_t bottom) {
  const auto width = static_cast<std::int32_t>(text_.image.width);
  const auto height = static_cast<std::int32_t>(text_.image.height);
  if (left < 0 || right >= width || top < 0 || bottom >= height) return 0;
  text_rect_ = {left, top, right, bottom};
  HomeCursor();
  return 1;
}

std::int32_t CDspObjWindow::GetHangWidth() const {
  return hanging_punctuation_ != 0 ? static_cast<std::int32_t>(font_size_) : 0;
}

PixelRect CDspObjWindow::GetTextRectWithHang() const {
  PixelRect rect = text_rect_;
  rect.right += GetHangWidth();
  return rect;
}

void CDspObjWindow::HomeCursor() {
  // Horizontal text starts at the top left, vertical text at the top right, since its lines
  // advance to the left.
  cursor_ = {drawing_style_ == 0 ? text_rect_.left : text_rect_.right, text_rect_.top};
}

void CDspObjWindow::AdvanceCursor(std::int32_t n) {
  if (drawing_style_ == 0) {
    cursor_.x += n;
  } else {
    cursor_.y += n;
  }
}

bool CDspObjWindow::FitsInLine(std::int32_t n) const {
  // The cursor may end one pixel past the inclusive edge: with the right edge at 109 and the
  // cursor at 98, 12 pixels fit and 13 do not.
  return drawing_style_ == 0 ? cursor_.x + n <= text_rect_.right + 1
                             : cursor_.y + n <= text_rect_.bottom + 1;
}

std::uint32_t CDspObjWindow::NewLine() {
  if (drawing_style_ == 0) {
    // The bottom of the rectangle is not checked here, nor the left edge in vertical writing, so
    // the caller has to notice a full page.
    cursor_ = {text_rect_.left, cursor_.y + GetLinePitch()};
  } else {
    cursor_ = {cursor_.x - GetLinePitch(), text_rect_.top};
  }
  return 1;
}

bool CDspObjWindow::IsCursorAtLineStart() const {
  const std::int32_t margin = GetWindowRubyMargin();
  // Only the coordinate along the line is compared, so this can hold on any line of the page.
  return drawing_style_ == 0 ? cursor_.x == text_rect_.left + margin
                             : cursor_.y == text_rect_.top + margin;
}

void CDspObjWindow::SetItemColors(const std::uint32_t* colours) {
  item_colours_set_ = colours != nullptr ? 1 : 0;
  // The colours are copied, so the caller's array of 16 need not outlive the call. Null just marks
  // the table as unset.
  if (colours != nullptr) std::copy(colours, colours + kItemColourCount, item_colours_.begin());
}

bool CDspObjWindow::GetItemColors(std::uint32_t* out) const {
  // Without a table the caller's array is left untouched.
  if (item_colours_set_ == 0) return false;
  std::copy(item_colours_.begin(), item_colours_.end(), out);
  return true;
}

PixelRect CDspObjWindow::GetTextLayerScreenRect() const {
  PixelRect rect;
  RectFromDescriptor(&rect, text_.image);
  return ToScreen(rect);
}

}  // namespace kve
