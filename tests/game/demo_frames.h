// The demo's named frames and their goldens, which the playback test and the real-display test
// both look at: the frames, the input that leads to them, and the comparison with the goldens.
//
// The goldens in tests/data/demo/ hold for the FreeType version and the IPA font files named in
// tests/data/demo/VERSIONS (made with libfreetype6 2.12.1+dfsg-5+deb12u4 and
// fonts-ipafont-gothic and fonts-ipafont-mincho 00303-23) and are compared only with those; where
// the fonts are drawn, a few pixels may differ a little.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fonts/font_catalog.h"
#include "tests/support/build_paths.h"
#include "tests/support/image_library_files.h"
#include "tests/text/file_digest.h"

namespace kve::testing {

inline constexpr std::uint32_t kDemoRate = 44100;
// The title holds until this much sound has been written: the music alone, through its loop.
inline constexpr std::uint64_t kAwaitedAudioBytes = 6ull * kDemoRate * 2 * sizeof(float);

// Where text is drawn: pixels there may differ by up to kTextTolerance in a channel, at most
// kTextShare of them (the glyphs' edges as FreeType smooths them); elsewhere frames are exact.
struct Area {
  std::uint32_t left, top, right, bottom;  // right and bottom exclusive
};
inline constexpr Area kTitleText{0, 120, 800, 360};
inline constexpr Area kMessageText{20, 434, 780, 584};
inline constexpr Area kSettingsText{20, 225, 780, 375};
inline constexpr Area kNoText{0, 0, 0, 0};
inline constexpr int kTextTolerance = 24;
inline constexpr double kTextShare = 0.02;

struct NamedFrame {
  const char* name;
  std::uint64_t frame;
  Area text;
};

// The title; the opening movie halfway through (its tenth frame, letterboxed to the screen), which
// plays on the playback program's clock; the first Japanese message with ruby, shown whole by a
// click while its characters were still appearing; the second, whose closing bracket may not begin
// a line (after Return); the scene brought back by the load, its message appeared again in full;
// the two-item choice with the second item selected by Down; the message for that answer; the last
// message with rain falling over the scene; the settings screen with its volume knob dragged to the
// left; the last screen, the scene turned and made smaller by a stretch effector.
inline constexpr NamedFrame kNamedFrames[] = {
    {"title", 26, kTitleText},
    {"opening", 90, kNoText},
    {"ruby_message", 374, kMessageText},
    {"line_rules_message", 514, kMessageText},
    {"after_load", 1214, kMessageText},
    {"choice", 1484, kMessageText},
    {"second_answer", 1634, kMessageText},
    {"rain", 1914, kMessageText},
    {"volume_knob", 2214, kSettingsText},
    {"the_end", 2444, kNoText},
};

// The playback program's script: clicks and keys at chosen frames, through the title and the
// messages (the save's and the load's messages go on by themselves), and the title held until
// the disk audio driver has written `played` far enough. At each named frame, `at_named` adds
// the lines that frame needs (such as a picture of it).
template <typename AtNamed>
std::string DemoPlaybackScript(const std::filesystem::path& played, AtNamed at_named) {
  std::ostringstream script;
  script << "25 await-file " << played.string() << " " << kAwaitedAudioBytes << "\n"
         << "30 click 400 300\n"    // the title; the opening movie then plays to its end
         << "344 click 400 300\n"   // the first message, still appearing, shows whole
         << "414 key Return\n"      // and goes on
         << "554 click 400 300\n"   // the second goes on to the save; then the auto mode
         << "1234 click 400 300\n"  // the restored message goes on
         << "1314 click 400 300\n"  // the question shows whole
         << "1434 click 400 300\n"  // and goes on to the choice
         << "1474 key Down\n"       // the second item is selected
         << "1494 key Return\n"     // and chosen
         << "2114 press 464 326\n"  // the volume knob, at full volume, is dragged to the left
         << "2124 move 420 326\n"
         << "2134 move 376 326\n"
         << "2144 release 376 326\n";
  for (const NamedFrame& named : kNamedFrames) script << at_named(named);
  return script.str();
}

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline LibraryImage ReadPng(const std::filesystem::path& path) {
  const std::string text = ReadText(path);
  return ReadPngWithLibrary(std::vector<std::uint8_t>(text.begin(), text.end()));
}

inline std::filesystem::path DemoGoldens() {
  return std::filesystem::path(KVE_SOURCE_DIR) / "tests" / "data" / "demo";
}

// The FreeType version and the digests of the IPA fonts on this machine, as VERSIONS holds them.
inline std::string CurrentFontVersions() {
  std::ostringstream text;
  text << "freetype " << platform::FontEngineVersion() << "\n"
       << "ipag.ttf " << FileDigest("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf") << "\n"
       << "ipam.ttf " << FileDigest("/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf") << "\n";
  return text.str();
}

// Empty when the goldens were made with this machine's fonts; else why they cannot be compared.
inline std::string GoldensDoNotApply() {
  const std::string made_with = ReadText(DemoGoldens() / "VERSIONS");
  if (made_with == CurrentFontVersions()) return "";
  return "the goldens were made with other fonts or FreeType:\n" + made_with +
         "this machine has:\n" + CurrentFontVersions();
}

struct Rgb {
  int r, g, b;
};

inline Rgb PixelAt(const LibraryImage& image, std::uint32_t x, std::uint32_t y) {
  const std::size_t at = (std::size_t{y} * image.width + x) * image.channels;
  return {image.samples[at], image.samples[at + 1], image.samples[at + 2]};
}

inline bool Inside(const Area& area, std::uint32_t x, std::uint32_t y) {
  return x >= area.left && x < area.right && y >= area.top && y < area.bottom;
}

// Exact outside the text area; inside it, small differences in a small share of the pixels.
inline void ExpectMatchesGolden(const LibraryImage& seen, const LibraryImage& golden,
                                const NamedFrame& named) {
  ASSERT_EQ(seen.width, golden.width) << named.name;
  ASSERT_EQ(seen.height, golden.height) << named.name;
  std::size_t outside = 0;
  std::size_t inside = 0;
  std::size_t beyond_tolerance = 0;
  for (std::uint32_t y = 0; y < seen.height; ++y) {
    for (std::uint32_t x = 0; x < seen.width; ++x) {
      const Rgb a = PixelAt(seen, x, y);
      const Rgb b = PixelAt(golden, x, y);
      const int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
      if (d == 0) continue;
      if (!Inside(named.text, x, y)) {
        ++outside;
      } else {
        ++inside;
        if (d > kTextTolerance) ++beyond_tolerance;
      }
    }
  }
  const double text_pixels = static_cast<double>(named.text.right - named.text.left) *
                             (named.text.bottom - named.text.top);
  EXPECT_EQ(outside, 0u) << named.name << ": pixels outside the text differ";
  EXPECT_EQ(beyond_tolerance, 0u) << named.name;
  EXPECT_LE(static_cast<double>(inside), kTextShare * text_pixels) << named.name;
}

}  // namespace kve::testing
