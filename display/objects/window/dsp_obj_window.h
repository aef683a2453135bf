// CDspObjWindow: the message window. It composes its own surface from three layers in a chosen
// order: a back layer (a picture or a fill), a text layer into which the message display writes
// characters, decorated by eight parts (cursor marks, icons, the wait mark), and the inner
// sprites that a small object manager of its own sorts and draws. It also keeps the text state
// the message display works with: the text rectangle and cursor, the font, the line pitch, the
// writing direction and the line-break settings. Every change recomposes the window pixels it
// touches; the display-object manager then redraws the window's screen area. Two settings
// shared by all windows (shown, and the fade level) come from the display-object manager.
// Main thread only; Render may run on worker threads and reads the surface only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "display/objects/draw_object.h"
#include "display/objects/dsp_obj.h"
#include "foundation/files/memory_dx.h"
#include "graphics/bodies/message_text_renderer.h"
#include "graphics/image_descriptor.h"

namespace kve {

class CDspObjSprite;
class DCInnerDspObjMngr;

// Results of the window operations.
inline constexpr std::uint32_t kWindowDone = 0;
inline constexpr std::uint32_t kWindowNoSurface = 1;
inline constexpr std::uint32_t kWindowBitmapEmpty = 2;
inline constexpr std::uint32_t kWindowImageUnusable = 4;
// A compose error e (1 pair, 2 operation, 3 level, 4 no overlap) is answered as e + 3.
inline constexpr std::uint32_t kWindowComposeErrorBase = 3;
inline constexpr std::uint32_t kWindowNoInnerSprite = 9;
inline constexpr std::uint32_t kWindowSavedSizeDiffers = 10;

class CDspObjWindow : public CDspObj {
 public:
  static constexpr std::uint32_t kPartCount = 8;
  static constexpr std::uint32_t kItemColourCount = 16;
  // The layers of the draw order.
  static constexpr std::uint32_t kLayerBack = 0;
  static constexpr std::uint32_t kLayerText = 1;
  static constexpr std::uint32_t kLayerInner = 2;

  explicit CDspObjWindow(std::uint32_t serial);
  ~CDspObjWindow() override;

  // Draws the surface with the effect mode, faded by the windows' fade level; nothing while
  // windows are not shown.
  void Render(const ImageDescriptor& view, const PixelRect& local,
              std::uint32_t depth_key) const override;

  // The settings of every window (the display-object manager's), cleared by its reset.
  static void SetWindowsShown(std::uint32_t shown);
  static std::uint32_t GetWindowsShown();
  static void SetWindowFadeLevel(std::uint32_t level);  // 0..256
  static std::uint32_t GetWindowFadeLevel();

  // Lifecycle and layers.
  // A width below 32 or a height below 20 counts 32-pixel cells. Then 1..8192 x 1..32768: the
  // surface and the two cleared layers are made, the text rectangle is the whole text layer and
  // the cursor is home; 1 when the window is ready, 0 when refused.
  std::uint32_t Create(std::uint32_t width, std::uint32_t height);
  bool IsSurfaceReady() const { return surface_ready_ != 0; }
  std::uint32_t GetWidth() const { return width_; }
  std::uint32_t GetHeight() const { return height_; }
  const ImageDescriptor& GetSurface() const { return surface_.image; }
  // A bitmap copied onto the cleared back layer (shown), or -1 for a cleared, hidden layer.
  // 0; 1 no surface; 2 empty bitmap.
  std::uint32_t SetBackBitmap(std::int32_t bitmap);
  // 0; 1 no surface.
  std::uint32_t FillBack(std::uint32_t colour);
  void SetBackVisible(std::uint32_t visible);
  std::uint32_t GetBackVisible() const { return back_visible_; }
  void SetPartsMerged(std::uint32_t merged);
  // Composes the bitmap onto the back layer at (x, y): 0 with the covered area in screen
  // coordinates; 1 no surface; 2 empty bitmap; 4-7 the compose errors.
  std::uint32_t DrawBitmapOnBack(PixelRect* out, std::int32_t x, std::int32_t y,
                                 std::int32_t bitmap, std::uint32_t op, std::uint32_t level);
  // Copies the part of the surface the image covers: 1, or 0 when the window is not ready.
  std::uint32_t CopySurfaceTo(const ImageDescriptor& image) const;
  // 0 back, text, inner; 1 back, inner, text; 2 text, back, inner; 3 text, inner, back;
  // 4 inner, back, text; 5 inner, text, back; another order changes nothing. Always 1.
  std::uint32_t SetDrawOrder(std::uint32_t order);
  std::array<std::uint32_t, 3> GetDrawOrder() const { return draw_order_; }
  void Place(std::int32_t x, std::int32_t y, std::uint32_t mode, std::uint32_t level,
             std::uint32_t ignored, std::uint32_t priority);
  void Recompose();
  // Composes the rectangle (window pixels, cut to the window) of the surface from the layers.
  void RecomposeRect(const PixelRect& rect);

