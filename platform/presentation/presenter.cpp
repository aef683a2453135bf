#include "platform/presentation/presenter.h"

#include <SDL.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "platform/files/path.h"
#include "platform/window/message_wake.h"
#include "platform/window/sdl_window_access.h"
#include "platform/window/ui_windows.h"

namespace kve::platform {
namespace {

// Beyond this many dirty rectangles one bounding box uploads faster than the pieces.
constexpr std::size_t kMaxDirtyRects = 64;
constexpr std::size_t kStagingAlignment = 64;

struct AlignedFree {
  void operator()(std::uint8_t* p) const { std::free(p); }
};

struct Presenter {
  WindowId window = 0;
  SDL_Renderer* renderer = nullptr;
  bool vsync = false;
  // The renderer draws into the window's surface in main memory: frames are copied from the
  // staging surface into it directly, and only what changed is copied and shown.
  bool software = false;
  SDL_Texture* frame = nullptr;
  SDL_Texture* video = nullptr;
  // The video texture's pixels in main memory, which any thread writes under the lock; they go up
  // to the texture when the main thread draws it.
  std::vector<std::uint8_t> video_pixels;
  bool video_dirty = false;
  // The movie texture's pixels in main memory, and the texture they go up to when shown.
  std::vector<std::uint8_t> movie_pixels;
  int movie_width = 0;
  int movie_height = 0;
  SDL_Texture* movie = nullptr;
  bool movie_dirty = false;
  std::unique_ptr<std::uint8_t, AlignedFree> staging;
  SDL_Surface* staging_surface = nullptr;  // the staging memory as a surface, for direct copies
  int width = 0;
  int height = 0;
  int pitch = 0;
  std::vector<PixelBox> dirty;
  // The frame texture misses changes that went straight to the window: the next texture draw
  // uploads the whole surface first.
  bool texture_stale = false;
  // What the next PresentTarget shows: the window rectangles a staged frame changed, or (partial
  // false) the whole window.
  bool partial = false;
  std::vector<SDL_Rect> changed;
  bool frame_drawn = false;  // a staged frame was drawn since the last present
  bool other_drawn = false;  // something else was drawn since the last present
  // The window shows the whole staged frame of the last present, placed as below, and nothing
  // else: a frame placed the same way needs only its changes drawn.
  bool window_complete = false;
  PixelBox shown_source;
  DrawArea shown_area;
  int shown_width = 0;
  int shown_height = 0;
  bool capture = false;
  std::vector<std::uint8_t> captured;
  int captured_width = 0;
  int captured_height = 0;
};

Presenter& State() {
  static Presenter presenter;
  return presenter;
}

std::recursive_mutex& Lock() {
  static std::recursive_mutex lock;
  return lock;
}

std::mutex& RequestLock() {
  static std::mutex lock;
  return lock;
}
std::optional<VideoPresentRequest> pending_request;
std::atomic<bool> request_pending{false};
// A movie texture was created at a new size: the main thread makes its renderer texture.
std::atomic<bool> movie_texture_wanted{false};

std::atomic<bool> targets_reset{false};
std::atomic<bool> device_reset{false};
std::atomic<int> forced_state{-1};

int WatchRenderEvents(void*, SDL_Event* event) {
  if (event->type == SDL_RENDER_TARGETS_RESET) targets_reset = true;
  if (event->type == SDL_RENDER_DEVICE_RESET) device_reset = true;
  return 0;
}

// Textures die with their renderer, and the renderer with its window: after the window is gone
// only the renderer's own memory is left to free.
void DestroyTextures(Presenter& p) {
  bool window_alive = FindSdlWindow(p.window) != nullptr;
  if (window_alive) {
    if (p.frame != nullptr) SDL_DestroyTexture(p.frame);
    if (p.video != nullptr) SDL_DestroyTexture(p.video);
    if (p.movie != nullptr) SDL_DestroyTexture(p.movie);
  }
  p.frame = nullptr;
  p.video = nullptr;
  p.movie = nullptr;
  p.movie_dirty = true;
  p.video_dirty = true;
  p.window_complete = false;
}

SDL_Texture* MakeTexture(SDL_Renderer* renderer, int width, int height) {
  return SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width,
                           height);
}

// The read-back buffer takes the window's size before the first frame needs it.
void ReserveCapture(Presenter& p) {
  int w = 0;
  int h = 0;
  if (p.capture && SDL_GetRendererOutputSize(p.renderer, &w, &h) == 0 && w > 0 && h > 0)
    p.captured.resize(static_cast<std::size_t>(w) * h * 4);
}

// The frame memory a present fills is set up with the textures: touching megabytes of fresh
// memory for the first time costs tens of milliseconds on some systems, which the first frame
// would otherwise show as a stutter. The window's surface starts black, as a whole-frame draw
// leaves it around the frame.
void PrepareFrameMemory(Presenter& p) {
  if (p.software) {
    SDL_Window* sdl_window = FindSdlWindow(p.window);
    SDL_Surface* window = sdl_window != nullptr ? SDL_GetWindowSurface(sdl_window) : nullptr;
    if (window != nullptr) SDL_FillRect(window, nullptr, 0);
    p.window_complete = false;
  }
  ReserveCapture(p);
}

PresenterResult MakeDeviceTextures(Presenter& p) {
  PrepareFrameMemory(p);
  p.frame = MakeTexture(p.renderer, p.width, p.height);
  if (p.frame == nullptr) return PresenterResult::kNoFrameTexture;
  p.video = MakeTexture(p.renderer, p.width, p.height);
  if (p.video == nullptr) return PresenterResult::kNoVideoTexture;
  p.video_pixels.resize(static_cast<std::size_t>(p.width) * p.height * 4);
  p.video_dirty = true;
  // A fresh texture holds nothing: the whole staging surface goes up with the next upload.
  p.dirty.assign(1, PixelBox{0, 0, p.width, p.height});
  p.texture_stale = false;
  return PresenterResult::kOk;
}

// An OpenGL renderer that the system runs on a software rasteriser: drawing every frame through
// it costs far more than copying the changed pixels into the window.
bool RunsOnSoftwareRasteriser(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr) return false;
  if ((info.flags & SDL_RENDERER_SOFTWARE) != 0) return true;
  const std::string name = info.name;
  if (name != "opengl" && name != "opengles2") return false;
  using GetString = const unsigned char* (*)(unsigned);
  constexpr unsigned kGlRenderer = 0x1F01;
  auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* text = get_string != nullptr ? get_string(kGlRenderer) : nullptr;
  if (text == nullptr) return false;
  const std::string rasteriser = reinterpret_cast<const char*>(text);
  for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast", "SWR"}) {
    if (rasteriser.find(software) != std::string::npos) return true;
  }
  return false;
}

