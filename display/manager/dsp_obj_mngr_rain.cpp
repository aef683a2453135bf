// The rain-screen rows of the display-object manager: each finds its screen in its own pool and
// reaches it through the operations its class implements (rain_screen_operations.h).
#include "display/manager/dsp_obj_mngr.h"
#include "display/manager/rain_screen_operations.h"
#include "display/manager/redraw_rules.h"

namespace kve {
namespace {

constexpr std::int32_t kInvalid = -1;
// The screen's refusals carry the top bit, so they cannot be mistaken for the 0 of success.
// SetterCode and SetRainScrnMask turn them into the small codes the rows return.
constexpr std::uint32_t kNotStarted = 0x80000002;
constexpr std::uint32_t kZeroRefused = 0x80000004;
constexpr std::uint32_t kMaskMissing = 0x80000005;
constexpr std::uint32_t kMaskUnfit = 0x80000006;

// The result stays non-negative, which keeps it apart from the -1 of kInvalid. 0x80000002 becomes
// 2 and 0x80000004 becomes 3, while a code with no case of its own just loses its top bit, so
// 0x80000001 would come out as 1.
std::int32_t SetterCode(std::uint32_t code) {
  switch (code) {
    case 0:
      return 0;
    case kNotStarted:
      return 2;
    case kZeroRefused:
      return 3;
    default:
      return static_cast<std::int32_t>(code & 0x7FFFFFFF);
  }
}

}  // namespace

// A null from the pool stays null through dynamic_cast, and an object whose class lacks the
// operations turns into null as well. Callers therefore need a single test for both cases.
RainScreenOperations* DCDspObjMngr::FindRainScreen(std::uint32_t h) const {
  return dynamic_cast<RainScreenOperations*>(FindRainScrn(h));
}

// Shared path of the plain setters: apply receives the screen, makes the change and returns the
// screen's own code. An unknown handle returns -1 without running apply.
template <typename Apply>
std::int32_t DCDspObjMngr::ChangeRainScrn(std::uint32_t h, Apply&& apply) {
  RainScreenOperations* screen = FindRainScreen(h);
  if (screen == nullptr) return kInvalid;
  const std::uint32_t code = apply(*screen);
  // The redraw rule takes the display object and not the operations interface, hence the second
  // lookup by handle. It is dereferenced untested because FindRainScreen has just found a screen
  // through the same lookup. A refused change asks for no redraw.
  if (code == 0) redraw_rules::InvalidateIfDrawable(*FindRainScrn(h));
  return SetterCode(code);
}

// Answers 1 or 0 for found or not found, unlike the setters with their -1 and small codes, and
// requests no redraw itself.
std::uint32_t DCDspObjMngr::StartRainScrn(std::uint32_t h, std::uint32_t ms) {
  RainScreenOperations* screen = FindRainScreen(h);
  if (screen == nullptr) return 0;
  screen->Start(ms);
  return 1;
}

// Does not go through ChangeRainScrn because its refusals map differently: 0x80000005 gives 4 and
// 0x80000006 gives 5. Other codes only lose their top bit, so 0x80000002 still gives 2.
std::int32_t DCDspObjMngr::SetRainScrnMask(std::uint32_t h, std::uint32_t bitmap) {
  RainScreenOperations* screen = FindRainScreen(h);
  if (screen == nullptr) return kInvalid;
  const std::uint32_t code = screen->SetMask(bitmap);
  if (code == kMaskMissing) return 4;
  if (code == kMaskUnfit) return 5;
  if (code == 0) redraw_rules::InvalidateIfDrawable(*FindRainScrn(h));
  return static_cast<std::int32_t>(code & 0x7FFFFFFF);
}

std::uint32_t DCDspObjMngr::SetRainScrnDisplayState(std::uint32_t h, std::uint32_t state) {
  // SetVisibilityIn already answers 0 for an unknown handle; this test also turns away an object
  // in the pool that does not implement the rain operations.
  if (FindRainScreen(h) == nullptr) return 0;
  return SetVisibilityIn(PoolKind::kRainScrn, h, state);
}

std::int32_t DCDspObjMngr::PlaceRainScrn(std::uint32_t h, std::int32_t x, std::int32_t y,
                                         std::uint32_t mode, std::uint32_t level,
                                         std::uint32_t priority) {
  RainScreenOperations* screen = FindRainScreen(h);
  if (screen == nullptr) return kInvalid;
  // The rule runs the lambda and expects a code back from it. The screen's Place supplies none
  // that is used here, so the lambda reports 0.
  redraw_rules::Place(*FindRainScrn(h), *object_manager_, [&] {
    screen->Place(x, y, mode, level, priority);
    return 0;
  });
  return 0;
}

// The span has a fixed extent of six, so the indexes 0 to 5 below always lie inside it.
std::int32_t DCDspObjMngr::SetRainScrnArea(std::uint32_t h, std::span<const std::int32_t, 6> a) {
  return ChangeRainScrn(h, [&](RainScreenOperations& screen) {
    return screen.SetArea(a[0], a[1], a[2], a[3], a[4], a[5]);
  });
}

std::int32_t DCDspObjMngr::SetRainScrnFallPerStage(std::uint32_t h, std::int32_t distance) {
  return ChangeRainScrn(
      h, [&](RainScreenOperations& screen) { return screen.SetFallPerStage(distance); });
}

std::int32_t DCDspObjMngr::SetRainScrnDropLength(std::uint32_t h, std::int32_t length) {
  return ChangeRainScrn(h,
                        [&](RainScreenOperations& screen) { return screen.SetDropLength(length); });
}

std::int32_t DCDspObjMngr::SetRainScrnColor(std::uint32_t h, std::uint32_t colour) {
  return ChangeRainScrn(h, [&](RainScreenOperations& screen) { return screen.SetColour(colour); });
}

std::int32_t DCDspObjMngr::SetRainScrnDropsPerStage(std::uint32_t h, std::uint32_t count) {
  return ChangeRainScrn(
      h, [&](RainScreenOperations& screen) { return screen.SetDropsPerStage(count); });
}

std::int32_t DCDspObjMngr::SetRainScrnStagePeriod(std::uint32_t h, std::uint32_t ms) {
  return ChangeRainScrn(h, [&](RainScreenOperations& screen) { return screen.SetStagePeriod(ms); });
}

std::int32_t DCDspObjMngr::SetRainScrnViewPosition(std::uint32_t h, std::int32_t x, std::int32_t y,
                                                   std::int32_t z) {
  return ChangeRainScrn(
      h, [&](RainScreenOperations& screen) { return screen.SetViewPosition(x, y, z); });
}

std::int32_t DCDspObjMngr::SetRainScrnViewAngles(std::uint32_t h, std::int32_t a, std::int32_t b,
                                                 std::int32_t c) {
  return ChangeRainScrn(
      h, [&](RainScreenOperations& screen) { return screen.SetViewAngles(a, b, c); });
}

std::int32_t DCDspObjMngr::SetRainScrnProjection(std::uint32_t h, std::int32_t projection) {
  return ChangeRainScrn(
      h, [&](RainScreenOperations& screen) { return screen.SetProjection(projection); });
}

bool DCDspObjMngr::PaintAllRainScrns() {
  bool painted = false;
  const ObjectPool& screens = Pool(PoolKind::kRainScrn);
  for (std::uint32_t i = 0; i < screens.size(); ++i) {
    auto* screen = dynamic_cast<RainScreenOperations*>(screens.At(i));
    // The loop does not stop at the first success, so later screens are painted too; the result
    // only tells whether at least one Paint returned 0. Null entries and objects without the rain
    // operations are skipped.
    if (screen != nullptr && screen->Paint() == 0) painted = true;
  }
  return painted;
}

// Walks the pool in the same order as PaintAllRainScrns and with the same skipping, but reports
// nothing and asks for no redraw of its own.
void DCDspObjMngr::AdvanceAllRainScrns() {
  const ObjectPool& screens = Pool(PoolKind::kRainScrn);
  for (std::uint32_t i = 0; i < screens.size(); ++i) {
    if (auto* screen = dynamic_cast<RainScreenOperations*>(screens.At(i))) screen->Advance();
  }
}

}  // namespace kve
