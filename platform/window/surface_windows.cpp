/*
 * Draws a picture and its scroll bars into a window and turns mouse presses on the bars into
 * scroll messages. The map in Windows() owns the SurfaceWindow objects, and each is registered as
 * a UI window, so system events reach HandleEvent before they are translated. A press picks a part
 * of a bar, Update repeats arrows and track, Drag follows the thumb and Release ends the hold. A
 * bar's values change only through SetScrollBar; a drag keeps its own thumb place meanwhile.
 * Nothing here locks, so all calls belong on one thread.
 */
#include "platform/window/surface_windows.h"

#include <SDL.h>

#include <algorithm>
#include <map>
#include <memory>

#include "platform/system/time.h"
#include "platform/window/sdl_window_access.h"
#include "platform/window/ui_windows.h"

namespace kve::platform {
namespace {

// Shortest thumb in pixels; a track shorter than this shows no thumb at all.
constexpr int kMinimumThumb = 8;
// A held arrow or track repeats after this delay, then at this interval, as the system's do.
constexpr std::uint64_t kRepeatDelayNs = 350'000'000;
constexpr std::uint64_t kRepeatIntervalNs = 50'000'000;

constexpr SDL_Color kTrack{230, 230, 230, 255};
constexpr SDL_Color kThumb{160, 160, 160, 255};
constexpr SDL_Color kArrow{80, 80, 80, 255};
constexpr SDL_Color kArrowDisabled{190, 190, 190, 255};

// Where the parts of a bar lie along it, in pixels from its start.
struct BarLayout {
  int length = 0;       // the whole bar
  int track_start = 0;  // after the first arrow
  int track_length = 0;
  int thumb_start = 0;  // from the bar's start
  int thumb_length = 0;
  bool has_thumb = false;
};

// Both ends count, so 0 to 99 spans 100 positions. A maximum below the minimum gives 0 or less,
// which Layout takes as a bar without a thumb.
int Span(const ScrollBar& bar) { return bar.maximum - bar.minimum + 1; }

// The positions the thumb can take run from the minimum to the last that still shows a page.
int LastPosition(const ScrollBar& bar) {
  // For 0 to 99 with a page of 10 this is 90, where the page shows 90 to 99. A page of 0 or 1
  // leaves 99, and a page larger than the range leaves the minimum.
  return std::max(bar.minimum, bar.maximum - std::max(bar.page - 1, 0));
}

// Painting, pressing and dragging all measure with this function, so what is drawn and what is hit
// agree. For length 232, range 0 to 99, page 10 and position 45, the track starts at 16 and is 200
// long, the thumb is 200 * 10 / 100 = 20 long, and it starts at 16 + 180 * 45 / 90 = 106.
BarLayout Layout(const ScrollBar& bar, int length) {
  BarLayout l;
  l.length = length;
  l.track_start = kScrollBarThickness;
  l.track_length = std::max(length - 2 * kScrollBarThickness, 0);
  const int span = Span(bar);
  l.has_thumb = bar.enabled && span > 0 && l.track_length >= kMinimumThumb;
  if (!l.has_thumb) return l;
  // The product is taken in 64 bits because a large page times the track length can pass the range
  // of int. The page is capped at the span, so the thumb never outgrows the track.
  l.thumb_length = bar.page > 0 ? static_cast<int>(static_cast<std::int64_t>(l.track_length) *
                                                   std::min(bar.page, span) / span)
                                : kMinimumThumb;
  // std::clamp needs its lower bound not above its upper one; the has_thumb test has made sure of
  // that.
  l.thumb_length = std::clamp(l.thumb_length, kMinimumThumb, l.track_length);
  const int steps = LastPosition(bar) - bar.minimum;
  const int room = l.track_length - l.thumb_length;
  // A position outside the range is drawn at the nearest end; the stored value stays as it was
  // set.
  const int at = std::clamp(bar.position, bar.minimum, LastPosition(bar)) - bar.minimum;
  l.thumb_start = l.track_start +
                  (steps > 0 ? static_cast<int>(static_cast<std::int64_t>(room) * at / steps) : 0);
  return l;
}

class SurfaceWindow : public UiWindow {
 public:
  SurfaceWindow(WindowId window, int width, int height, bool horizontal, bool vertical)
      : window_(window),
        width_(width),
        height_(height),
        horizontal_(horizontal),
        vertical_(vertical) {}
  // The order matters: events stop reaching the object first, then the texture goes before its
  // renderer, and the window goes last. If the window has already left the window module's table,
  // the renderer is not touched, and DestroyTopWindow finds nothing to do.
  ~SurfaceWindow() override {
    UnregisterUiWindow(window_);
    if (FindSdlWindow(window_) != nullptr) {
      if (texture_ != nullptr) SDL_DestroyTexture(texture_);
      if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    }
    DestroyTopWindow(window_);
  }

