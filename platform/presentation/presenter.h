// The presenter: shows the engine's composed screen in a window. The scene composes into a
// persistent staging surface in main memory (32-bit BGRX, top row first) and marks the
// rectangles it changed. With a graphics card the dirty rectangles are uploaded into a frame
// texture (one copy of their pixels), which is drawn scaled into a destination rectangle of the
// window and presented. Where the renderer draws in software (no display, or a system whose
// OpenGL runs on a software rasteriser, for which SDL's software renderer is chosen instead), a
// frame placed one to one is copied from the staging surface straight into the window's
// surface: the whole frame once, or only the dirty rectangles, which are then all the present
// shows. A video texture takes frames that video threads write under the presenter lock. The
// last presented frame can be captured for read-back and saved as PNG. One presenter exists per
// process; it belongs to the main thread apart from the lock and the video texture writes.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/window/window.h"

namespace kve::platform {

// A rectangle in pixels; right and bottom are exclusive.
struct PixelBox {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// A rectangle of the window's drawing area in pixels, fractional so that scaled pictures keep
// their exact place.
struct DrawArea {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
};

enum class TextureFilter { kLinear, kPoint };

// What the presenter can tell about its device.
enum class PresenterState {
  kUsable,
  kLost,         // cannot draw now; try again later
  kNeedsReset,   // the textures' contents are gone: ResetPresenterTextures, then redraw
  kNoPresenter,  // never opened or closed
};

enum class PresenterResult {
  kOk,
  kNoWindow,
  kNoRenderer,
  kNoStaging,
  kNoFrameTexture,
  kNoVideoTexture,
};

// Opens the renderer for the window (hardware first, then software). vsync ties presents to the
// display's refresh. Closes a presenter that was open.
PresenterResult OpenPresenter(WindowId window, bool vsync);
void ClosePresenter();
bool IsPresenterOpen();
bool SetPresenterVsync(bool vsync);

// (Re)creates the staging surface (filled black), the frame texture and the video texture, all
// width x height. The staging surface keeps its address until the next call or close.
PresenterResult CreatePresenterTextures(int width, int height);
void ReleasePresenterTextures();
// Re-creates the textures at their last size after kNeedsReset; the staging surface's contents
// are kept. The renderer is re-opened when the device itself was lost.
PresenterResult ResetPresenterTextures();

struct StagingSurface {
  std::uint8_t* pixels = nullptr;  // null when there is none
  int pitch = 0;                   // bytes from one row to the next
  int width = 0;
  int height = 0;
};
StagingSurface GetStagingSurface();

// Records a changed part of the staging surface (clipped to it) for the next upload.
void MarkStagingDirty(const PixelBox& box);
// Copies the dirty parts into the frame texture and forgets them.
bool UploadStaging();

// Draws the staged frame for the next PresentTarget: the part `source` of the staging surface
// into `area` of the window, black around it, as ClearTarget, UploadStaging and DrawFrameTexture
// together do. Where the window still shows the last frame drawn this way, placed the same way
// one to one on whole pixels, and the renderer draws in software, only the dirty rectangles are
// copied, and the present shows only them (none: it shows nothing new). Forgets the dirty
// rectangles either way.
bool DrawStagedFrame(const PixelBox& source, const DrawArea& area, TextureFilter filter);

// Clears the window's drawing area to black.
bool ClearTarget();
// Draws the part `source` of the frame (or video) texture into `area` with the filter.
bool DrawFrameTexture(const PixelBox& source, const DrawArea& area, TextureFilter filter);
bool DrawVideoTexture(const PixelBox& source, const DrawArea& area, TextureFilter filter);
// Draws a picture from main memory (2, 3 or 4 bytes a pixel: 5-5-5, BGR, BGRX) scaled into
// `area`, limited to `clip`, with linear filtering. false for another depth or without a presenter.
bool DrawPixels(const std::uint8_t* pixels, int width, int height, int pitch, int bytes_per_pixel,
                const DrawArea& area, const PixelBox& clip);
// Shows what was drawn: the whole window, or after a staged frame of dirty rectangles alone (and
// nothing else drawn), only those. The frame is captured first while capture is on.
bool PresentTarget();

// The video texture's pixels (BGRX rows of `pitch` bytes in main memory) for a writer on any
// thread: locking takes the presenter lock, which unlocking releases; the main thread uploads
// them when it next draws the video texture. false (lock not held) without a video texture.
bool LockVideoTexture(StagingSurface& out);
void UnlockVideoTexture();

// The movie texture: a movie's frames at the movie's size, beside the screen-sized video
// texture. Any thread writes its pixels (BGRX) under the presenter lock; the main thread uploads
// them when it carries out a present request that shows it. Creating it again at another size
// clears it to black. Creating it wakes the main thread, whose message pump makes the renderer's
// texture ahead of the first frame, which would otherwise wait for it.
bool CreateMovieTexture(int width, int height);
void ReleaseMovieTexture();
bool LockMovieTexture(StagingSurface& out);
void UnlockMovieTexture();

enum class VideoPresentSource { kBlack, kMovieTexture, kVideoTexture };

// A present that a thread other than the main one asks for: the window cleared to black, the
// part `source` of the texture drawn into `area`, then presented.
struct VideoPresentRequest {
  VideoPresentSource texture = VideoPresentSource::kBlack;
  PixelBox source;
  DrawArea area;
  TextureFilter filter = TextureFilter::kLinear;
  bool fill_target = false;  // the area is the whole drawing area
};
// Any thread. Replaces a request that is still pending (the newest wins) and wakes the main
// thread's wait for window messages, whose message pump carries it out.
void RequestVideoPresent(const VideoPresentRequest& request);
bool IsVideoPresentPending();
// The main thread: makes a movie texture's renderer texture when it is wanted, and carries out
// the pending request. false when none was pending or it could not be drawn.
bool RunPendingVideoPresent();

// The presenter lock: taken around opening, closing and texture re-creation, and by video threads
// around their texture writes and draws. Recursive.
void LockPresenter();
void UnlockPresenter();

// The window's drawing area in pixels (its client size; 0 x 0 without a presenter).
void GetTargetSize(int& width, int& height);

// Capture of presented frames for read-back (off at start; costs a read of every frame).
void SetFrameCapture(bool on);
// The last captured frame as BGRX rows of width * 4 bytes. false when none was captured.
bool ReadPresentedFrame(std::vector<std::uint8_t>& pixels, int& width, int& height);
// Writes BGRX rows as an RGB PNG to an engine path. false when it cannot be written.
bool WritePng(std::string_view engine_path, const std::uint8_t* pixels, int width, int height,
              int pitch);

// Makes the presenter report a state until cleared with kUsable (tests of the lost-device paths).
void SetPresenterStateForTesting(PresenterState state);
PresenterState GetPresenterState();

}  // namespace kve::platform