  // The text layer.
  void SetTextLayerLevel(std::uint32_t level) { text_level_ = level; }
  std::uint32_t GetTextLayerLevel() const { return text_level_; }
  void SetTextLayerVisible(std::uint32_t visible) { text_visible_ = visible; }
  std::uint32_t GetTextLayerVisible() const { return text_visible_; }
  const ImageDescriptor& GetTextLayer() const { return text_.image; }
  void ClearTextLayer();
  // Moves what the widened text rectangle holds up by rows and clears the rows freed (or all of
  // it when rows reach its height): 1, or 0 for rows below 1.
  std::uint32_t ScrollTextUp(std::int32_t rows);
  // 0; 1 no surface or no memory.
  std::uint32_t SaveTextLayer();
  // 0; 10 when no copy of the text layer's size is saved.
  std::uint32_t RestoreTextLayer();
  // Composes the image into the widened text rectangle, (x, y) in text-layer pixels: 0 with the
  // drawn area in screen coordinates; 1 no surface; 4-7 the compose errors.
  std::uint32_t DrawImageInTextArea(PixelRect* out, std::int32_t x, std::int32_t y,
                                    const ImageDescriptor& image, std::uint32_t op,
                                    std::uint32_t level);
  // The same with a bitmap; 2 when it is empty.
  std::uint32_t DrawBitmapInTextArea(PixelRect* out, std::int32_t x, std::int32_t y,
                                     std::int32_t bitmap, std::uint32_t op, std::uint32_t level);
  // Lays the text out from the cursor with the window's text settings and draws it into the
  // shown text layer (the parts hidden); the cursor moves to where the text ended. 1, or 0 when
  // the layout failed (for example without a font).
  std::uint32_t PrintText(const char* text, bool ruby, bool line_rules, std::uint32_t text_colour,
                          std::uint32_t ruby_colour, const TextShadowStyle& shadow);