SDL_Renderer* MakeRenderer(SDL_Window* window, bool vsync) {
  if (window == nullptr) return nullptr;
  // Without a display there is no graphics card to gain from, and the offscreen driver's GL
  // stand-in is slower than drawing in software. A renderer the user names is kept as it is.
  SDL_Renderer* renderer = nullptr;
  if (!IsHeadless()) {
    Uint32 sync = vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | sync);
    const char* chosen = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if (renderer != nullptr && (chosen == nullptr || *chosen == '\0') &&
        RunsOnSoftwareRasteriser(renderer)) {
      SDL_DestroyRenderer(renderer);
      renderer = nullptr;
    }
  }
  if (renderer == nullptr) {
    // The window's surface then lies in main memory shared with the display server, not in a
    // texture of yet another renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  }
  return renderer;
}

bool DrawsIntoWindowSurface(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  return SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

// Uploads the whole staging surface when the frame texture has missed changes.
bool RefreshFrameTexture(Presenter& p) {
  if (!p.texture_stale || p.frame == nullptr) return true;
  p.texture_stale = false;
  return SDL_UpdateTexture(p.frame, nullptr, p.staging.get(), p.pitch) == 0;
}

bool Draw(SDL_Texture* texture, const PixelBox& source, const DrawArea& area,
          TextureFilter filter) {
  Presenter& p = State();
  if (p.renderer == nullptr || texture == nullptr) return false;
  if (texture == p.frame) RefreshFrameTexture(p);
  SDL_SetTextureScaleMode(
      texture, filter == TextureFilter::kPoint ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  SDL_Rect src{source.left, source.top, source.right - source.left, source.bottom - source.top};
  SDL_FRect dst{area.x, area.y, area.width, area.height};
  return SDL_RenderCopyF(p.renderer, texture, &src, &dst) == 0;
}

// libpng reports errors by jumping back here, so nothing in this function may need unwinding.
bool EncodePng(std::FILE* file, const std::uint8_t* pixels, int width, int height, int pitch,
               png_byte* row) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* src = pixels + static_cast<std::size_t>(y) * pitch;
    for (int x = 0; x < width; ++x) {
      row[x * 3] = src[x * 4 + 2];
      row[x * 3 + 1] = src[x * 4 + 1];
      row[x * 3 + 2] = src[x * 4];
    }
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

PresenterResult OpenPresenter(WindowId window, bool vsync) {
  std::lock_guard guard(Lock());
  ClosePresenter();
  SDL_Window* sdl_window = FindSdlWindow(window);
  if (sdl_window == nullptr) return PresenterResult::kNoWindow;
  // The video system may have been restarted since, which forgets watches: add it afresh.
  SDL_DelEventWatch(WatchRenderEvents, nullptr);
  SDL_AddEventWatch(WatchRenderEvents, nullptr);
  Presenter& p = State();
  p.renderer = MakeRenderer(sdl_window, vsync);
  if (p.renderer == nullptr) return PresenterResult::kNoRenderer;
  p.software = DrawsIntoWindowSurface(p.renderer);
  p.window_complete = false;
  p.window = window;
  p.vsync = vsync;
  if (!vsync) SDL_RenderSetVSync(p.renderer, 0);
  targets_reset = false;
  device_reset = false;
  return PresenterResult::kOk;
}

void ClosePresenter() {
  std::lock_guard guard(Lock());
  Presenter& p = State();
  ReleaseOverlayHost();
  ReleasePresenterTextures();
  if (p.renderer != nullptr) SDL_DestroyRenderer(p.renderer);
  p.renderer = nullptr;
  p.window = 0;
  p.captured.clear();
  p.captured_width = p.captured_height = 0;
}

bool IsPresenterOpen() { return State().renderer != nullptr; }

bool SetPresenterVsync(bool vsync) {
  Presenter& p = State();
  p.vsync = vsync;
  return p.renderer != nullptr && SDL_RenderSetVSync(p.renderer, vsync ? 1 : 0) == 0;
}

PresenterResult CreatePresenterTextures(int width, int height) {
  std::lock_guard guard(Lock());
  Presenter& p = State();
  ReleasePresenterTextures();
  if (p.renderer == nullptr) return PresenterResult::kNoRenderer;
  if (width <= 0 || height <= 0) return PresenterResult::kNoStaging;
  std::size_t pitch = static_cast<std::size_t>(width) * 4;
  std::size_t bytes = pitch * static_cast<std::size_t>(height);
  bytes = (bytes + kStagingAlignment - 1) / kStagingAlignment * kStagingAlignment;
  auto* memory = static_cast<std::uint8_t*>(std::aligned_alloc(kStagingAlignment, bytes));
  if (memory == nullptr) return PresenterResult::kNoStaging;
  std::memset(memory, 0, bytes);
  p.staging.reset(memory);
  p.width = width;
  p.height = height;
  p.pitch = static_cast<int>(pitch);
  p.staging_surface = SDL_CreateRGBSurfaceWithFormatFrom(memory, width, height, 32, p.pitch,
                                                         SDL_PIXELFORMAT_RGB888);
  if (p.staging_surface == nullptr) return PresenterResult::kNoStaging;
  SDL_SetSurfaceBlendMode(p.staging_surface, SDL_BLENDMODE_NONE);
  return MakeDeviceTextures(p);
}

void ReleasePresenterTextures() {
  std::lock_guard guard(Lock());
  Presenter& p = State();
  DestroyTextures(p);
  if (p.staging_surface != nullptr) SDL_FreeSurface(p.staging_surface);
  p.staging_surface = nullptr;
  p.staging.reset();
  p.video_pixels.clear();
  p.width = p.height = p.pitch = 0;
  p.dirty.clear();
}

PresenterResult ResetPresenterTextures() {
  std::lock_guard guard(Lock());
  Presenter& p = State();
  if (p.renderer == nullptr) return PresenterResult::kNoRenderer;
  DestroyTextures(p);
  if (device_reset.exchange(false)) {
    ReleaseOverlayHost();
    SDL_DestroyRenderer(p.renderer);
    p.renderer = MakeRenderer(FindSdlWindow(p.window), p.vsync);
    if (p.renderer == nullptr) return PresenterResult::kNoRenderer;
    p.software = DrawsIntoWindowSurface(p.renderer);
  }
  targets_reset = false;
  if (p.staging == nullptr) return PresenterResult::kNoStaging;
  return MakeDeviceTextures(p);
}

StagingSurface GetStagingSurface() {
  Presenter& p = State();
  return {p.staging.get(), p.pitch, p.width, p.height};
}

void MarkStagingDirty(const PixelBox& box) {
  Presenter& p = State();
  PixelBox c{std::max(box.left, 0), std::max(box.top, 0), std::min(box.right, p.width),
             std::min(box.bottom, p.height)};
  if (c.left >= c.right || c.top >= c.bottom) return;
  if (p.dirty.size() < kMaxDirtyRects) {
    p.dirty.push_back(c);
    return;
  }
  PixelBox& all = p.dirty.front();
  for (const PixelBox& d : p.dirty) {
    all.left = std::min(all.left, d.left);
    all.top = std::min(all.top, d.top);
    all.right = std::max(all.right, d.right);
    all.bottom = std::max(all.bottom, d.bottom);
  }
  all = {std::min(all.left, c.left), std::min(all.top, c.top), std::max(all.right, c.right),
         std::max(all.bottom, c.bottom)};
  p.dirty.resize(1);
}

bool UploadStaging() {
  Presenter& p = State();
  if (p.frame == nullptr) return false;
  bool ok = RefreshFrameTexture(p);
  for (const PixelBox& d : p.dirty) {
    SDL_Rect rect{d.left, d.top, d.right - d.left, d.bottom - d.top};
    const std::uint8_t* first = p.staging.get() + static_cast<std::size_t>(d.top) * p.pitch +
                                static_cast<std::size_t>(d.left) * 4;
    ok = SDL_UpdateTexture(p.frame, &rect, first, p.pitch) == 0 && ok;
  }
  p.dirty.clear();
  return ok;
}

bool ClearTarget() {
  Presenter& p = State();
  if (p.renderer == nullptr) return false;
  p.other_drawn = true;
  SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255);
  return SDL_RenderClear(p.renderer) == 0;
}

bool DrawFrameTexture(const PixelBox& source, const DrawArea& area, TextureFilter filter) {
  State().other_drawn = true;
  return Draw(State().frame, source, area, filter);
}

bool DrawVideoTexture(const PixelBox& source, const DrawArea& area, TextureFilter filter) {
  std::lock_guard guard(Lock());
  Presenter& p = State();
  p.other_drawn = true;
  if (p.video != nullptr && p.video_dirty && !p.video_pixels.empty()) {
    SDL_UpdateTexture(p.video, nullptr, p.video_pixels.data(), p.width * 4);
    p.video_dirty = false;
  }
  return Draw(p.video, source, area, filter);
}

namespace {

// A frame placed one to one on whole pixels of the window.
bool OneToOne(const PixelBox& source, const DrawArea& area) {
  return area.width == static_cast<float>(source.right - source.left) &&
         area.height == static_cast<float>(source.bottom - source.top) &&
         area.x == static_cast<float>(static_cast<int>(area.x)) &&
         area.y == static_cast<float>(static_cast<int>(area.y));
}

bool SamePlacement(const Presenter& p, const PixelBox& source, const DrawArea& area, int width,
                   int height) {
  return p.shown_source.left == source.left && p.shown_source.top == source.top &&
         p.shown_source.right == source.right && p.shown_source.bottom == source.bottom &&
         p.shown_area.x == area.x && p.shown_area.y == area.y && p.shown_area.width == area.width &&
         p.shown_area.height == area.height && p.shown_width == width && p.shown_height == height;
}

// Copies part of the staging surface to the window surface at the frame's offset and notes the
// window rectangle it changed.
bool CopyToWindow(Presenter& p, SDL_Surface* window, PixelBox part, const PixelBox& source, int dx,
                  int dy) {
  part = {std::max(part.left, source.left), std::max(part.top, source.top),
          std::min(part.right, source.right), std::min(part.bottom, source.bottom)};
  if (part.left >= part.right || part.top >= part.bottom) return true;
  SDL_Rect from{part.left, part.top, part.right - part.left, part.bottom - part.top};
  SDL_Rect to{part.left + dx, part.top + dy, from.w, from.h};
  if (SDL_BlitSurface(p.staging_surface, &from, window, &to) != 0) return false;
  // The blit clips `to` to the window.
  if (to.w > 0 && to.h > 0) p.changed.push_back(to);
  return true;
}

// The staged frame drawn straight into a software renderer's window surface: only the changed
// parts when the window still shows the last frame placed the same way, else the whole frame
// over black. Each pixel is copied once.
bool DrawStagedFrameDirectly(Presenter& p, const PixelBox& source, const DrawArea& area) {
  SDL_Window* sdl_window = FindSdlWindow(p.window);
  SDL_Surface* window = sdl_window != nullptr ? SDL_GetWindowSurface(sdl_window) : nullptr;
  if (window == nullptr) return false;
  // Copies must land after what the renderer still has queued.
  SDL_RenderFlush(p.renderer);
  const int dx = static_cast<int>(area.x) - source.left;
  const int dy = static_cast<int>(area.y) - source.top;
  bool ok = true;
  p.texture_stale = true;
  if (p.window_complete && !p.other_drawn && !p.frame_drawn &&
      SamePlacement(p, source, area, window->w, window->h)) {
    for (const PixelBox& d : p.dirty) ok = CopyToWindow(p, window, d, source, dx, dy) && ok;
    p.dirty.clear();
    p.partial = true;
    p.frame_drawn = true;
    return ok;
  }
  p.dirty.clear();
  const SDL_Rect inside{static_cast<int>(area.x), static_cast<int>(area.y),
                        source.right - source.left, source.bottom - source.top};
  // Black around the frame: the rows above and below it, the columns beside it.
  const SDL_Rect borders[4] = {{0, 0, window->w, inside.y},
                               {0, inside.y + inside.h, window->w, window->h},
                               {0, inside.y, inside.x, inside.h},
                               {inside.x + inside.w, inside.y, window->w, inside.h}};
  for (const SDL_Rect& border : borders) {
    if (border.w > 0 && border.h > 0) SDL_FillRect(window, &border, 0);
  }
  ok = CopyToWindow(p, window, source, source, dx, dy);
  p.changed.clear();
  p.partial = false;
  p.frame_drawn = true;
  p.shown_source = source;
  p.shown_area = area;
  p.shown_width = window->w;
  p.shown_height = window->h;
  return ok;
}

}  // namespace

bool DrawStagedFrame(const PixelBox& source, const DrawArea& area, TextureFilter filter) {
  Presenter& p = State();
  if (p.renderer == nullptr || p.frame == nullptr) return false;
  if (p.software && OneToOne(source, area)) return DrawStagedFrameDirectly(p, source, area);
  SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255);
  bool ok = SDL_RenderClear(p.renderer) == 0;
  ok = UploadStaging() && ok;
  ok = Draw(p.frame, source, area, filter) && ok;
  p.partial = false;
  p.frame_drawn = true;
  p.shown_width = p.shown_height = -1;  // a texture draw: the next frame is drawn whole
  return ok;
}

