/*
 * Owns the SDL renderer of one window and moves engine pixels to the screen through it. Callers
 * write into a staging surface in main memory and mark the boxes they changed; UploadStaging
 * copies those boxes to the frame texture, the draw calls place textures on the target, and
 * PresentTarget shows the result. OpenPresenter comes first, then CreatePresenterTextures. Staging
 * survives ResetPresenterTextures, which refills the new frame texture from it. Calls that create
 * or destroy take the recursive lock themselves; upload, draw and present do not, and
 * LockPresenter lets a caller hold it across them.
 */
#include "platform/presenter.h"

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
#include <string>

#include "platform/path.h"
#include "platform/sdl_window_access.h"

namespace kve::platform {
namespace {

// Beyond this many dirty rectangles one bounding box uploads faster than the pieces.
constexpr std::size_t kMaxDirtyRects = 64;
constexpr std::size_t kStagingAlignment = 64;

// Staging comes from std::aligned_alloc, which must be paired with free and not with delete.
struct AlignedFree {
  void operator()(std::uint8_t* p) const { std::free(p); }
};

struct Presenter {
  WindowId window = 0;
  SDL_Renderer* renderer = nullptr;
  bool vsync = false;
  SDL_Texture* frame = nullptr;
  SDL_Texture* video = nullptr;
  std::unique_ptr<std::uint8_t, AlignedFree> staging;
  int width = 0;
  int height = 0;
  int pitch = 0;
  // Boxes are clipped to the surface and never empty; right and bottom are exclusive.
  std::vector<PixelBox> dirty;
  bool capture = false;
  std::vector<std::uint8_t> captured;
  int captured_width = 0;
  int captured_height = 0;
};

Presenter& State() {
  static Presenter presenter;
  return presenter;
}

// Recursive because the calls nest: OpenPresenter calls ClosePresenter, which calls
// ReleasePresenterTextures, and each takes the lock.
std::recursive_mutex& Lock() {
  static std::recursive_mutex lock;
  return lock;
}

// Atomic because SDL runs an event watch on whichever thread adds the event, which need not hold
// the presenter's lock.
std::atomic<bool> targets_reset{false};
std::atomic<bool> device_reset{false};
// -1 means that no state is forced.
std::atomic<int> forced_state{-1};

// Only notes the loss; the rebuilding waits for ResetPresenterTextures. SDL ignores the return
// value of a watch.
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
  }
  p.frame = nullptr;
  p.video = nullptr;
}

// RGB888 takes four bytes a pixel with one unused, which matches the staging pitch of width * 4.
SDL_Texture* MakeTexture(SDL_Renderer* renderer, int width, int height) {
  return SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width,
                           height);
}

// Expects both texture pointers to be released already, since it overwrites them. If the second
// creation fails the first texture stays in p.frame, and the next DestroyTextures frees it.
PresenterResult MakeDeviceTextures(Presenter& p) {
  p.frame = MakeTexture(p.renderer, p.width, p.height);
  if (p.frame == nullptr) return PresenterResult::kNoFrameTexture;
  p.video = MakeTexture(p.renderer, p.width, p.height);
  if (p.video == nullptr) return PresenterResult::kNoVideoTexture;
  // A fresh texture holds nothing: the whole staging surface goes up with the next upload.
  p.dirty.assign(1, PixelBox{0, 0, p.width, p.height});
  return PresenterResult::kOk;
}

SDL_Renderer* MakeRenderer(SDL_Window* window, bool vsync) {
  if (window == nullptr) return nullptr;
  // Without a display there is no graphics card to gain from, and the offscreen driver's GL
  // stand-in is slower than drawing in software.
  SDL_Renderer* renderer = nullptr;
  if (!IsHeadless()) {
    Uint32 sync = vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | sync);
  }
  // Reached when headless and also when no accelerated renderer could be made. The software
  // renderer is created without the vsync flag.
  if (renderer == nullptr) {
    if (IsHeadless()) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  }
  return renderer;
}

