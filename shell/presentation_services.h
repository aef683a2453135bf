// What showing frames needs of subsystems built elsewhere: the display-object manager that
// composes the screen into the staging surface, the movie players that own the window while they
// play, the child windows and the text entry box that repaint over each frame, and the mouse-trail
// setting. Each owner installs its part; until then nothing is composed (the staging surface keeps
// its contents) and no movie or trail exists.
#pragma once

#include <cstdint>
#include <vector>

namespace kve {

struct InclusiveRect;

class PresentationServices {
 public:
  virtual ~PresentationServices() = default;

  // Display-object manager. UpdateScreen composes the dirty parts and reports their rectangles
  // (count 0xFFFFFFFF: the whole screen); false when composing failed.
  virtual bool UpdateScreen(std::uint32_t& count, std::vector<InclusiveRect>& rects) {
    count = 0;
    (void)rects;
    return true;
  }
  virtual bool RedrawScreen() { return true; }
  virtual void SetScreenFormat(int width, int height, std::uint32_t pixel_mode) {
    (void)width, (void)height, (void)pixel_mode;
  }
  virtual void AttachScreenTexture(std::uint8_t* pixels, int pitch, int width, int height) {
    (void)pixels, (void)pitch, (void)width, (void)height;
  }

  // Movies.
  virtual bool IsMoviePlaying() { return false; }
  virtual void StopFinishedBitmapMovies() {}

  // Windows drawn over the frame: the shell answers these itself (the text entry box drawn over
  // the frame before it is presented, the child windows painted again after it).
  virtual void RepaintTextEntryBox();
  virtual void RepaintChildWindows();
  virtual bool IsTextEntryBoxOpen();

  virtual bool MouseTrailsOn() { return false; }

  // Bitmap table: a bitmap's pixels (false when it does not exist), and freeing every bitmap.
  struct BitmapPixels {
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
    int bytes_per_pixel = 4;
  };
  virtual bool GetBitmapPixels(std::int32_t number, BitmapPixels& out) {
    (void)number, (void)out;
    return false;
  }
  virtual void FreeAllBitmaps() {}
  // Display-object manager: empties it.
  virtual void ResetDisplayObjects() {}
};

PresentationServices& Presentation();
void SetPresentationServices(PresentationServices* services);  // null restores the default

}  // namespace kve