bool DrawPixels(const std::uint8_t* pixels, int width, int height, int pitch, int bytes_per_pixel,
                const DrawArea& area, const PixelBox& clip) {
  Presenter& p = State();
  p.other_drawn = true;
  Uint32 format = bytes_per_pixel == 2   ? SDL_PIXELFORMAT_RGB555
                  : bytes_per_pixel == 3 ? SDL_PIXELFORMAT_BGR24
                  : bytes_per_pixel == 4 ? SDL_PIXELFORMAT_RGB888
                                         : 0;
  if (p.renderer == nullptr || pixels == nullptr || format == 0 || width <= 0 || height <= 0)
    return false;
  SDL_Texture* texture =
      SDL_CreateTexture(p.renderer, format, SDL_TEXTUREACCESS_STATIC, width, height);
  if (texture == nullptr) return false;
  bool ok = SDL_UpdateTexture(texture, nullptr, pixels, pitch) == 0;
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
  SDL_Rect clip_rect{clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top};
  SDL_FRect dst{area.x, area.y, area.width, area.height};
  SDL_RenderSetClipRect(p.renderer, &clip_rect);
  ok = ok && SDL_RenderCopyF(p.renderer, texture, nullptr, &dst) == 0;
  SDL_RenderSetClipRect(p.renderer, nullptr);
  SDL_DestroyTexture(texture);
  return ok;
}

