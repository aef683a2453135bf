// The animated icon sets on a real window with real inner sprites: input through the shell's
// input environment and virtual buttons, the engine clock on a test tick, and the motions' paths
// in a spline list over real splines. Images by focus, selection and flags; frames and
// rotation; the order of units; decisions as events; visibility; motions; and the window's
// pixels against the same sprites set directly.
#include "display/icon_sets/animated_icon_set.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "display/control/spline.h"
#include "display/engine/scene_objects.h"
#include "display/objects/dsp_obj_sprite.h"
#include "display/objects/dsp_obj_virtual.h"
#include "display/objects/window/dsp_obj_window.h"
#include "foundation/engine/engine_clock.h"
#include "platform/system/time.h"
#include "shell/cursor_control.h"
#include "shell/pointer_input.h"
#include "shell/virtual_buttons.h"
#include "tests/display/scene_test_support.h"

namespace kve {
namespace {

// All bits set, the unsigned form of -1. It stands for "no image" in unit records and for "no
// unit" in events.
constexpr std::uint32_t kNone = 0xFFFFFFFF;
// Angles are 16.16 fixed point, so one degree is 65536 and 90 degrees are 90 * 65536.
constexpr std::int32_t kDegree = 0x10000;

// The input layer's view of the world. Its clock stands still at 1000; the engine clock is driven
// separately through the fixture's tick source. Held keys are a plain set that the tests edit,
// independent of the button events sent by Press.
class Environment : public InputEnvironment {
 public:
  std::uint32_t Now() override { return 1000; }
  bool WindowActive() override { return true; }
  bool WindowRestored() override { return true; }
  bool SystemKeyDown(std::uint32_t key) override { return held.count(key) != 0; }
  void PointerPosition(std::int32_t& px, std::int32_t& py) override { px = x, py = y; }
  void ScreenSize(std::int32_t& width, std::int32_t& height) override {
    width = testing::kScreenWidth, height = testing::kScreenHeight;
  }
  // Starts outside the window, so nothing is pointed at until a test moves the pointer.
  std::int32_t x = -50;
  std::int32_t y = -50;
  std::set<std::uint32_t> held;
};

// The script's spline list as the motions use it, over real splines.
class TestSplines : public IconMotionSplines {
 public:
  // Ids count up from 0 and are not reused after Delete; LongMotionsAndLevelsRunTheirWholeCourse
  // relies on this to name the spline of its second motion.
  std::uint32_t Create() override {
    splines_[next_].spline = std::make_unique<CSpline>();
    return next_++;
  }
  std::uint32_t SetPoints(std::uint32_t id, std::span<const SplinePoint> points, std::uint32_t,
                          std::uint32_t duration) override {
    // Refused after Create has already made the entry, so the caller must delete the id itself or
    // leave an empty spline in the list.
    if (duration < 2) return 3;
    Entry& entry = splines_.at(id);
    // Points are appended, so an id is meant to be filled once; an unknown id throws from at()
    // above.
    for (const SplinePoint& p : points) entry.spline->AddPoint(p.x, p.y, p.z);
    entry.spline->SetDuration(duration);
    entry.duration = duration;
    return 0;
  }
  void Delete(std::uint32_t id) override { splines_.erase(id); }
  bool Evaluate(std::uint32_t id, std::uint32_t t, SplinePoint* out) override {
    // False for a deleted id and from t == duration on: with a duration of 100, t = 99 is still
    // evaluated and 100 is not. The motion then has to fall back on its own stored end point.
    const auto it = splines_.find(id);
    if (it == splines_.end() || t >= it->second.duration) return false;
    return it->second.spline->Evaluate(t, out);
  }
  std::size_t size() const { return splines_.size(); }

 private:
  struct Entry {
    std::unique_ptr<CSpline> spline;
    std::uint32_t duration = 0;
  };
  std::map<std::uint32_t, Entry> splines_;
  std::uint32_t next_ = 0;
};

using Events = std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>>;

// A visible, valid 8 x 8 unit at (x, y) showing the bitmap, with no other image.
IconUnitRecordEx MakeUnit(std::int32_t x, std::int32_t y, std::uint32_t normal) {
  IconUnitRecordEx unit{};
  auto& w = unit.words;
  w[kUnitValidity] = 1;
  w[kUnitVisibility] = 1;
  // The casts keep a negative coordinate as its two's complement word.
  w[kUnitX] = static_cast<std::uint32_t>(x);
  w[kUnitY] = static_cast<std::uint32_t>(y);
  w[kUnitNormal] = normal;
  // The record starts out zeroed, so each image word has to be set to kNone to mean "absent".
  w[kUnitHover] = w[kUnitSelected] = w[kUnitSelectedHover] = w[kUnitHitMask] = kNone;
  w[kUnitMarkers + 2] = w[kUnitMarkers + 5] = kNone;
  return unit;
}

// Time reaches a set in two ways. Animate takes it as an argument, while StartMotion reads the
// engine clock, which moves only through Advance. A test that mixes both must bring the clock to
// the time it last passed to Animate, if the two are to agree.
class AnimatedIconSetTest : public testing::BitmapSceneTest {
 protected:
  void SetUp() override {
    BitmapSceneTest::SetUp();
    // The manual source goes in before the clock is reset, so that the first reading takes tick
    // 5000, not the machine's own tick, as its starting point.
    platform::SetTickSourceForTesting(&tick_);
    ResetEngineClockForTesting();
    GetMilliseconds();  // engine time 0 from here
    ResetInputState();
    ResetCursorState();
    SetInputEnvironment(&environment_);
    SetClickableObjects(&clickable_);
    manager().AddDeletionListener(&clickable_);
    DCIPIcon::AttachManager();
    DCIPIcon::AttachBitmapTable();
    DCIPIcon::SetRequireActiveWindow(0);
    // Four bitmaps per base, so frame n of base b is bitmap b + n: 202 is the third frame of the
    // hover image 200. The expected values in the tests are read this way.
    for (const std::int32_t base : {100, 200, 300, 400}) {
      for (std::int32_t n = base; n < base + 4; ++n) Solid(n, 8, 8);
    }
    Solid(1, 8, 8);
    Solid(2, 12, 4);
    ASSERT_EQ(manager().CreateWindow(&window_, 64, 32), 0u);
    manager().SetWindowDisplayState(window_, 1);
  }
  void TearDown() override {
    // The set goes first, while the window, the input environment and the splines it works with
    // still exist.
    set_.reset();
    SetClickableObjects(nullptr);
    SetInputEnvironment(nullptr);
    ResetInputState();
    ResetCursorState();
    BitmapSceneTest::TearDown();
    // The attachments are static and outlive this fixture, so they are renewed after the base
    // class has torn down its scene.
    DCIPIcon::AttachManager();
    DCIPIcon::AttachBitmapTable();
    platform::SetTickSourceForTesting(nullptr);
    ResetEngineClockForTesting();
  }
  // A bitmap of a colour of its own, with a darker left column so that turns show.
  void Solid(std::int32_t number, std::uint32_t width, std::uint32_t height) {
    // Number 1 gives 0x253341 and number 2 gives 0x2A3642, so neighbouring frames differ in every
    // colour byte.
    const auto colour = static_cast<std::uint32_t>(0x203040 + number * 0x050301);
    MakeBitmap(number, width, height, kPixel24,
               [colour](int x, int) { return x == 0 ? colour / 2 : colour; });
  }
  CDspObjWindow& Window(std::uint32_t handle = 0) {
    return *static_cast<CDspObjWindow*>(manager().FindWindow(handle != 0 ? handle : window_));
  }
  // Engine milliseconds move on by ms (in steps the clock does not count as stalls).
  std::uint64_t Advance(std::uint32_t ms) {
    // Advance(1000) becomes steps of 400, 400 and 200. The clock is read after each one, so it
    // never sees a gap above 400; Advance(0) only reads it.
    while (ms > 0) {
      const std::uint32_t step = std::min(ms, 400u);
      tick_.Advance(step);
      GetMilliseconds();
      ms -= step;
    }
    return GetMilliseconds();
  }