bool Draw(SDL_Texture* texture, const PixelBox& source, const DrawArea& area,
          TextureFilter filter) {
  Presenter& p = State();
  if (p.renderer == nullptr || texture == nullptr) return false;
  SDL_SetTextureScaleMode(
      texture, filter == TextureFilter::kPoint ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  // Edges become sizes: a source box of 10, 20, 110, 70 reads 100 by 50 pixels from (10, 20).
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
  // An error in any later libpng call returns to this setjmp with a non-zero value, so this one
  // branch frees the structures for all of them.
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
      // On a little-endian machine the source bytes lie as blue, green, red, unused, while PNG
      // wants red first. For x = 2 the red byte goes from src[10] to row[6].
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

// The previous presenter is closed before the new window is even looked up, so a failure here
// leaves none open.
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
  p.window = window;
  p.vsync = vsync;
  // Leaving out the creation flag is not enough, as an SDL hint can still turn vsync on.
  if (!vsync) SDL_RenderSetVSync(p.renderer, 0);
  // A flag left over from an earlier renderer would make GetPresenterState ask for a reset of this
  // fresh one.
  targets_reset = false;
  device_reset = false;
  return PresenterResult::kOk;
}

void ClosePresenter() {
  std::lock_guard guard(Lock());
  Presenter& p = State();
  // Textures go first: they belong to the renderer, and DestroyTextures still needs p.window to
  // tell whether the window is alive.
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
  // Stored even when there is no renderer or the switch fails; ResetPresenterTextures uses it if
  // it has to make a new renderer.
  p.vsync = vsync;
  return p.renderer != nullptr && SDL_RenderSetVSync(p.renderer, vsync ? 1 : 0) == 0;
}

PresenterResult CreatePresenterTextures(int width, int height) {
  std::lock_guard guard(Lock());
  Presenter& p = State();
  // The old textures and staging are gone even when the new size is then refused.
  ReleasePresenterTextures();
  if (p.renderer == nullptr) return PresenterResult::kNoRenderer;
  if (width <= 0 || height <= 0) return PresenterResult::kNoStaging;
  std::size_t pitch = static_cast<std::size_t>(width) * 4;
  std::size_t bytes = pitch * static_cast<std::size_t>(height);
  // aligned_alloc wants a size that is a multiple of the alignment: 10 by 3 pixels need 120 bytes,
  // and (120 + 63) / 64 * 64 rounds that up to 128.
  bytes = (bytes + kStagingAlignment - 1) / kStagingAlignment * kStagingAlignment;
  auto* memory = static_cast<std::uint8_t*>(std::aligned_alloc(kStagingAlignment, bytes));
  if (memory == nullptr) return PresenterResult::kNoStaging;
  std::memset(memory, 0, bytes);
  p.staging.reset(memory);
  p.width = width;
  p.height = height;
  p.pitch = static_cast<int>(pitch);
  // If this fails the staging surface is kept, so ResetPresenterTextures can try again without a
  // new size.
  return MakeDeviceTextures(p);
}

void ReleasePresenterTextures() {
  std::lock_guard guard(Lock());
  Presenter& p = State();
  DestroyTextures(p);
  p.staging.reset();
  p.width = p.height = p.pitch = 0;
  p.dirty.clear();
}

PresenterResult ResetPresenterTextures() {
  std::lock_guard guard(Lock());
  Presenter& p = State();
  if (p.renderer == nullptr) return PresenterResult::kNoRenderer;
  DestroyTextures(p);
  // Lost targets need only new textures, but a lost device needs a new renderer too. The exchange
  // clears the flag in the same step that reads it.
  if (device_reset.exchange(false)) {
    SDL_DestroyRenderer(p.renderer);
    p.renderer = MakeRenderer(FindSdlWindow(p.window), p.vsync);
    // The renderer pointer is null now, so GetPresenterState reports kNoPresenter and
    // OpenPresenter has to start over.
    if (p.renderer == nullptr) return PresenterResult::kNoRenderer;
  }
  targets_reset = false;
  if (p.staging == nullptr) return PresenterResult::kNoStaging;
  return MakeDeviceTextures(p);
}

StagingSurface GetStagingSurface() {
  Presenter& p = State();
  return {p.staging.get(), p.pitch, p.width, p.height};
}

// The box is cut to the surface first, and one that lies wholly outside is dropped, so
// UploadStaging can trust its offsets.
void MarkStagingDirty(const PixelBox& box) {
  Presenter& p = State();
  PixelBox c{std::max(box.left, 0), std::max(box.top, 0), std::min(box.right, p.width),
             std::min(box.bottom, p.height)};
  if (c.left >= c.right || c.top >= c.bottom) return;
  if (p.dirty.size() < kMaxDirtyRects) {
    p.dirty.push_back(c);
    return;
  }
  // The list is full, so everything collapses into its first entry. Boxes 0, 0, 10, 10 and 90, 40,
  // 100, 50 merge into 0, 0, 100, 50.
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
  bool ok = true;
  for (const PixelBox& d : p.dirty) {
    SDL_Rect rect{d.left, d.top, d.right - d.left, d.bottom - d.top};
    // With a pitch of 2560, a box at left 10 and top 2 starts at byte 2 * 2560 + 10 * 4 = 5160.
    const std::uint8_t* first = p.staging.get() + static_cast<std::size_t>(d.top) * p.pitch +
                                static_cast<std::size_t>(d.left) * 4;
    // The call stands left of the &&, so the remaining boxes still go up after one has failed.
    ok = SDL_UpdateTexture(p.frame, &rect, first, p.pitch) == 0 && ok;
  }
  p.dirty.clear();
  return ok;
}

bool ClearTarget() {
  Presenter& p = State();
  if (p.renderer == nullptr) return false;
  SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255);
  return SDL_RenderClear(p.renderer) == 0;
}