bool PresentTarget() {
  Presenter& p = State();
  if (p.renderer == nullptr) return false;
  if (p.capture) {
    int w = 0;
    int h = 0;
    if (SDL_GetRendererOutputSize(p.renderer, &w, &h) == 0 && w > 0 && h > 0) {
      p.captured.resize(static_cast<std::size_t>(w) * h * 4);
      if (SDL_RenderReadPixels(p.renderer, nullptr, SDL_PIXELFORMAT_RGB888, p.captured.data(),
                               w * 4) == 0) {
        p.captured_width = w;
        p.captured_height = h;
      } else {
        p.captured.clear();
        p.captured_width = p.captured_height = 0;
      }
    }
  }
  if (p.partial && !p.other_drawn) {
    SDL_RenderFlush(p.renderer);
    if (!p.changed.empty()) {
      SDL_UpdateWindowSurfaceRects(FindSdlWindow(p.window), p.changed.data(),
                                   static_cast<int>(p.changed.size()));
    }
  } else {
    SDL_RenderPresent(p.renderer);
  }
  p.window_complete = p.software && p.frame_drawn && !p.other_drawn;
  p.partial = p.frame_drawn = p.other_drawn = false;
  p.changed.clear();
  return true;
}

bool LockVideoTexture(StagingSurface& out) {
  Lock().lock();
  Presenter& p = State();
  if (p.video == nullptr || p.video_pixels.empty()) {
    Lock().unlock();
    return false;
  }
  out = {p.video_pixels.data(), p.width * 4, p.width, p.height};
  return true;
}