  // Must succeed before any painting. Registration is the last step, so a failure leaves no
  // registered pointer, and the destructor then releases whatever was made.
  bool Open() {
    SDL_Window* sdl = FindSdlWindow(window_);
    if (sdl == nullptr) return false;
    renderer_ = CreateWindowRenderer(sdl);
    if (renderer_ == nullptr) return false;
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 width_, height_);
    if (texture_ == nullptr) return false;
    // A new streaming texture has undefined contents, so it is filled with black until the first
    // Present.
    pixels_.assign(static_cast<std::size_t>(width_) * height_ * 4, 0);
    SDL_UpdateTexture(texture_, nullptr, pixels_.data(), width_ * 4);
    RegisterUiWindow(window_, this);
    return true;
  }

  ScrollBar& Bar(ScrollAxis axis) { return axis == ScrollAxis::kVertical ? vbar_ : hbar_; }

  // Copies the changed part into pixels_, sends the same part to the texture and repaints. The box
  // is clipped to the given picture and to the window's own size, so a box from -5 to 40 copies
  // columns 0 to 39. Rows in the source are pitch bytes apart, those in pixels_ width_ * 4.
  void Present(const std::uint8_t* pixels, int pitch, int width, int height,
               const PixelBox* changed) {
    PixelBox box = changed != nullptr ? *changed : PixelBox{0, 0, width, height};
    box.left = std::max(box.left, 0);
    box.top = std::max(box.top, 0);
    box.right = std::min({box.right, width, width_});
    box.bottom = std::min({box.bottom, height, height_});
    for (int y = box.top; y < box.bottom; ++y) {
      std::copy_n(pixels + static_cast<std::size_t>(y) * pitch + box.left * 4,
                  (box.right - box.left) * 4,
                  pixels_.data() + (static_cast<std::size_t>(y) * width_ + box.left) * 4);
    }
    // An empty box after clipping uploads nothing, but the window is still painted.
    if (box.right > box.left && box.bottom > box.top) {
      SDL_Rect rect{box.left, box.top, box.right - box.left, box.bottom - box.top};
      SDL_UpdateTexture(
          texture_, &rect,
          pixels_.data() + (static_cast<std::size_t>(box.top) * width_ + box.left) * 4, width_ * 4);
    }
    Paint();
  }