  // One group per list of units, all in one row.
  static NativeIconSetupEx Build(std::vector<std::vector<IconUnitRecordEx>> groups) {
    NativeIconSetupEx native;
    for (std::vector<IconUnitRecordEx>& units : groups) {
      IconGroupRecordEx group{};
      group.unit_count = static_cast<std::uint32_t>(units.size());
      // -1 means that no unit is selected; exclusive_set below uses the same value for "none".
      group.selected = -1;
      group.focusable = 1;
      group.exclusive_set = -1;
      group.markers[0] = group.markers[1] = {0, 0, kNone};
      native.groups.push_back(group);
      native.units.push_back(std::move(units));
    }
    // Linked only after the last push_back, since growing the vectors would move the records that
    // the pointers refer to. Returning the result by move keeps the vectors' buffers, and with
    // them the pointers.
    Link(native);
    return native;
  }
  static void Link(NativeIconSetupEx& native) {
    for (std::size_t g = 0; g < native.groups.size(); ++g)
      native.groups[g].units = native.units[g].data();
    native.setup.group_count = static_cast<std::uint32_t>(native.groups.size());
    // The setup points at the records in native.groups, so tests may still change flags or the
    // selection after Build, as long as they do so before Make and add no group.
    native.setup.groups = native.groups.data();
  }
  DCIPIconEx& Make(NativeIconSetupEx& native, std::uint32_t kind = 1) {
    // The old set is destroyed before the new one is built on the same window.
    set_.reset();
    if (kind == 2) {
      // Only kind 2 builds the class with motions; the casts to DCIPIconEEx in the tests are valid
      // for that kind alone.
      set_ = std::make_unique<DCIPIconEEx>(Window(), window_, splines_);
    } else {
      set_ = std::make_unique<DCIPIconEx>(Window(), window_);
    }
    EXPECT_EQ(set_->SetupEx(native.setup), 0u);
    return *set_;
  }
  DCIPIconEEx& Motions() { return static_cast<DCIPIconEEx&>(*set_); }
  std::uint32_t Image(std::int32_t group, std::int32_t unit, bool hover, bool selected) {
    // Left at 0 when the unit has no image, in which case the expectation below fails too.
    std::uint32_t image = 0;
    EXPECT_TRUE(set_->GetUnitImage(image, group, unit, hover, selected));
    return image;
  }
  CDspObjSprite* Sprite(std::uint32_t index) { return Window().GetInnerSprite(index); }
  std::int32_t Angle(std::uint32_t index) {
    PropertyValues values{};
    Sprite(index)->GetProperty(65, values);
    return static_cast<std::int32_t>(values[0]);
  }
  ScreenPoint SpriteAt(std::uint32_t index) {
    // The window stands at (0, 0), so screen coordinates equal the positions within the window.
    const PixelRect rect = Sprite(index)->GetScreenRect(nullptr);
    return {rect.left, rect.top};
  }
  // Sends down and up at once. A button that stays down is simulated by putting the key into
  // environment_.held as well.
  void Press(std::uint32_t key) {
    OnVirtualButtonDown(key);
    OnVirtualButtonUp(key);
  }
  void ClickAt(std::int32_t x, std::int32_t y) {
    // The pointer and the stored click position are set before the press, and Update comes last
    // because it turns them into events: pointing, focus, click and decision can all come out of
    // this one call.
    environment_.x = x, environment_.y = y;
    StoreClickPosition(0, x, y);
    Press(kKeyMouseLeft);
    set_->Update();
  }
  Events Drain() {
    // Empties the queue, so each comparison sees only what happened since the last Drain.
    Events events;
    IconEvent event;
    while (set_->PopEvent(event)) events.emplace_back(event.code, event.a, event.b);
    return events;
  }