void UnlockVideoTexture() {
  State().video_dirty = true;
  Lock().unlock();
}

bool CreateMovieTexture(int width, int height) {
  if (width <= 0 || height <= 0) return false;
  std::lock_guard guard(Lock());
  Presenter& p = State();
  if (p.movie_width != width || p.movie_height != height) {
    if (p.movie != nullptr && FindSdlWindow(p.window) != nullptr) SDL_DestroyTexture(p.movie);
    p.movie = nullptr;
    p.movie_width = width;
    p.movie_height = height;
    p.movie_pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
    movie_texture_wanted.store(true);
    WakeMessageWait();
  }
  p.movie_dirty = true;
  return true;
}

void ReleaseMovieTexture() {
  std::lock_guard guard(Lock());
  Presenter& p = State();
  if (p.movie != nullptr && FindSdlWindow(p.window) != nullptr) SDL_DestroyTexture(p.movie);
  p.movie = nullptr;
  p.movie_pixels.clear();
  p.movie_pixels.shrink_to_fit();
  p.movie_width = p.movie_height = 0;
}

bool LockMovieTexture(StagingSurface& out) {
  Lock().lock();
  Presenter& p = State();
  if (p.movie_pixels.empty()) {
    Lock().unlock();
    return false;
  }
  out = {p.movie_pixels.data(), p.movie_width * 4, p.movie_width, p.movie_height};
  return true;
}