  // Draws everything anew from the texture and the bars. The clearing colour also fills the corner
  // square between two bars, which neither of them covers.
  void Paint() {
    SDL_SetRenderDrawColor(renderer_, kTrack.r, kTrack.g, kTrack.b, 255);
    SDL_RenderClear(renderer_);
    SDL_Rect picture{0, 0, width_, height_};
    SDL_RenderCopy(renderer_, texture_, nullptr, &picture);
    if (vertical_) PaintBar(ScrollAxis::kVertical);
    if (horizontal_) PaintBar(ScrollAxis::kHorizontal);
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    // Without a display the result is kept for Read. It must be read before the present, since the
    // back buffer's contents are undefined afterwards; a failed read keeps the old size values.
    if (IsHeadless() && w > 0 && h > 0) {
      shown_.resize(static_cast<std::size_t>(w) * h * 4);
      if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB888, shown_.data(), w * 4) ==
          0) {
        shown_width_ = w;
        shown_height_ = h;
      }
    }
    SDL_RenderPresent(renderer_);
  }

  // False until a headless Paint has filled shown_; with a display nothing is ever kept.
  bool Read(std::vector<std::uint8_t>& pixels, int& width, int& height) const {
    if (shown_.empty()) return false;
    pixels = shown_;
    width = shown_width_;
    height = shown_height_;
    return true;
  }

  // Takes only what concerns the bars and the repaint. All else returns false and goes on to
  // become window messages, including clicks and moves over the picture.
  bool HandleEvent(const SDL_Event& event) override {
    switch (event.type) {
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
          Paint();
          return true;
        }
        return false;
      case SDL_MOUSEBUTTONDOWN:
        return event.button.button == SDL_BUTTON_LEFT && Press(event.button.x, event.button.y);
      case SDL_MOUSEMOTION:
        // Motion is taken during a thumb drag only; while an arrow or the track is held, the moves
        // still pass through.
        if (!dragging_) return false;
        Drag(event.motion.x, event.motion.y);
        return true;
      case SDL_MOUSEBUTTONUP:
        if (event.button.button != SDL_BUTTON_LEFT || held_ == Held::kNone) return false;
        Release();
        return true;
      default:
        return false;
    }
  }

  // Repeats a held arrow or track at most once per call. The next time counts from now, so a late
  // call does not cause a burst of repeats: held from 0 ms and updated promptly, the repeats come
  // at about 350, 400 and 450 ms.
  void Update() override {
    if (held_ == Held::kNone || dragging_) return;
    const std::uint64_t now = GetMonotonicNanoseconds();
    if (now < next_repeat_) return;
    Post(held_code_, Bar(held_axis_).position);
    next_repeat_ = now + kRepeatIntervalNs;
  }

 private:
  enum class Held { kNone, kStep, kThumb };

  // The bar's rectangle in the client area.
  SDL_Rect BarRect(ScrollAxis axis) const {
    // Each bar is as long as the picture's side, so with both bars a 16 by 16 corner stays free.
    if (axis == ScrollAxis::kVertical) return {width_, 0, kScrollBarThickness, height_};
    return {0, height_, width_, kScrollBarThickness};
  }

  void FillAlong(ScrollAxis axis, const SDL_Rect& bar, int from, int length, SDL_Color colour) {
    SDL_Rect part = axis == ScrollAxis::kVertical ? SDL_Rect{bar.x, bar.y + from, bar.w, length}
                                                  : SDL_Rect{bar.x + from, bar.y, length, bar.h};
    SDL_SetRenderDrawColor(renderer_, colour.r, colour.g, colour.b, colour.a);
    SDL_RenderFillRect(renderer_, &part);
  }

  // A triangle pointing to the bar's start (first) or end, centred in the arrow's square.
  void PaintArrow(ScrollAxis axis, const SDL_Rect& bar, bool first, SDL_Color colour) {
    // The numbers for the end arrow of a vertical bar 232 long: along is 216, the tip lies at
    // 227.2 and the base at 220.8, so it points down.
    const float s = kScrollBarThickness;
    const float along =
        first ? 0 : static_cast<float>(axis == ScrollAxis::kVertical ? bar.h : bar.w) - s;
    const float tip = first ? 0.3f * s : 0.7f * s;
    const float base = first ? 0.7f * s : 0.3f * s;
    SDL_FPoint p[3];
    if (axis == ScrollAxis::kVertical) {
      p[0] = {bar.x + 0.5f * s, bar.y + along + tip};
      p[1] = {bar.x + 0.25f * s, bar.y + along + base};
      p[2] = {bar.x + 0.75f * s, bar.y + along + base};
    } else {
      p[0] = {bar.x + along + tip, bar.y + 0.5f * s};
      p[1] = {bar.x + along + base, bar.y + 0.25f * s};
      p[2] = {bar.x + along + base, bar.y + 0.75f * s};
    }
    SDL_Vertex v[3];
    for (int i = 0; i < 3; ++i) v[i] = {p[i], colour, {0, 0}};
    SDL_RenderGeometry(renderer_, nullptr, v, 3, nullptr, 0);
  }

  void PaintBar(ScrollAxis axis) {
    const SDL_Rect rect = BarRect(axis);
    const ScrollBar& bar = Bar(axis);
    const BarLayout l = Layout(bar, axis == ScrollAxis::kVertical ? rect.h : rect.w);
    FillAlong(axis, rect, 0, l.length, kTrack);
    const SDL_Color arrow = bar.enabled ? kArrow : kArrowDisabled;
    PaintArrow(axis, rect, true, arrow);
    PaintArrow(axis, rect, false, arrow);
    if (!l.has_thumb) return;
    // During a drag the thumb is drawn where the pointer holds it, not where the bar's position
    // puts it, so it moves smoothly even when one position covers many pixels.
    const int start = dragging_ && held_axis_ == axis ? drag_thumb_start_ : l.thumb_start;
    FillAlong(axis, rect, start, l.thumb_length, kThumb);
  }

  // Finds the bar under the point and starts a hold on one of its parts; false means that the
  // point lies on the picture or the corner. The first scroll message goes out at once, later ones
  // come from Update.
  bool Press(int x, int y) {
    for (ScrollAxis axis : {ScrollAxis::kVertical, ScrollAxis::kHorizontal}) {
      if ((axis == ScrollAxis::kVertical && !vertical_) ||
          (axis == ScrollAxis::kHorizontal && !horizontal_))
        continue;
      const SDL_Rect rect = BarRect(axis);
      const SDL_Point point{x, y};
      if (SDL_PointInRect(&point, &rect) == SDL_FALSE) continue;
      const ScrollBar& bar = Bar(axis);
      // A disabled bar swallows the press but starts no hold, so nothing is posted.
      if (!bar.enabled) return true;
      const BarLayout l = Layout(bar, axis == ScrollAxis::kVertical ? rect.h : rect.w);
      const int along = axis == ScrollAxis::kVertical ? y - rect.y : x - rect.x;
      held_axis_ = axis;
      if (l.has_thumb && along >= l.thumb_start && along < l.thumb_start + l.thumb_length) {
        held_ = Held::kThumb;
        dragging_ = true;
        // Distance from the thumb's start to the pointer. Drag subtracts it, so the thumb does not
        // jump to the pointer when it is first moved.
        drag_grip_ = along - l.thumb_start;
        drag_thumb_start_ = l.thumb_start;
        drag_position_ = bar.position;
        return true;
      }
      held_ = Held::kStep;
      if (along < l.track_start) {
        held_code_ = kScrollLineUp;
      } else if (along >= l.track_start + l.track_length) {
        held_code_ = kScrollLineDown;
      } else {
        held_code_ = along < l.thumb_start ? kScrollPageUp : kScrollPageDown;
      }
      Post(held_code_, bar.position);
      next_repeat_ = GetMonotonicNanoseconds() + kRepeatDelayNs;
      return true;
    }
    return false;
  }

  // Places the thumb under the pointer, kept inside the track, and turns its place back into a
  // position, the reverse of Layout.
  void Drag(int x, int y) {
    const SDL_Rect rect = BarRect(held_axis_);
    const ScrollBar& bar = Bar(held_axis_);
    const BarLayout l = Layout(bar, held_axis_ == ScrollAxis::kVertical ? rect.h : rect.w);
    const int along = held_axis_ == ScrollAxis::kVertical ? y - rect.y : x - rect.x;
    const int room = l.track_length - l.thumb_length;
    drag_thumb_start_ = std::clamp(along - drag_grip_, l.track_start, l.track_start + room);
    const int steps = LastPosition(bar) - bar.minimum;
    // Adding half of room rounds to the nearest position. With 180 pixels of room and 90 steps, 91
    // pixels from the track's start give (8190 + 90) / 180 = 46. Without room the position is the
    // minimum.
    const int position =
        bar.minimum +
        (room > 0 ? static_cast<int>(
                        (static_cast<std::int64_t>(drag_thumb_start_ - l.track_start) * steps +
                         room / 2) /
                        room)
                  : 0);
    // Several pixels may mean the same position; only a change is posted, so the queue does not
    // fill with equal messages.
    if (position != drag_position_) {
      drag_position_ = position;
      Post(kScrollThumbTrack, position);
    }
    Paint();
  }

  // A drag ends with its final position and then the end code; arrows and track send the end code
  // alone. With dragging_ cleared before Paint, the thumb shows the bar's own position again, and
  // so goes back unless SetScrollBar has set the new one.
  void Release() {
    if (dragging_) Post(kScrollThumbPosition, drag_position_);
    Post(kScrollEnd, Bar(held_axis_).position);
    held_ = Held::kNone;
    dragging_ = false;
    Paint();
  }

  void Post(std::uint32_t code, int position) {
    // The axis comes from held_axis_, so a hold must have been set up before posting. Position 45
    // with code 5 gives 0x2D0005; only the low 16 bits of the position travel.
    const std::uint32_t message = held_axis_ == ScrollAxis::kVertical ? kMsgVScroll : kMsgHScroll;
    PostWindowMessage(window_, message,
                      (static_cast<std::uint64_t>(position & 0xFFFF) << 16) | code, 0);
  }

  WindowId window_;
  int width_;
  int height_;
  bool horizontal_;
  bool vertical_;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  // The picture in main memory, width_ * 4 bytes per row without padding.
  std::vector<std::uint8_t> pixels_;
  ScrollBar hbar_;
  ScrollBar vbar_;
  Held held_ = Held::kNone;
  ScrollAxis held_axis_ = ScrollAxis::kVertical;
  std::uint32_t held_code_ = kScrollLineUp;
  // Monotonic time in nanoseconds from which Update may repeat held_code_.
  std::uint64_t next_repeat_ = 0;
  bool dragging_ = false;
  int drag_grip_ = 0;
  int drag_thumb_start_ = 0;
  // The last position reported in this drag, at first the bar's own.
  int drag_position_ = 0;
  std::vector<std::uint8_t> shown_;
  int shown_width_ = 0;
  int shown_height_ = 0;
};