  platform::ManualTickSource tick_{5000};
  Environment environment_;
  SceneClickableObjects clickable_;
  TestSplines splines_;
  std::uint32_t window_ = 0;
  // Declared last and therefore destroyed first, before splines_, which a set of kind 2 refers to.
  std::unique_ptr<DCIPIconEx> set_;
};

// The last digit of an expected image is the frame and the first digit the bitmap chosen. 202 is
// the hover bitmap at frame 2, while 100 is the normal bitmap held steady although the frame
// counter has moved on.
TEST_F(AnimatedIconSetTest, UnitImagesFollowFocusSelectionAndFlags) {
  const struct {
    const char* name;
    std::uint32_t flags;
    std::uint32_t hover;  // base bitmaps 1 to 3
    std::uint32_t selected;
    std::uint32_t selected_hover;
    bool selection;  // the unit is its group's selection
    bool h;
    bool request;
    std::uint32_t image;
  } cases[] = {
      {"FocusedShowsHoverFrames", 0, 200, kNone, kNone, false, true, true, 202},
      {"UnfocusedShowsNormalFrames", 0, 200, kNone, kNone, false, false, true, 102},
      {"Bit0SteadyWithoutFocus", 1, 200, kNone, kNone, false, false, true, 100},
      {"Bit0FramesWithFocus", 1, 200, kNone, kNone, false, true, true, 202},
      {"Bit0WithoutHoverImageNeverFrames", 1, kNone, kNone, kNone, false, true, true, 100},
      {"Bit3SteadyWhenNotChosen", 8, kNone, kNone, kNone, false, false, true, 100},
      {"Bit3FramesAsSelection", 8, kNone, 300, kNone, true, false, true, 302},
      {"SelectionNotRequested", 8, kNone, 300, kNone, true, false, false, 100},
      {"SelectedWithoutItsBitmap", 1, 200, kNone, kNone, true, true, true, 202},
      {"SelectedHoverWithoutItsBitmap", 1, 200, 300, kNone, true, true, true, 300},
      {"SelectedHoverBitmap", 0, 200, 300, 400, true, true, true, 402},
      {"SelectedHoverBitmapBit0", 1, 200, 300, 400, true, true, true, 402},
      {"SelectedHoverBitmapWithoutHoverBit0", 1, kNone, 300, 400, true, true, true, 400},
      {"SelectedNoHover", 0, 200, 300, 400, true, false, true, 302},
  };
  for (const auto& c : cases) {
    IconUnitRecordEx unit = MakeUnit(0, 0, 100);
    unit.words[kUnitFrames] = 4;
    unit.words[kUnitInterval] = 10;
    unit.words[kUnitHover] = c.hover;
    unit.words[kUnitSelected] = c.selected;
    unit.words[kUnitSelectedHover] = c.selected_hover;
    unit.words[kUnitFlags] = c.flags;
    NativeIconSetupEx native = Build({{unit, MakeUnit(16, 0, 100)}});
    native.groups[0].selected = c.selection ? 0 : -1;
    DCIPIconEx& set = Make(native);
    // Every row gives the unit the focus. The h column is only the argument of GetUnitImage, so
    // the unfocused rows ask what a unit with running frames would show without focus.
    set.SetFocus(0, true);
    // The first call starts the animation at frame 0, and the two others are each one interval of
    // 10 later.
    for (const std::uint64_t t : {1000u, 1010u, 1020u}) set.Animate(t);  // frame 2
    EXPECT_EQ(Image(0, 0, c.h, c.request), c.image) << c.name;
  }
  // A unit that was not created has no image.
  IconUnitRecordEx hidden = MakeUnit(0, 0, 100);
  hidden.words[kUnitVisibility] = 0;
  NativeIconSetupEx native = Build({{hidden, MakeUnit(8, 0, 99)}});
  DCIPIconEx& set = Make(native);
  std::uint32_t image = 0;
  EXPECT_FALSE(set.GetUnitImage(image, 0, 0, false, true));
  EXPECT_FALSE(set.GetUnitImage(image, 0, 1, false, true));  // bitmap 99 is not registered
  // Indices just past the last unit and the last group are refused.
  EXPECT_FALSE(set.GetUnitImage(image, 0, 2, false, true));
  EXPECT_FALSE(set.GetUnitImage(image, 1, 0, false, true));
}

// Three groups of one unit each: one always animates, one only with the focus and one only while
// it is the selection. Each restart is provoked by taking that condition away and giving it back.
TEST_F(AnimatedIconSetTest, FramesAdvanceOncePerCallAndRestartWithFocusOrSelection) {
  IconUnitRecordEx plain = MakeUnit(0, 0, 100);
  plain.words[kUnitFrames] = 3;
  plain.words[kUnitInterval] = 10;
  IconUnitRecordEx focused = plain;
  focused.words[kUnitX] = 8;
  focused.words[kUnitHover] = 200;
  focused.words[kUnitFlags] = kUnitFramesWhileFocused;
  IconUnitRecordEx chosen = plain;
  chosen.words[kUnitX] = 16;
  chosen.words[kUnitSelected] = 300;
  chosen.words[kUnitFlags] = kUnitFramesWhileChosen;
  NativeIconSetupEx native = Build({{plain}, {focused}, {chosen}});
  native.groups[2].selected = 0;
  DCIPIconEx& set = Make(native);
  set.Animate(1000);  // started: frame 0, next at 1010
  EXPECT_EQ(Image(0, 0, false, true), 100u);
  EXPECT_EQ(Sprite(0)->GetBitmap(), 100);
  // Far behind: still one frame per call, each next time one interval after the last.
  const std::vector<std::uint32_t> expected = {101, 102, 100, 100};
  // Next times run 1010, 1020, 1030, 1040. Three calls at 1035 give frames 1, 2 and 0, and the
  // fourth changes nothing because 1040 is not yet due.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    set.Animate(1035);
    EXPECT_EQ(Image(0, 0, false, true), expected[i]) << i;
    EXPECT_EQ(Sprite(0)->GetBitmap(), static_cast<std::int32_t>(expected[i])) << i;
  }
  set.Animate(1040);
  EXPECT_EQ(Image(0, 0, false, true), 101u);