bool DrawFrameTexture(const PixelBox& source, const DrawArea& area, TextureFilter filter) {
  return Draw(State().frame, source, area, filter);
}

bool DrawVideoTexture(const PixelBox& source, const DrawArea& area, TextureFilter filter) {
  return Draw(State().video, source, area, filter);
}

bool DrawPixels(const std::uint8_t* pixels, int width, int height, int pitch, int bytes_per_pixel,
                const DrawArea& area, const PixelBox& clip) {
  Presenter& p = State();
  // Any other pixel size gives 0, which the check below refuses.
  Uint32 format = bytes_per_pixel == 2   ? SDL_PIXELFORMAT_RGB555
                  : bytes_per_pixel == 3 ? SDL_PIXELFORMAT_BGR24
                  : bytes_per_pixel == 4 ? SDL_PIXELFORMAT_RGB888
                                         : 0;
  if (p.renderer == nullptr || pixels == nullptr || format == 0 || width <= 0 || height <= 0)
    return false;
  SDL_Texture* texture =
      SDL_CreateTexture(p.renderer, format, SDL_TEXTUREACCESS_STATIC, width, height);
  if (texture == nullptr) return false;
  // From here on failures are only collected in ok, so the clip rectangle is always lifted and the
  // temporary texture destroyed.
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
  // The target is read before SDL_RenderPresent because its contents are undefined afterwards. A
  // failed capture does not hold back the present.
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
  SDL_RenderPresent(p.renderer);
  return true;
}

// The pitch is the one SDL returns and may exceed width * 4, so rows must be stepped by it. Locked
// pixels are for writing and need not hold the former picture. A successful call is paired with
// UnlockVideoTexture.
bool LockVideoTexture(StagingSurface& out) {
  Presenter& p = State();
  void* pixels = nullptr;
  int pitch = 0;
  if (p.video == nullptr || SDL_LockTexture(p.video, nullptr, &pixels, &pitch) != 0) return false;
  out = {static_cast<std::uint8_t*>(pixels), pitch, p.width, p.height};
  return true;
}

void UnlockVideoTexture() {
  if (State().video != nullptr) SDL_UnlockTexture(State().video);
}

void LockPresenter() { Lock().lock(); }
void UnlockPresenter() { Lock().unlock(); }

void GetTargetSize(int& width, int& height) {
  width = height = 0;
  if (State().renderer != nullptr) SDL_GetRendererOutputSize(State().renderer, &width, &height);
}

void SetFrameCapture(bool on) {
  State().capture = on;
  if (!on) {
    State().captured.clear();
    State().captured_width = State().captured_height = 0;
  }
}

// Hands out a copy of the last captured frame; the arguments stay untouched when there is none.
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
  // The row buffer lives here, outside EncodePng, so that libpng's jump cannot skip its
  // destructor.
  std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
  bool ok = EncodePng(file, pixels, width, height, pitch, row.data());
  // Buffered data may reach the disk only on closing, so a failing fclose counts as a failed write
  // and the partial file is removed.
  ok = std::fclose(file) == 0 && ok;
  if (!ok) std::remove(path.value().c_str());
  return ok;
}

void SetPresenterStateForTesting(PresenterState state) {
  // kUsable lifts the forcing rather than forcing that state.
  forced_state = state == PresenterState::kUsable ? -1 : static_cast<int>(state);
}

PresenterState GetPresenterState() {
  int forced = forced_state.load();
  if (forced >= 0) return static_cast<PresenterState>(forced);
  if (State().renderer == nullptr) return PresenterState::kNoPresenter;
  // Reading leaves the flags set; ResetPresenterTextures and OpenPresenter clear them.
  if (device_reset || targets_reset) return PresenterState::kNeedsReset;
  return PresenterState::kUsable;
}

}  // namespace kve::platform