std::map<WindowId, std::unique_ptr<SurfaceWindow>>& Windows() {
  static std::map<WindowId, std::unique_ptr<SurfaceWindow>> windows;
  return windows;
}

SurfaceWindow* Find(WindowId window) {
  auto it = Windows().find(window);
  return it == Windows().end() ? nullptr : it->second.get();
}

}  // namespace

// The client area grows by the bars: a picture of 640 x 480 with both bars needs 656 x 496. When
// Open fails, the unique_ptr's destructor also destroys the window made here.
WindowId CreateSurfaceWindow(std::string_view title, int x, int y, int width, int height,
                             bool horizontal_bar, bool vertical_bar) {
  if (width <= 0 || height <= 0) return 0;
  const WindowId window =
      CreateTopWindow(title, x, y, width + (vertical_bar ? kScrollBarThickness : 0),
                      height + (horizontal_bar ? kScrollBarThickness : 0));
  if (window == 0) return 0;
  auto surface =
      std::make_unique<SurfaceWindow>(window, width, height, horizontal_bar, vertical_bar);
  if (!surface->Open()) return 0;
  Windows()[window] = std::move(surface);
  return window;
}

void DestroySurfaceWindow(WindowId window) { Windows().erase(window); }

// Has to run while SDL's video is still up, since the destructors free SDL objects; QuitVideo
// calls it in time.
void CloseAllSurfaceWindows() { Windows().clear(); }