void UnlockMovieTexture() {
  State().movie_dirty = true;
  Lock().unlock();
}

void RequestVideoPresent(const VideoPresentRequest& request) {
  {
    std::lock_guard guard(RequestLock());
    pending_request = request;
    request_pending.store(true);
  }
  WakeMessageWait();
}

bool IsVideoPresentPending() { return request_pending.load(); }

bool RunPendingVideoPresent() {
  if (movie_texture_wanted.exchange(false)) {
    std::lock_guard guard(Lock());
    Presenter& p = State();
    if (p.renderer != nullptr && p.movie == nullptr && !p.movie_pixels.empty()) {
      p.movie = MakeTexture(p.renderer, p.movie_width, p.movie_height);
      p.movie_dirty = true;
    }
  }
  if (!request_pending.load()) return false;
  VideoPresentRequest request;
  {
    std::lock_guard guard(RequestLock());
    if (!pending_request) return false;
    request = *pending_request;
    pending_request.reset();
    request_pending.store(false);
  }
  std::lock_guard guard(Lock());
  Presenter& p = State();
  if (p.renderer == nullptr || !ClearTarget()) return false;
  if (request.fill_target) {
    int width = 0;
    int height = 0;
    GetTargetSize(width, height);
    request.area = {0, 0, static_cast<float>(width), static_cast<float>(height)};
  }
  bool drawn = true;
  if (request.texture == VideoPresentSource::kMovieTexture && !p.movie_pixels.empty()) {
    if (p.movie == nullptr) {
      p.movie = MakeTexture(p.renderer, p.movie_width, p.movie_height);
      p.movie_dirty = true;
    }
    if (p.movie != nullptr && p.movie_dirty) {
      SDL_UpdateTexture(p.movie, nullptr, p.movie_pixels.data(), p.movie_width * 4);
      p.movie_dirty = false;
    }
    drawn = Draw(p.movie, request.source, request.area, request.filter);
  } else if (request.texture == VideoPresentSource::kVideoTexture) {
    drawn = DrawVideoTexture(request.source, request.area, request.filter);
  }
  return PresentTarget() && drawn;
}