  // Bit 0: frames only with the focus; losing it restarts at frame 0.
  set.SetFocus(1, true);
  for (const std::uint64_t t : {2000u, 2010u, 2020u}) set.Animate(t);
  EXPECT_EQ(Image(1, 0, true, true), 202u);
  // This unit has been running since 1000 and stood at frame 1 after the call at 1040. The calls
  // at 2000, 2010 and 2020 take it to 2, 0 and 1, hence 301.
  EXPECT_EQ(Image(2, 0, false, true), 301u);  // the selection animates (bit 3)
  set.SetFocus(-1, false);
  // The sprite falls back to the normal bitmap within SetFocus, without waiting for Animate.
  EXPECT_EQ(Sprite(1)->GetBitmap(), 100);
  set.Animate(2030);
  set.SetFocus(1, false);
  EXPECT_EQ(Image(1, 0, true, true), 200u);
  // Bit 3: no longer the selection restarts.
  EXPECT_EQ(set.SelectUnit(2, -1), 1u);
  // Both calls return 1 because each changes the selection: -1 clears it, then unit 0 takes it
  // again, starting from frame 0.
  EXPECT_EQ(set.SelectUnit(2, 0), 1u);
  EXPECT_EQ(Image(2, 0, false, true), 300u);
}

// A phase turns by its angle over its time, in ticks of 4 ms rounded down but at least one: time
// 10 gives two ticks, 7 gives one and 0 still gives one. A two-tick phase of 90 degrees therefore
// moves 45 per tick.
TEST_F(AnimatedIconSetTest, RotationTicksEveryFourMillisecondsThroughThePhases) {
  IconUnitRecordEx unit = MakeUnit(0, 0, 100);
  unit.words[kUnitPhaseCount] = 3;
  const std::uint32_t phases[3][2] = {{static_cast<std::uint32_t>(90 * kDegree), 10},   // 2 ticks
                                      {static_cast<std::uint32_t>(200 * kDegree), 7},   // 1 tick
                                      {static_cast<std::uint32_t>(100 * kDegree), 0}};  // 1 tick
  for (std::uint32_t p = 0; p < 3; ++p) {
    // A phase takes three words; the angle and the time are filled in and the third stays 0.
    unit.words[kUnitPhases + 3 * p] = phases[p][0];
    unit.words[kUnitPhases + 3 * p + 1] = phases[p][1];
  }
  unit.words[kUnitStartAngle] = static_cast<std::uint32_t>(10 * kDegree);
  NativeIconSetupEx native = Build({{unit}});
  DCIPIconEx& set = Make(native);
  set.Animate(1000);  // started: the next tick at 1004
  // The start angle of 10 is not shown before the first tick.
  EXPECT_EQ(Angle(0), 0);
  set.Animate(1003);
  EXPECT_EQ(Angle(0), 0);
  // The base wraps at 360 degrees: 10 + 90 + 200 + 100 = 400 -> 40.
  const std::vector<std::int32_t> angles = {55, 100, 300, 400, 85, 130};
  // Only the base of the next round wraps. The end of the third phase still shows 400, and the
  // next tick gives 40 + 45 = 85.
  for (std::size_t i = 0; i < angles.size(); ++i) {
    set.Animate(1100);  // far behind: one tick per call
    EXPECT_EQ(Angle(0), angles[i] * kDegree) << i;
  }

  // Rotating only while focused: back to 0, or with keep-angle where it stands.
  for (const std::uint32_t keep : {0u, 1u}) {
    IconUnitRecordEx focused = MakeUnit(0, 0, 100);
    focused.words[kUnitPhaseCount] = 1;
    // One phase of 30 degrees with time 0, so each tick turns by the full 30.
    focused.words[kUnitPhases] = static_cast<std::uint32_t>(30 * kDegree);
    focused.words[kUnitRotateFocused] = 1;
    focused.words[kUnitKeepAngle] = keep;
    NativeIconSetupEx again = Build({{focused}});
    DCIPIconEx& second = Make(again);
    second.Animate(1000);
    // Without the focus no tick may turn the unit, so the turning starts with the call at 1008 and
    // the first 30 degrees come at 1012.
    second.Animate(1004);
    EXPECT_EQ(Angle(0), 0) << keep;
    second.SetFocus(0, true);
    second.Animate(1008);
    second.Animate(1012);
    EXPECT_EQ(Angle(0), 30 * kDegree) << keep;
    second.SetFocus(-1, false);
    second.Animate(1016);
    EXPECT_EQ(Angle(0), keep != 0 ? 30 * kDegree : 0) << keep;
    // Focused again: from the start angle, or on from where it stood.
    second.SetFocus(0, false);
    second.Animate(1100);
    second.Animate(1104);
    EXPECT_EQ(Angle(0), keep != 0 ? 90 * kDegree : 30 * kDegree) << keep;
  }
}

// Eight phases of one degree and one tick each are followed by a ninth tick. It must wrap to the
// first phase and give 9 degrees; a count of 9 or 255 taken literally would read on into words
// that hold no phase.
TEST_F(AnimatedIconSetTest, PhaseCountsAboveEightActAsEight) {
  for (const std::uint32_t count : {8u, 9u, 255u}) {
    IconUnitRecordEx unit = MakeUnit(0, 0, 100);
    unit.words[kUnitPhaseCount] = count;
    for (std::uint32_t p = 0; p < 8; ++p) unit.words[kUnitPhases + 3 * p] = kDegree;
    NativeIconSetupEx native = Build({{unit}});
    DCIPIconEx& set = Make(native);
    set.Animate(1000);
    for (int tick = 0; tick < 9; ++tick) set.Animate(2000);
    EXPECT_EQ(Angle(0), 9 * kDegree) << count;
  }
}

// Each unit has a sort key: its y, its visibility value, or its running number when no flag is
// set. The key decides both the order in which units are tried and the priority of their sprites.
TEST_F(AnimatedIconSetTest, OrderKeysSortTheUnitsAndTheirSprites) {
  std::vector<IconUnitRecordEx> units = {MakeUnit(0, 10, 100), MakeUnit(8, 0, 100),
                                         MakeUnit(16, 0, 100), MakeUnit(24, 0, 100),
                                         MakeUnit(32, 0, 100)};
  units[0].words[kUnitFlags] = kUnitKeyFromY;  // 10
  units[1].words[kUnitFlags] = kUnitKeyFromVisibility;
  units[1].words[kUnitVisibility] = 3;
  units[2].words[kUnitVisibility] = 0;  // no sprite; the others keep their running numbers
  units[3].words[kUnitFlags] = kUnitKeyFromVisibility | kUnitKeyFromY;
  units[3].words[kUnitVisibility] = 20;
  NativeIconSetupEx native = Build({{units}});
  native.groups[0].flags = kGroupRaiseFocused;
  DCIPIconEx& set = Make(native);
  std::vector<std::int32_t> order;
  // Walks the order until the first negative result, which marks the end of the list.
  for (std::int32_t n = 0; set.GetUnitInOrder(n) >= 0; ++n) order.push_back(set.GetUnitInOrder(n));
  // The keys are 10, 3, 20 and 4 for units 0, 1, 3 and 4. Highest first, that is 20, 10, 4, 3, or
  // units 3, 0, 4, 1.
  EXPECT_EQ(order, (std::vector<std::int32_t>{3, 0, 4, 1}));
  EXPECT_EQ(set.GetUnitInOrder(-1), -1);
  // Sprites are indexed by unit number, so an absent unit leaves a gap instead of shifting the
  // later ones.
  EXPECT_EQ(Sprite(2), nullptr);
  const std::uint32_t priorities[] = {10, 3, 0, 20, 4};
  for (const std::uint32_t i : {0u, 1u, 3u, 4u}) EXPECT_EQ(Sprite(i)->GetPriority(), priorities[i]);
  EXPECT_EQ(SpriteAt(4).x, 32);
  // The focused unit is raised by 1024 while it has the focus.
  environment_.x = 33, environment_.y = 2;
  set.Update();
  EXPECT_EQ(Sprite(4)->GetPriority(), 1028u);
  // Inside unit 3, so unit 4 drops back to 4 while unit 3 rises to 1024 + 20 = 1044.
  environment_.x = 25;
  set.Update();
  EXPECT_EQ(Sprite(4)->GetPriority(), 4u);
  EXPECT_EQ(Sprite(3)->GetPriority(), 1044u);

  // Equal keys: the later unit is tried first.
  std::vector<IconUnitRecordEx> overlapping = {MakeUnit(0, 0, 100), MakeUnit(4, 0, 101)};
  // Both units have visibility 1, which gives them the same key.
  for (IconUnitRecordEx& unit : overlapping) unit.words[kUnitFlags] = kUnitKeyFromVisibility;
  NativeIconSetupEx again = Build({overlapping});
  DCIPIconEx& second = Make(again);
  EXPECT_EQ(second.GetUnitInOrder(0), 1);
  // Both units cover this point, at x 0 to 7 and 4 to 11, so the order alone decides which is hit.
  environment_.x = 5, environment_.y = 2;
  second.Update();
  EXPECT_EQ(Drain(), (Events{{kIconPointedEvent, 0, 1}, {kIconFocusEvent, 1, 0}}));
}

TEST_F(AnimatedIconSetTest, DecisionsAreEventsAndTheSetKeepsRunning) {
  NativeIconSetupEx native = Build({{MakeUnit(0, 0, 100), MakeUnit(8, 0, 101)}});
  native.setup.click_mode = 1;  // clicks on the window outside the units reach the set
  DCIPIconEx& set = Make(native);
  // The request names no unit, and its value 5 comes back unchanged in the event.
  EXPECT_EQ(set.HandleMessage(std::vector<std::uint32_t>{kIconRequestMessage, kNone, 5}), 1u);
  EXPECT_EQ(Drain(), (Events{{kIconDecidedEvent, kNone, 5}}));
  EXPECT_EQ(set.IsRunning(), 1u);
  ClickAt(10, 3);  // unit 1 at offset (2, 3)
  // One click yields four events in a fixed order. The click event packs the offset within the
  // unit with y in the upper half, so (2, 3) becomes (3 << 16) | 2.
  EXPECT_EQ(Drain(), (Events{{kIconPointedEvent, 0, 1},
                             {kIconFocusEvent, 1, 0},
                             {kIconClickEvent, 1, (3u << 16) | 2},
                             {kIconDecidedEvent, 1, 1}}));
  EXPECT_EQ(set.IsRunning(), 1u);
  EXPECT_EQ(set.GetState()[0], 1u);
  ClickAt(40, 20);  // outside every unit, relative to the window at (0, 0)
  EXPECT_EQ(Drain(), (Events{{kIconPointedEvent, kNone, kNone},
                             {kIconFocusEvent, kNone, 0},
                             {kIconClickEvent, kNone, (20u << 16) | 40}}));
  // Decided by index without the flag: no click event.
  EXPECT_EQ(set.RequestByIndex(0, 0), 1u);
  EXPECT_EQ(Drain(), (Events{{kIconDecidedEvent, 0, 0}}));
  // Only indices 0 and 1 exist, so the request is refused and leaves no event.
  EXPECT_EQ(set.RequestByIndex(2, 0), 0u);
  EXPECT_TRUE(Drain().empty());
}

// Runs twice, with the release rule set on the unit and then on its whole group; both must behave
// alike for unit 0.
TEST_F(AnimatedIconSetTest, UnitsDecidedOnReleaseWaitForTheButtonOverThem) {
  for (const bool by_group : {false, true}) {
    IconUnitRecordEx unit = MakeUnit(0, 0, 100);
    if (!by_group) unit.words[kUnitFlags] = kUnitDecideOnRelease;
    NativeIconSetupEx native = Build({{unit, MakeUnit(8, 0, 101)}});
    if (by_group) native.groups[0].flags = kGroupDecideOnRelease;
    DCIPIconEx& set = Make(native);
    // Press sends the release straight away, so the held key is what makes the button still count
    // as down during Update.
    environment_.held.insert(kKeyMouseLeft);
    ClickAt(2, 2);
    set.Update();
    // Discards the events of pointing and focus, so that the next comparison holds only what the
    // release brings.
    Drain();
    environment_.held.clear();
    set.Update();
    EXPECT_EQ(Drain(), (Events{{kIconClickEvent, 0, (2u << 16) | 2}, {kIconDecidedEvent, 0, 1}}))
        << by_group;
    // Released elsewhere: the press is dropped.
    environment_.held.insert(kKeyMouseLeft);
    ClickAt(2, 2);
    // The pointer leaves the unit before the release. Going back over it with the button up must
    // not bring the old press to life.
    environment_.x = 40;
    environment_.held.clear();
    set.Update();
    environment_.x = 2;
    set.Update();
    for (const auto& event : Drain()) EXPECT_NE(std::get<0>(event), kIconDecidedEvent) << by_group;
    // Unit 1 has no flag of its own, so only the group's flag makes it wait for the release.
    EXPECT_EQ(set.CanDecideAtOnce(1), by_group ? 0u : 1u);
    EXPECT_EQ(set.CanDecideAtOnce(-1), 1u);
  }
}

// Unit 0 is the group's selection and keeps it, so it cannot be focused or decided while that
// lasts. Unit 1 is an ordinary choice that reports no focus.
TEST_F(AnimatedIconSetTest, KeepSelectionAndSilentUnits) {
  IconUnitRecordEx kept = MakeUnit(0, 0, 100);
  kept.words[kUnitKeepSelection] = 1;
  IconUnitRecordEx silent = MakeUnit(8, 0, 101);
  silent.words[kUnitFlags] = kUnitSilent;
  NativeIconSetupEx native = Build({{kept, silent}});
  native.groups[0].selected = 0;
  DCIPIconEx& set = Make(native);
  EXPECT_EQ(set.IsUnitSelectable(0, 0), 0u);
  EXPECT_EQ(set.IsUnitSelectable(0, 1), 1u);
  ClickAt(2, 2);  // pointed at, never focused nor decided
  EXPECT_EQ(Drain(), (Events{{kIconPointedEvent, 0, 0}, {kIconClickEvent, kNone, (2u << 16) | 2}}));
  // 0 means that nothing changed.
  EXPECT_EQ(set.SelectUnit(0, 0), 0u);  // already the selection
  environment_.x = 10;
  set.Update();  // the silent unit takes the focus without an event
  // Pointing is still reported for a silent unit; only the focus event is left out.
  EXPECT_EQ(Drain(), (Events{{kIconPointedEvent, 0, 1}}));
  EXPECT_EQ(Sprite(1)->GetBitmap(), 101);
  // Once another unit is the selection the kept one is free again.
  EXPECT_EQ(set.SelectUnit(0, 1), 1u);
  EXPECT_EQ(set.IsUnitSelectable(0, 0), 1u);
}

// A unit that starts hidden has a sprite that is switched off and can be shown later. A unit with
// visibility 0 has no sprite at all, and showing it is accepted without effect.
TEST_F(AnimatedIconSetTest, VisibilityCodesAndHiddenUnits) {
  IconUnitRecordEx hidden = MakeUnit(0, 0, 100);
  hidden.words[kUnitFlags] = kUnitStartsHidden;
  hidden.words[kUnitFrames] = 2;
  hidden.words[kUnitInterval] = 5;
  IconUnitRecordEx absent = MakeUnit(8, 0, 100);
  absent.words[kUnitVisibility] = 0;
  NativeIconSetupEx native = Build({{hidden, absent, MakeUnit(16, 0, 100)}});
  DCIPIconEx& set = Make(native);
  EXPECT_EQ(set.SetUnitVisible(1, 0, 1), kIconBadGroup);
  EXPECT_EQ(set.SetUnitVisible(0, 3, 1), kIconBadUnit);
  EXPECT_EQ(set.SetUnitVisible(0, 1, 1), 0u);  // not created: nothing happens
  EXPECT_EQ(Sprite(1), nullptr);
  EXPECT_EQ(Sprite(0)->GetVisibility(), 0u);
  // A hidden unit is not pointed at, is not moved and keeps its animation.
  environment_.x = 2, environment_.y = 2;
  set.Update();
  EXPECT_TRUE(Drain().empty());
  // The call reports success although a hidden unit stays where it is.
  EXPECT_EQ(set.MoveUnit(0, 0, 30, 10, 0, 0), 0u);
  EXPECT_EQ(SpriteAt(0).x, 0);
  // Also accepted without effect: the unit keeps its 2 frames, which the images collected below
  // confirm.
  EXPECT_EQ(set.SetUnitAnimation(0, 0, 4, 1), 0u);
  EXPECT_EQ(set.SelectUnit(0, 0), 0u);
  EXPECT_EQ(set.SetUnitVisible(0, 0, 1), 0u);
  EXPECT_EQ(Sprite(0)->GetVisibility(), 1u);
  set.Update();
  EXPECT_EQ(Drain(), (Events{{kIconPointedEvent, 0, 0}, {kIconFocusEvent, 0, 0}}));
  std::set<std::uint32_t> images;
  // Four calls, each far more than one interval apart, show frames 0, 1, 0, 1. With 4 frames they
  // would have reached 102 and 103.
  for (std::uint64_t t = 3000; t < 3400; t += 100) {
    set.Animate(t);
    images.insert(Image(0, 0, false, true));
  }
  EXPECT_EQ(images, (std::set<std::uint32_t>{100, 101}));  // 2 frames, not 4
  // Shown, it moves; its hit region follows.
  EXPECT_EQ(set.MoveUnit(0, 0, 30, 10, 0, 0), 0u);
  EXPECT_EQ(SpriteAt(0).x, 30);
  EXPECT_EQ(SpriteAt(0).y, 10);
  // The pointer has not moved, but the unit has, so this Update reports that both pointing and
  // focus are lost.
  set.Update();  // gone from under the pointer
  environment_.x = 31, environment_.y = 11;
  set.Update();
  EXPECT_EQ(Drain(), (Events{{kIconPointedEvent, kNone, kNone},
                             {kIconFocusEvent, kNone, 0},
                             {kIconPointedEvent, 0, 0},
                             {kIconFocusEvent, 0, 0}}));
  EXPECT_EQ(set.MoveUnit(0, 9, 0, 0, 0, 0), kIconBadUnit);
  EXPECT_EQ(set.SetUnitAnimation(2, 0, 0, 0), kIconBadGroup);
}

// Direction 1 leads toward the first point and 0 toward the last. States 0 and 1 are rest at the
// last and at the first point; 2 and 3 are movement, or a pending delay, toward the first and
// toward the last.
struct MotionCase {
  const char* name;
  std::uint32_t start_at_first;
  std::vector<std::uint32_t> first;  // {direction, delay} at time 0, or nothing
  std::uint32_t direction;           // at time 30
  std::uint32_t delay;
  std::uint32_t state;
  std::int64_t start;  // relative to time 0; -1 for 0 (resting)
  std::uint32_t left_delay;
};

TEST_F(AnimatedIconSetTest, StartingMotionsTable) {
  // Duration 100: reversing at 30 of a way begun at 0 starts the other way at 30 - 70.
  const MotionCase cases[] = {
      {"LastToFirst", 0, {}, 1, 0, 2, 30, 0},
      {"LastToFirstDelayed", 0, {}, 1, 9, 2, 30, 9},
      {"FirstToLast", 1, {}, 0, 0, 3, 30, 0},
      {"AtFirstStays", 1, {}, 1, 5, 1, -1, 0},
      {"AtLastStays", 0, {}, 0, 5, 0, -1, 0},
      {"ReverseTowardFirst", 1, {0, 0}, 1, 7, 2, -40, 0},
      {"ReverseTowardLast", 0, {1, 0}, 0, 7, 3, -40, 0},
      {"PendingTowardLastNeverLeft", 1, {0, 50}, 1, 0, 1, 0, 0},
      {"PendingTowardFirstNeverLeft", 0, {1, 50}, 0, 0, 0, 0, 0},
      {"PendingDelayReplacedTowardFirst", 0, {1, 50}, 1, 77, 2, 0, 77},
      {"PendingDelayReplacedTowardLast", 1, {0, 50}, 0, 77, 3, 0, 77},
      {"RunOutDelayCountsAsMoving", 1, {0, 20}, 1, 0, 2, -60, 0},
      {"MovingTowardFirstKeepsGoing", 0, {1, 0}, 1, 5, 2, 0, 0},
  };
  // A reversed motion keeps its place by moving its start into the past. With a delay of 20
  // already run out, only 10 of the way is done at time 30, so the way back counts 90 as covered
  // and starts at 30 - 90 = -60. A delay still pending has covered nothing and is either cancelled
  // or replaced.
  for (const MotionCase& c : cases) {
    NativeIconSetupEx native = Build({{MakeUnit(0, 0, 100)}});
    DCIPIconEEx& set = static_cast<DCIPIconEEx&>(Make(native, 2));
    const IconMotionPoint points[] = {{0, 0, 0}, {40, 0, 0}};
    ASSERT_EQ(set.SetUnitMotion({0, 0, 2, points, 256, 0, 0, 0, 100, c.start_at_first}), 0u);
    // At least 1, so a motion begun here has a start that differs from the 0 of a resting unit.
    const std::uint64_t zero = Advance(1);
    if (!c.first.empty()) set.StartMotion(0, 0, c.first[0], c.first[1]);
    Advance(30);
    EXPECT_EQ(set.StartMotion(0, 0, c.direction, c.delay), 0u) << c.name;
    DCIPIconEEx::MotionStatus status;
    ASSERT_TRUE(set.GetMotionStatus(0, 0, status));
    EXPECT_EQ(status.state, c.state) << c.name;
    // Skips the rows with -1, where the unit rests, but keeps the negative starts of the
    // reversals, whose state is 2 or 3.
    if (c.start >= 0 || c.state >= 2) {
      // The unsigned difference wraps when the start lies before zero; the cast turns it back into
      // -40 or -60.
      EXPECT_EQ(static_cast<std::int64_t>(status.start - zero), c.start) << c.name;
    }
    EXPECT_EQ(status.delay, c.left_delay) << c.name;
  }
}

// Follows one unit there and back along a straight path of 40 pixels with a duration of 100, so
// every expected x is 0.4 times the time travelled, counted from the end it left.
TEST_F(AnimatedIconSetTest, MotionsRunAlongThePathAndReverseWithoutAJump) {
  NativeIconSetupEx native = Build({{MakeUnit(0, 0, 100), MakeUnit(0, 16, 101)}});
  native.groups[0].flags = kGroupPointOnlyAtFirst;
  DCIPIconEEx& set = static_cast<DCIPIconEEx&>(Make(native, 2));
  const IconMotionPoint points[] = {{0, 0, 0}, {40, 0, 0}};
  // Bad group, no such unit, one point, a duration of 1 (its spline goes again).
  EXPECT_EQ(set.SetUnitMotion({1, 0, 2, points, 0, 0, 0, 0, 100, 0}), kIconBadGroup);
  EXPECT_EQ(set.SetUnitMotion({0, 2, 2, points, 0, 0, 0, 0, 100, 0}), kIconBadUnit);
  EXPECT_EQ(set.SetUnitMotion({0, 0, 1, std::span(points, 1), 0, 0, 0, 0, 100, 0}), kIconFewPoints);
  EXPECT_EQ(set.SetUnitMotion({0, 0, 2, points, 0, 0, 0, 0, 1, 0}), kIconShortDuration);
  // The refused duration had already created a spline, so an empty list shows that it was deleted
  // again.
  EXPECT_EQ(splines_.size(), 0u);
  EXPECT_EQ(set.StartMotion(0, 0, 1, 0), kIconNoMotion);
  EXPECT_EQ(set.StartMotion(2, 0, 1, 0), kIconBadGroup);
  EXPECT_EQ(set.StartMotion(0, 5, 1, 0), kIconBadUnit);

  // Resting at the last point; with group bit 16 it cannot be pointed at there.
  ASSERT_EQ(set.SetUnitMotion({0, 0, 2, points, 256, 0, 0, 0, 100, 0}), 0u);
  EXPECT_EQ(SpriteAt(0).x, 40);
  environment_.x = 41, environment_.y = 2;
  set.Update();
  EXPECT_TRUE(Drain().empty());
  // Toward the first point by message; halfway it turns back from the same pixel.
  const std::uint64_t t0 = GetMilliseconds();
  // The words after the code are group, unit, direction and delay. The call below lacks the delay
  // and is not handled.
  EXPECT_EQ(set.HandleMessage(std::vector<std::uint32_t>{kIconMotionMessage, 0, 0, 1, 0}), 1u);
  EXPECT_EQ(set.HandleMessage(std::vector<std::uint32_t>{kIconMotionMessage, 0, 0, 1}), 0u);
  set.Animate(t0 + 50);
  EXPECT_EQ(SpriteAt(0).x, 20);
  // StartMotion reads the engine clock, which still stands at t0; it has to catch up with the time
  // given to Animate, or the reversal would be reckoned from the wrong place.
  Advance(50);
  EXPECT_EQ(set.StartMotion(0, 0, 0, 0), 0u);
  set.Animate(t0 + 50);
  EXPECT_EQ(SpriteAt(0).x, 20);
  // Turned back at half way, the motion counts as begun at t0. At t0 + 75 it has covered three
  // quarters of the 40 pixels.
  set.Animate(t0 + 75);
  EXPECT_EQ(SpriteAt(0).x, 30);
  set.Animate(t0 + 200);
  EXPECT_EQ(SpriteAt(0).x, 40);
  DCIPIconEEx::MotionStatus status;
  ASSERT_TRUE(set.GetMotionStatus(0, 0, status));
  EXPECT_EQ(status.state, 0u);
  // Arrival clears the start time as well as the state.
  EXPECT_EQ(status.start, 0u);
  // Arrived at the first point it can be pointed at again.
  const std::uint64_t t1 = GetMilliseconds();
  set.StartMotion(0, 0, 1, 0);
  set.Animate(t1 + 100);
  EXPECT_EQ(SpriteAt(0).x, 0);
  environment_.x = 2;
  set.Update();
  EXPECT_EQ(Drain(), (Events{{kIconPointedEvent, 0, 0}, {kIconFocusEvent, 0, 0}}));
  // Leaving with a delay and called back before it ran out: it never left, and can be
  // pointed at.
  set.StartMotion(0, 0, 0, 100);
  Advance(30);
  set.StartMotion(0, 0, 1, 0);
  ASSERT_TRUE(set.GetMotionStatus(0, 0, status));
  EXPECT_EQ(status.state, 1u);
  // Well past the original delay of 100, so a motion that was only postponed would show here.
  set.Animate(GetMilliseconds() + 500);
  EXPECT_EQ(SpriteAt(0).x, 0);
  // Moved off the unit and back, since only a new arrival of the pointer produces a focus event.
  environment_.x = 60;
  set.Update();
  environment_.x = 2;
  set.Update();
  EXPECT_EQ(Drain().back(), std::make_tuple(kIconFocusEvent, 0u, 0u));
}

// The duration of 70000 does not fit into 16 bits, so a shortened time would put the unit in the
// wrong place.
TEST_F(AnimatedIconSetTest, LongMotionsAndLevelsRunTheirWholeCourse) {
  NativeIconSetupEx native = Build({{MakeUnit(0, 0, 100)}});
  DCIPIconEEx& set = static_cast<DCIPIconEEx&>(Make(native, 2));
  const IconMotionPoint points[] = {{0, 0, 0}, {40, 0, 0}};
  // The effect level runs from 0 at the first point to 256 at the last, in step with the position:
  // half way is 128.
  ASSERT_EQ(set.SetUnitMotion({0, 0, 2, points, 0, 256, 0, 0, 70000, 1}), 0u);
  EXPECT_EQ(SpriteAt(0).x, 0);
  const std::uint64_t t0 = GetMilliseconds();
  set.StartMotion(0, 0, 0, 0);
  set.Animate(t0 + 35000);
  EXPECT_EQ(SpriteAt(0).x, 20);
  EXPECT_EQ(Sprite(0)->GetEffectLevel(), 128u);
  // Three quarters of 70000, and so three quarters of 40 pixels.
  set.Animate(t0 + 52500);
  EXPECT_EQ(SpriteAt(0).x, 30);
  set.Animate(t0 + 70000);
  EXPECT_EQ(SpriteAt(0).x, 40);
  EXPECT_EQ(Sprite(0)->GetEffectLevel(), 256u);
  // A path whose spline the script deleted ends at its stored last point.
  ASSERT_EQ(set.SetUnitMotion({0, 0, 2, points, 0, 0, 0, 0, 100, 1}), 0u);
  const std::uint64_t t1 = GetMilliseconds();
  set.StartMotion(0, 0, 0, 0);
  // The first motion used id 0 and its replacement id 1. If the old spline is gone, one is left,
  // and it is number 1.
  splines_.Delete(splines_.size() == 1 ? 1u : 0u);
  set.Animate(t1 + 10);
  // Only 10 of 100 has passed, but without a spline to evaluate the unit goes straight to the end.
  EXPECT_EQ(SpriteAt(0).x, 40);
}

TEST_F(AnimatedIconSetTest, ReplacedMotionsLeaveNoSplinesBehind) {
  NativeIconSetupEx native = Build({{MakeUnit(0, 0, 100), MakeUnit(8, 0, 100)}});
  DCIPIconEEx& set = static_cast<DCIPIconEEx&>(Make(native, 2));
  const IconMotionPoint points[] = {{0, 0, 0}, {40, 0, 0}, {40, 20, 0}};
  // Alternates between the two units, so all but the first call on each replaces a motion; one
  // spline per unit may remain.
  for (int i = 0; i < 1000; ++i)
    ASSERT_EQ(set.SetUnitMotion({0, i % 2, 3, points, 0, 0, 0, 0, 100, 0}), 0u);
  EXPECT_EQ(splines_.size(), 2u);
  set.Clear();
  EXPECT_EQ(splines_.size(), 0u);
  // The records in native are still alive and linked, so the same setup can be used again after
  // Clear.
  ASSERT_EQ(set.SetupEx(native.setup), 0u);
  ASSERT_EQ(set.SetUnitMotion({0, 0, 3, points, 0, 0, 0, 0, 100, 0}), 0u);
  EXPECT_EQ(splines_.size(), 1u);
  // The destructor must give the spline back just as Clear does.
  set_.reset();
  EXPECT_EQ(splines_.size(), 0u);
}

// The window's surface against a second window whose inner sprites are set directly.
class AnimatedIconPixelsTest : public AnimatedIconSetTest {
 protected:
  void SetUp() override {
    AnimatedIconSetTest::SetUp();
    ASSERT_EQ(manager().CreateWindow(&reference_, 64, 32), 0u);
    manager().SetWindowDisplayState(reference_, 1);
    Window(reference_).SetTextLayerVisible(0);
    // One sprite for each of the two units that the test places.
    Window(reference_).SetInnerSpriteCount(2);
  }
  void Place(std::uint32_t index, std::int32_t bitmap, std::int32_t x, std::int32_t y,
             std::int32_t angle, std::uint32_t priority, std::uint32_t level = 0) {
    CDspObjWindow& window = Window(reference_);
    // Callers give the top left corner. The sprite is placed by its origin (4, 4), the centre of
    // an 8 x 8 bitmap, so a corner at (4, 6) becomes position (8, 10).
    window.SetInnerSprite(index, bitmap, x + 4, y + 4, 0, 4, 4, 0, priority);
    window.SetInnerSpriteAngle(index, angle);
    window.SetInnerSpriteLevel(index, level);
    // Composed anew at once, so that the surface is up to date for the next comparison.
    window.Recompose();
  }
  void ExpectSameSurface(const char* step) {
    const ImageDescriptor& a = Window().GetSurface();
    const ImageDescriptor& b = Window(reference_).GetSurface();
    ASSERT_EQ(a.width, b.width);
    int differing = 0;
    for (std::uint32_t y = 0; y < a.height; ++y) {
      // Compares only the bytes that hold pixels, so any padding at the end of a row has no say.
      // The count is of rows, not of pixels.
      if (std::memcmp(a.Row(y), b.Row(y), a.width * BytesPerPixel(a.format)) != 0) ++differing;
    }
    EXPECT_EQ(differing, 0) << step;
  }

