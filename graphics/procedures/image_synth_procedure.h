// DCProcImageSynth: the load of a picture file whose name may be a composite name. Each part is
// loaded in a frame of its own (from the file cache or through the background loader); the first
// part becomes the canvas and every later part is composed onto it, and the finished canvas is
// handed to the subclass's Decode as one raw picture. A name of one part is loaded as it is.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "foundation/loader/composite_name.h"
#include "graphics/image_descriptor.h"
#include "graphics/pictures/raw_picture.h"
#include "interpreter/procedures/load_procedure.h"

namespace kve {

// PreCheck failures.
inline constexpr std::uint32_t kSynthNoParts = 0x80000001;
inline constexpr std::uint32_t kSynthPartNotLoaded = 0x80000002;

class DCProcImageSynth : public CProcLoadDeferred {
 protected:
  // A composite name without a file name in one of its parts is a fatal script error.
  DCProcImageSynth(CThread* owner, const char* archive, const char* file);

  std::uint32_t PreCheck() override;
  // A picture file that is there but does not decode.
  std::string LoadFailureText() const override;

  // "[ archive : file ]" texts for the fatal messages.
  const char* ArchiveText() const { return has_archive_ ? archive_.c_str() : ""; }

 private:
  void StartPartLoad();
  // Composes the loaded head part onto the canvas (the first part makes the canvas).
  void ComposeHeadPart(std::uint32_t size);
  // The canvas becomes the procedure's data, as a raw picture.
  void FinishCanvas();

  std::deque<CompositePart> parts_;
  bool single_part_ = false;
  bool head_pending_ = true;
  bool head_from_queue_ = false;

  // The finished picture's block: the kept header, then the canvas rows.
  std::unique_ptr<std::uint8_t[]> canvas_block_;
  std::uint32_t canvas_size_ = 0;
  RawPictureHeader canvas_header_;
  ImageDescriptor canvas_;
};

}  // namespace kve
