// The procedures that make pictures from files for scripts: a bitmap loaded from a picture file
// (a composite name allowed), a picture file kept in the preloaded list for a later load, and a
// bitmap made from packed picture data in script memory, decoded on a decoder thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "graphics/procedures/image_synth_procedure.h"
#include "interpreter/procedures/coding_procedures.h"

namespace kve {

// Loads the picture into the bitmap: a BMP, or else a raw picture. A file that is neither, or
// one the readers refuse, is a fatal script error naming the file.
class CProcLoadBitmap : public DCProcImageSynth {
 public:
  CProcLoadBitmap(CThread* owner, std::uint32_t bitmap, const char* archive, const char* file);

 protected:
  std::uint32_t Decode() override;

 private:
  std::uint32_t bitmap_;
};

// Adds the loaded picture to the preloaded list under the names it was asked by.
class DCProcPreloadBmp : public DCProcImageSynth {
 public:
  DCProcPreloadBmp(CThread* owner, const char* archive, const char* file);

 protected:
  std::uint32_t Decode() override;
};

// Register results.
inline constexpr std::uint32_t kRegisterBmpOk = 0;
inline constexpr std::uint32_t kRegisterBmpNothingDecoded = 0xFFFFFFFF;

// Decodes the data and, for a bitmap number other than 0xFFFFFFFF, loads it as a raw picture
// into the bitmap. A loaded picture given a file name is kept for later loads of that name: in
// the preloaded list with the option, else in the file cache. Pushes 0, 1 for a picture the
// reader does not take, 2 when the bitmap cannot be made, or -1 when nothing was decoded.
class DCProcRegisterBmp : public DCProcDecodeData {
 public:
  DCProcRegisterBmp(CThread* owner, std::uint32_t bitmap, std::span<const std::uint8_t> data,
                    const char* archive, const char* file, std::uint32_t option);

 protected:
  void Finish(std::uint32_t decoded_size) override;

 private:
  std::uint32_t bitmap_;
  std::optional<std::string> archive_;
  std::optional<std::string> file_;
  std::uint32_t option_;
};

}  // namespace kve