  // Text state.
  // The font manager's code (nothing else changes), or 0 with the font set.
  std::uint32_t SetFont(const char* face, std::int32_t size, std::int32_t width_rate,
                        std::uint32_t bold);
  std::uint32_t GetFontId() const { return font_id_; }
  std::uint32_t GetFontSize() const { return font_size_; }
  std::int32_t GetCharWidth() const { return char_width_; }
  void SetGlyphFit(std::uint32_t on) { glyph_fit_ = on; }
  std::uint32_t GetGlyphFit() const { return glyph_fit_; }
  void SetHangingPunctuation(std::uint32_t on) { hanging_punctuation_ = on; }
  std::uint32_t GetHangingPunctuation() const { return hanging_punctuation_; }
  // The setters of styles and limits: 1, or 0 and nothing changed out of range.
  std::uint32_t SetSwingingStyle(std::uint32_t style);  // 0..2
  std::uint32_t GetSwingingStyle() const { return swinging_style_; }
  std::uint32_t SetDrawingStyle(std::uint32_t style);  // 0 horizontal, 1 vertical; homes
  std::uint32_t GetDrawingStyle() const { return drawing_style_; }
  std::uint32_t SetLineGapPercent(std::uint32_t percent);  // 0..800
  std::uint32_t GetLineGapPercent() const { return line_gap_percent_; }
  void SetCharSize(std::uint32_t size) { char_size_ = size; }
  std::uint32_t GetCharSize() const { return char_size_; }
  std::int32_t GetLineGap() const;
  std::int32_t GetLinePitch() const;
  // 0 while the pitch is 0 (no font).
  std::int32_t GetLinesPerPage() const;
  // 1, or 0 (nothing changed) unless the rectangle lies within the text layer; homes.
  std::uint32_t SetTextArea(std::int32_t x, std::int32_t y, std::int32_t width,
                            std::int32_t height);
  std::uint32_t SetTextRect(std::int32_t left, std::int32_t top, std::int32_t right,
                            std::int32_t bottom);
  PixelRect GetTextRect() const { return text_rect_; }
  std::int32_t GetHangWidth() const;
  PixelRect GetTextRectWithHang() const;
  ScreenPoint GetCursor() const { return cursor_; }
  void SetCursor(std::int32_t x, std::int32_t y) { cursor_ = {x, y}; }
  void HomeCursor();
  void AdvanceCursor(std::int32_t n);
  bool FitsInLine(std::int32_t n) const;
  // Always 1: the cursor at the start of the next line.
  std::uint32_t NewLine();
  bool IsCursorAtLineStart() const;
  // Null removes the table.
  void SetItemColors(const std::uint32_t* colours);
  // Copies the table when it is set; whether it is.
  bool GetItemColors(std::uint32_t* out) const;
  PixelRect GetTextLayerScreenRect() const;
  // 1 with the part's screen rectangle, 0 when it is hidden or has no image.
  std::uint32_t GetPartScreenRect(PixelRect* out, std::uint32_t part) const;

  // Parts (a part of 8 or more is refused with 4 or ignored).
  // 0, or 4 when the image cannot be composed onto the screen or memory runs out.
  std::uint32_t SetPartImage(std::uint32_t part, const ImageDescriptor& image);
  void SetPartPlacement(std::uint32_t part, std::int32_t x, std::int32_t y, std::uint32_t level);
  void SetPartVisible(std::uint32_t part, std::uint32_t visible);
  void HideAllParts();
  // Recomposes the part's area when it is shown and has an image.
  void RedrawPart(std::uint32_t part);

  // Inner sprites.
  // Deletes the inner sprites and their manager; a count above 0 makes an empty table of that
  // size and a manager that draws into the surface.
  void SetInnerSpriteCount(std::uint32_t count);
  std::uint32_t GetInnerSpriteCount() const { return static_cast<std::uint32_t>(inner_.size()); }
  // A sprite of the bitmap at (x, y) of the window, turned about the centre: 0; 2 refused;
  // 9 index beyond the table.
  std::uint32_t SetInnerSprite(std::uint32_t index, std::int32_t bitmap, std::int32_t x,
                               std::int32_t y, std::int32_t ignored1, std::int32_t centre_x,
                               std::int32_t centre_y, std::int32_t ignored2,
                               std::uint32_t priority);
  // These give 0, or 9 for an index without a sprite (ChangeInnerSpriteBitmap 2 when refused).
  std::uint32_t SetInnerSpritePosition(std::uint32_t index, std::int32_t x, std::int32_t y,
                                       std::int32_t z);
  std::uint32_t SetInnerSpritePriority(std::uint32_t index, std::uint32_t priority);
  std::uint32_t SetInnerSpriteAngle(std::uint32_t index, std::int32_t angle);
  std::uint32_t SetInnerSpriteLevel(std::uint32_t index, std::uint32_t level);
  std::uint32_t ChangeInnerSpriteBitmap(std::uint32_t index, std::int32_t bitmap);
  std::uint32_t SetInnerSpriteVisible(std::uint32_t index, std::uint32_t visible);
  // Recomposes the sprite's area: 0 with it in screen coordinates, or 9.
  std::uint32_t RedrawInnerSprite(PixelRect* out, std::uint32_t index);
  // The same with the sprite's display state 0 while it is recomposed, 1 afterwards.
  std::uint32_t RefreshInnerSprite(PixelRect* out, std::uint32_t index);
  CDspObjSprite* GetInnerSprite(std::uint32_t index) const;
  // After the screen's size changed: the inner sprites keep their window places.
  void RecentreInnerSprites();