bool IsSurfaceWindow(WindowId window) { return Find(window) != nullptr; }

void SetScrollBar(WindowId window, ScrollAxis axis, const ScrollBar& bar) {
  SurfaceWindow* surface = Find(window);
  if (surface == nullptr) return;
  // Stored as given, without a check; Layout copes with odd ranges and positions when it paints.
  surface->Bar(axis) = bar;
  surface->Paint();
}

ScrollBar GetScrollBar(WindowId window, ScrollAxis axis) {
  SurfaceWindow* surface = Find(window);
  return surface != nullptr ? surface->Bar(axis) : ScrollBar{};
}

void PresentSurface(WindowId window, const std::uint8_t* pixels, int pitch, int width, int height,
                    const PixelBox* changed) {
  SurfaceWindow* surface = Find(window);
  if (surface != nullptr && pixels != nullptr)
    surface->Present(pixels, pitch, width, height, changed);
}

void RepaintSurfaceWindow(WindowId window) {
  if (SurfaceWindow* surface = Find(window)) surface->Paint();
}

bool ReadSurfaceWindow(WindowId window, std::vector<std::uint8_t>& pixels, int& width,
                       int& height) {
  SurfaceWindow* surface = Find(window);
  return surface != nullptr && surface->Read(pixels, width, height);
}

}  // namespace kve::platform