void LockPresenter() { Lock().lock(); }
void UnlockPresenter() { Lock().unlock(); }

void GetTargetSize(int& width, int& height) {
  width = height = 0;
  if (State().renderer != nullptr) SDL_GetRendererOutputSize(State().renderer, &width, &height);
}

void SetFrameCapture(bool on) {
  State().capture = on;
  if (on && State().renderer != nullptr) ReserveCapture(State());
  if (!on) {
    State().captured.clear();
    State().captured_width = State().captured_height = 0;
  }
}

bool ReadPresentedFrame(std::vector<std::uint8_t>& pixels, int& width, int& height) {
  Presenter& p = State();
  if (p.captured.empty()) return false;
  pixels = p.captured;
  width = p.captured_width;
  height = p.captured_height;
  return true;
}

bool WritePng(std::string_view engine_path, const std::uint8_t* pixels, int width, int height,
              int pitch) {
  if (pixels == nullptr || width <= 0 || height <= 0) return false;
  FileResult<std::string> path = ResolveEnginePath(engine_path);
  if (!path) return false;
  std::FILE* file = std::fopen(path.value().c_str(), "wb");
  if (file == nullptr) return false;
  std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
  bool ok = EncodePng(file, pixels, width, height, pitch, row.data());
  ok = std::fclose(file) == 0 && ok;
  if (!ok) std::remove(path.value().c_str());
  return ok;
}

SDL_Renderer* GetPresenterRenderer() { return State().renderer; }
void NotePresenterOverlayDrawn() { State().other_drawn = true; }

void SetPresenterStateForTesting(PresenterState state) {
  forced_state = state == PresenterState::kUsable ? -1 : static_cast<int>(state);
}

PresenterState GetPresenterState() {
  int forced = forced_state.load();
  if (forced >= 0) return static_cast<PresenterState>(forced);
  if (State().renderer == nullptr) return PresenterState::kNoPresenter;
  if (device_reset || targets_reset) return PresenterState::kNeedsReset;
  return PresenterState::kUsable;
}

}  // namespace kve::platform