 private:
  // A buffer of its own and the view of it.
  struct Layer {
    CMemoryDX memory;
    ImageDescriptor image;
  };
  struct Part {
    std::uint32_t visible = 0;
    Layer layer;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t level = 0;
  };

  bool IsPartDrawn(const Part& part) const {
    return part.visible != 0 && part.layer.image.pixels != nullptr;
  }
  PixelRect PartRect(const Part& part) const;
  // Recomposes the drawn part's area before and after the change.
  template <typename Change>
  void ChangePart(std::uint32_t part, Change change);
  void ComposeBack(const ImageDescriptor& target, const PixelRect& rect) const;
  void ComposeText(const ImageDescriptor& target, const PixelRect& rect) const;
  void ComposeInner(const PixelRect& rect);
  // The widened text rectangle cut to the text layer; false when nothing is left.
  bool GetTextAreaInLayer(PixelRect* area) const;
  PixelRect ToScreen(PixelRect rect) const;
  // Recomposes where the image was drawn at (x, y), cut to the rectangle; that area on the
  // screen.
  PixelRect RecomposeDrawn(const ImageDescriptor& image, std::int32_t x, std::int32_t y,
                           const PixelRect& within);
  // The bitmap's descriptor; false when it is empty (or there is no bitmap table).
  static bool FindBitmap(std::int32_t bitmap, ImageDescriptor* out);
  // The action on the sprite at the index, or 9 without one.
  template <typename Action>
  std::uint32_t WithInnerSprite(std::uint32_t index, Action action);
  // Logical 16.16 coordinates of a window point.
  std::int32_t LogicalX(std::int32_t x) const;
  std::int32_t LogicalY(std::int32_t y) const;
  // Recomposes the sprite's area and gives it in screen coordinates.
  void RedrawInnerArea(PixelRect* out, const CDspObjSprite& sprite);

  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::uint32_t surface_ready_ = 0;
  Layer surface_;
  std::uint32_t back_visible_ = 0;
  Layer back_;
  std::uint32_t text_visible_ = 0;
  Layer text_;
  std::uint32_t text_level_ = 0;
  PixelRect text_rect_;
  ImageDescriptor saved_text_;  // owned pixels
  std::array<Part, kPartCount> parts_;
  std::vector<std::unique_ptr<CDspObjSprite>> inner_;
  PlacedView inner_area_;
  std::unique_ptr<DCInnerDspObjMngr> inner_manager_;
  std::vector<PixelRect> inner_rects_;  // the inner manager's answer
  std::int32_t origin_x_ = 0;
  std::int32_t origin_y_ = 0;
  std::uint32_t perspective_distance_ = 0;
  std::uint32_t font_id_ = 0;
  std::uint32_t glyph_fit_ = 0;
  std::uint32_t font_size_ = 0;
  std::int32_t char_width_ = 0;
  std::uint32_t line_gap_percent_ = 0;
  std::uint32_t hanging_punctuation_ = 0;
  ScreenPoint cursor_;
  std::uint32_t drawing_style_ = 0;
  std::uint32_t swinging_style_ = 0;
  std::uint32_t char_size_ = 0;
  std::uint32_t item_colours_set_ = 0;
  std::array<std::uint32_t, kItemColourCount> item_colours_ = {};
  std::uint32_t parts_merged_ = 0;
  std::array<std::uint32_t, 3> draw_order_ = {kLayerBack, kLayerText, kLayerInner};

  static std::uint32_t windows_shown_;
  static std::uint32_t window_fade_level_;
};

}  // namespace kve
