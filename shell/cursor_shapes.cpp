/*
 * Keeps a small table of cursors and the shape chosen from it. LoadCursors fills the table,
 * SetCursorShape only records a choice, and ShowChosenCursor looks up the cursor and hands it to
 * the platform.
 */
#include "shell/cursor_shapes.h"

#include <array>

#include "platform/system/resources.h"

namespace kve {
namespace {

// The tip of the program cursor's arrow.
constexpr int kProgramCursorHotX = 1;
constexpr int kProgramCursorHotY = 1;

struct CursorShapes {
  std::array<platform::CursorId, 4> table{};  // 0: empty slot
  std::uint32_t chosen = kCursorShapeArrow;
};

CursorShapes& S() {
  static CursorShapes shapes;
  return shapes;
}

platform::CursorId CursorOfShape(std::uint32_t shape) {
  // Shape 4 passes SetCursorShape but lies past the four slots, so the bounds check sends it to
  // the arrow, as an empty slot does.
  platform::CursorId cursor = shape < S().table.size() ? S().table[shape] : 0;
  return cursor != 0 ? cursor : S().table[kCursorShapeArrow];
}

}  // namespace

bool LoadCursors() {
  S() = CursorShapes{};
  S().table[kCursorShapeArrow] = platform::LoadArrowCursor();
  if (auto blob = platform::FindResourceBlob("CURSOR", kProgramCursorResource))
    S().table[kCursorShapeProgram] =
        platform::CreateCursorFromBmp(*blob, kProgramCursorHotX, kProgramCursorHotY);
  // Only the arrow decides the result, since every other shape falls back on it.
  return S().table[kCursorShapeArrow] != 0;
}

bool SetCursorShape(std::uint32_t shape) {
  if (shape >= kCursorShapeCount) return false;
  S().chosen = shape;
  return true;
}

std::uint32_t GetCursorShape() { return S().chosen; }

void ShowChosenCursor() { platform::SetActiveCursor(CursorOfShape(S().chosen)); }

}  // namespace kve
