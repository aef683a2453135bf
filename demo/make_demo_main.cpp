// Writes the bundled demo game's sources into three folders: DATA receives the programs and the
// pictures (which the build packs, with the sounds and the opening movie, into the game's
// archive), TONES the music and the click as raw 16-bit PCM for the kx tool, FRAMES the opening
// movie's frames (opening0.bmp ...) for the movie tool. With --stretched the programs stretch
// their backgrounds to the screen (the frame-time benchmark plays that variant on larger screens).
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "demo/demo_pictures.h"
#include "demo/demo_programs.h"
#include "demo/demo_tones.h"
#include "graphics/pictures/compressed_picture.h"
#include "tools/picture_writer.h"

namespace {

using kve::demo::Image;

constexpr std::uint32_t kPictureKey = 0x4B56453F;

kve::RawPictureHeader HeaderOf(const Image& image, std::uint16_t bits) {
  kve::RawPictureHeader header;
  header.width = static_cast<std::uint16_t>(image.width);
  header.height = static_cast<std::uint16_t>(image.height);
  header.bits_per_pixel = bits;
  return header;
}

// The compressed form: 24 bits for an opaque picture, 32 with its alpha.
std::vector<std::uint8_t> Compressed(const Image& image, bool alpha) {
  const std::vector<std::uint8_t> pixels = alpha ? image.bgra : kve::demo::WithoutAlpha(image);
  return kve::WriteCompressedBG(HeaderOf(image, alpha ? 32 : 24), pixels, kPictureKey);
}

std::vector<std::uint8_t> Bmp(const Image& image) {
  const auto fields = kve::tools::BmpFieldsOf(static_cast<std::uint32_t>(image.width),
                                              static_cast<std::uint32_t>(image.height), 24);
  return kve::tools::MakeBmp(fields, kve::demo::WithoutAlpha(image));
}

// The raw form with its alpha, stored as delta planes.
std::vector<std::uint8_t> Raw(const Image& image) {
  kve::RawPictureHeader header = HeaderOf(image, 32);
  header.packing = 1;
  return kve::tools::MakeRawPicture(header, image.bgra);
}

template <typename T>
bool WriteFile(const std::string& path, const std::vector<T>& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()),
            static_cast<std::streamsize>(data.size() * sizeof(T)));
  if (!out) std::fprintf(stderr, "make_demo: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

// The opening movie's frames as 24-bit BMP pictures.
bool WriteOpeningFrames(const std::string& frames) {
  for (int i = 0; i < kve::demo::kOpeningFrames; ++i) {
    const std::string name = frames + "opening" + std::to_string(i) + ".bmp";
    if (!WriteFile(name, Bmp(kve::demo::OpeningFrame(i)))) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool stretched = argc == 5 && std::string(argv[4]) == "--stretched";
  if (argc != 4 && !stretched) {
    std::fprintf(stderr, "usage: make_demo DATA TONES FRAMES [--stretched]\n");
    return 2;
  }
  kve::demo::StretchBackgrounds(stretched);
  const std::string data = std::string(argv[1]) + "/";
  const std::string tones = std::string(argv[2]) + "/";
  const std::string frames = std::string(argv[3]) + "/";
  const bool written =
      WriteOpeningFrames(frames) &&
      WriteFile(data + "launcher._vk", kve::demo::LauncherProgram()) &&
      WriteFile(data + "scene._vk", kve::demo::SceneProgram()) &&
      WriteFile(data + "sky.cbg", Compressed(kve::demo::SkyPicture(), false)) &&
      WriteFile(data + "room.bmp", Bmp(kve::demo::RoomPicture())) &&
      WriteFile(data + "character.raw", Raw(kve::demo::CharacterPicture())) &&
      WriteFile(data + "frame.cbg", Compressed(kve::demo::WindowFramePicture(), true)) &&
      WriteFile(tones + "bgm.raw", kve::demo::MusicTone()) &&
      WriteFile(tones + "click.raw", kve::demo::ClickTone());
  if (written) std::printf("make_demo: wrote the demo's programs, pictures, tones and frames\n");
  return written ? 0 : 1;
}
