/*
 * Answers the screen's width and height from a table that scripts or start-up code can alter while
 * the engine runs. The selecting index lives with the start-up settings and is read again on each
 * query, so a changed setting or a replaced entry shows in the very next call. Nothing is cached
 * or locked here.
 */
#include "shell/screen_size_table.h"

#include <array>
#include <utility>

#include "shell/startup_state.h"

namespace kve {
namespace {

using Table = std::array<std::pair<int, int>, kScreenSizeTableSize>;

// The position in this list is the index that settings refer to, so reordering it changes what a
// stored index means.
constexpr Table kInitialSizes = {{{320, 240},
                                  {640, 480},
                                  {800, 600},
                                  {1024, 768},
                                  {1024, 576},
                                  {1280, 960},
                                  {1280, 720},
                                  {1920, 1440},
                                  {1920, 1080},
                                  {2560, 1920},
                                  {2560, 1440},
                                  {3840, 2880},
                                  {3840, 2160},
                                  {1600, 900},
                                  {1366, 768},
                                  {960, 540}}};

Table sizes = kInitialSizes;

// An index of 16 or more falls back to entry 2, which starts as 800 by 600 but may since have been
// replaced.
std::uint32_t CurrentIndex() {
  std::uint32_t index = GetScreenSizeIndexSetting();
  return index < kScreenSizeTableSize ? index : 2;
}

}  // namespace

ResultCode SetScreenSizeTableEntry(std::uint32_t index, std::uint32_t width, std::uint32_t height) {
  if (index >= kScreenSizeTableSize) return 1;
  if (width == 0 || height == 0) return 2;
  sizes[index] = {static_cast<int>(width), static_cast<int>(height)};
  return 0;
}

void GetScreenSizeTableEntry(std::uint32_t index, int& width, int& height) {
  // Same fallback as CurrentIndex: asking for entry 20 gives entry 2.
  const auto& entry = sizes[index < kScreenSizeTableSize ? index : 2];
  width = entry.first;
  height = entry.second;
}

void ResetScreenSizeTable() { sizes = kInitialSizes; }

int GetScreenWidth() { return sizes[CurrentIndex()].first; }
int GetScreenHeight() { return sizes[CurrentIndex()].second; }

}  // namespace kve