  std::uint32_t reference_ = 0;
};

TEST_F(AnimatedIconPixelsTest, SetUpFramesTurnsAndMotionsDrawAsTheSpritesWould) {
  IconUnitRecordEx spinning = MakeUnit(4, 6, 100);
  spinning.words[kUnitOriginX] = spinning.words[kUnitOriginY] = 4;
  spinning.words[kUnitFrames] = 2;
  spinning.words[kUnitInterval] = 10;
  spinning.words[kUnitPhaseCount] = 1;
  spinning.words[kUnitPhases] = static_cast<std::uint32_t>(60 * kDegree);
  // A time of 8 gives two ticks, so the 60 degrees are reached in steps of 30 at 1004 and 1008.
  spinning.words[kUnitPhases + 1] = 8;  // 2 ticks of 30 degrees
  IconUnitRecordEx moving = MakeUnit(20, 10, 200);
  moving.words[kUnitOriginX] = moving.words[kUnitOriginY] = 4;
  NativeIconSetupEx native = Build({{spinning, moving}});
  DCIPIconEEx& set = static_cast<DCIPIconEEx&>(Make(native, 2));
  // The effect level is read from the set's own sprite, so the reference makes no assumption about
  // the value chosen by set-up.
  Place(0, 100, 4, 6, 0, 0, Sprite(0)->GetEffectLevel());
  Place(1, 200, 20, 10, 0, 1, Sprite(1)->GetEffectLevel());
  ExpectSameSurface("set-up");
  const ImageDescriptor& surface = Window().GetSurface();
  // Pixel (22, 12) lies in the moving unit and (50, 12) in no unit. They must differ, or two empty
  // windows would pass every comparison.
  EXPECT_NE(std::memcmp(surface.Row(12) + 4 * 22, surface.Row(12) + 4 * 50, 4), 0);  // drawn

  // DrawIconGroupsEx draws what set-up draws, and makes no process.
  EXPECT_EQ(DrawIconGroupsEx(Window(reference_), native.setup), 0u);
  EXPECT_EQ(Window(reference_).GetCooperatingProcedure(), nullptr);
  ExpectSameSurface("drawn groups");

  set.Animate(1000);  // frames and rotation start
  set.Animate(1004);  // a turn of 30 degrees
  Place(0, 100, 4, 6, 30 * kDegree, 0, Sprite(0)->GetEffectLevel());
  ExpectSameSurface("rotation");
  // The frame is due at 1010 and the second tick at 1008, so one call does both: bitmap 101 at 60
  // degrees.
  set.Animate(1010);  // the next frame and the second tick
  Place(0, 101, 4, 6, 60 * kDegree, 0, Sprite(0)->GetEffectLevel());
  ExpectSameSurface("frame");

  const IconMotionPoint points[] = {{20, 10, 0}, {40, 20, 0}};
  ASSERT_EQ(set.SetUnitMotion({0, 1, 2, points, 0, 256, 0, 0, 100, 1}), 0u);
  // Engine time has not moved since SetUp and lies far below the 1010 last given to Animate.
  // Nothing is due for the spinning unit, so only the moving one is placed again.
  const std::uint64_t t0 = GetMilliseconds();
  set.StartMotion(0, 1, 0, 0);
  set.Animate(t0 + 50);
  // Half way between (20, 10) and (40, 20), with the level half way from 0 to 256.
  Place(1, 200, 30, 15, 0, 1, 128);
  ExpectSameSurface("motion");
  EXPECT_EQ(Sprite(1)->GetEffectLevel(), 128u);

  // Bad counts leave the window cleared.
  native.groups[0].unit_count = 1025;
  EXPECT_EQ(DrawIconGroupsEx(Window(reference_), native.setup), kIconUnitCountInvalid);
  EXPECT_EQ(Window(reference_).GetInnerSpriteCount(), 0u);
  EXPECT_EQ(set.SetupEx(native.setup), kIconUnitCountInvalid);
  native.setup.group_count = 0;
  EXPECT_EQ(set.SetupEx(native.setup), kIconGroupCountInvalid);
  // A refused setup does not bring the earlier groups back.
  EXPECT_EQ(set.GetGroupCount(), 0u);
}

}  // namespace
}  // namespace kve
