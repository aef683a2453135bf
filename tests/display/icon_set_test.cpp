// The plain icon set on a real window of a real display-object manager: input arrives through
// the shell's input environment and virtual buttons. The actions of the key maps, set-up's
// checks and initial state, the messages, the pointer, the pixels of the text layer and the
// window's lifetime under a set.
#include "display/icon_sets/icon_set.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <tuple>
#include <vector>

#include "display/engine/scene_objects.h"
#include "display/objects/window/dsp_obj_window.h"
#include "shell/cursor_control.h"
#include "shell/pointer_input.h"
#include "shell/virtual_buttons.h"
#include "tests/display/scene_test_support.h"

namespace kve {
namespace {

// All bits set, the same pattern as -1 in the signed fields. It stands for "no image" in the
// records and for "no selection, group or unit" in results.
constexpr std::uint32_t kNone = 0xFFFFFFFF;
constexpr std::int32_t kNormal = 1;    // red
constexpr std::int32_t kSelected = 2;  // green
constexpr std::int32_t kHover = 3;     // blue
constexpr std::int32_t kMarker = 4;    // 4 x 4 white
constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kGreen = 0x00FF00;
constexpr std::uint32_t kBlue = 0x0000FF;
constexpr std::uint32_t kUp = 38, kDown = 40, kLeft = 37, kRight = 39, kTab = 9, kEnter = 13,
                        kSpace = 32, kShift = 16;

// Every answer comes from public fields that a test changes between updates. The clock stands
// still unless a test advances it, so repeat timing does not depend on how fast the test runs.
class Environment : public InputEnvironment {
 public:
  std::uint32_t Now() override { return now; }
  bool WindowActive() override { return true; }
  bool WindowRestored() override { return true; }
  bool SystemKeyDown(std::uint32_t key) override { return held.count(key) != 0; }
  void PointerPosition(std::int32_t& px, std::int32_t& py) override { px = x, py = y; }
  void ScreenSize(std::int32_t& width, std::int32_t& height) override {
    width = testing::kScreenWidth, height = testing::kScreenHeight;
  }
  // Any fixed start will do; tests only add to it.
  std::uint32_t now = 1000;
  // The pointer starts outside the window, so the keyboard tests get no pointer or focus events
  // mixed into their lists.
  std::int32_t x = -50;
  std::int32_t y = -50;
  // Keys that count as physically down. This is separate from the virtual buttons: Press leaves no
  // trace here, and inserting a key here queues no press.
  std::set<std::uint32_t> held;
};

// Filled by position in braces, so the field order matters: {2, 2, -1, 0} is two units in two
// columns, nothing selected, not focusable. Trailing fields left out keep the defaults below.
struct GroupSpec {
  std::uint32_t units = 6;
  std::uint32_t columns = 3;
  std::int32_t selected = -1;
  std::uint32_t focusable = 1;
  // Groups with the same id clear each other's selection; -1 takes part in no such set.
  std::int32_t exclusive = -1;
};

using Events = std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>>;

class IconSetTest : public testing::BitmapSceneTest {
 protected:
  // The base comes first because the lines below use its manager and register bitmaps. Input and
  // cursor state is global, so it is reset before this fixture's environment is installed.
  void SetUp() override {
    BitmapSceneTest::SetUp();
    ResetInputState();
    ResetCursorState();
    SetInputEnvironment(&environment_);
    SetClickableObjects(&clickable_);
    manager().AddDeletionListener(&clickable_);
    DCIPIcon::AttachManager();
    DCIPIcon::AttachBitmapTable();
    // The test process has no main window, so a set that demanded an active one would ignore the
    // pointer. The flag is static, and setting it here also undoes a test that turned it on.
    DCIPIcon::SetRequireActiveWindow(0);
    Solid(kNormal, 8, kRed);
    Solid(kSelected, 8, kGreen);
    Solid(kHover, 8, kBlue);
    Solid(kMarker, 4, 0xFFFFFF);
    ASSERT_EQ(manager().CreateWindow(&window_, 64, 32), 0u);
    manager().SetWindowDisplayState(window_, 1);
  }
  // The set goes first, while its window and the manager still exist. The global input pointers
  // refer to members of this fixture and are cleared before those members are destroyed.
  void TearDown() override {
    set_.reset();
    SetClickableObjects(nullptr);
    SetInputEnvironment(nullptr);
    ResetInputState();
    ResetCursorState();
    BitmapSceneTest::TearDown();
    DCIPIcon::AttachManager();
    DCIPIcon::AttachBitmapTable();
  }
  void Solid(std::int32_t number, std::uint32_t side, std::uint32_t colour) {
    MakeBitmap(number, side, side, kPixel24, [colour](int, int) { return colour; });
  }
  // Looks the window up by id on each call. The result is dereferenced, so the window must still
  // exist, and a reference kept from an earlier call must not be used after DeleteWindow.
  CDspObjWindow& Window() { return *static_cast<CDspObjWindow*>(manager().FindWindow(window_)); }

  // Groups of 8 x 8 units laid out in their grids, group g in rows from y = 16 g.
  NativeIconSetup Build(const std::vector<GroupSpec>& groups) {
    NativeIconSetup native;
    // One inner vector per group is made up front, so units[g] can be filled in the loop below.
    native.units.resize(groups.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
      const GroupSpec& spec = groups[g];
      IconGroupRecord group{};
      // The unit count sits in the low 16 bits and the column count in the high 16: 6 units in 3
      // columns give 0x00030006.
      group.counts = spec.units | (spec.columns << 16);
      group.selected = spec.selected;
      group.focusable = spec.focusable;
      group.exclusive_set = spec.exclusive;
      group.markers[0] = group.markers[1] = {0, 0, kNone};
      for (std::uint32_t u = 0; u < spec.units; ++u) {
        IconUnitRecord unit{};
        unit.present = 1;
        // Zero columns are laid out as a single row here, which also avoids a division by zero.
        // The record keeps the 0, so the set under test has to apply its own fallback.
        const std::uint32_t columns = spec.columns == 0 ? spec.units : spec.columns;
        unit.x = static_cast<std::int32_t>(8 * (u % columns));
        // Unit 4 of a three-column group 1 lands at x = 8 * (4 % 3) = 8 and y = 16 + 8 * (4 / 3) =
        // 24.
        unit.y = static_cast<std::int32_t>(16 * g + 8 * (u / columns));
        unit.normal = kNormal;
        unit.selected = kSelected;
        // Hover images, hit masks and markers are off by default; a test that needs one writes it
        // into native.units after Build.
        unit.hover = kNone;
        unit.hit_mask = kNone;
        unit.markers[0] = unit.markers[1] = {0, 0, kNone};
        native.units[g].push_back(unit);
      }
      native.groups.push_back(group);
    }
    // Pointers are taken only once all vectors are full, since push_back can move their storage.
    // Returning the setup by value keeps them valid, because a moved vector hands over its buffer;
    // a copy would still point into its source.
    Link(native);
    return native;
  }
  // Points each group at its unit array and the setup at the group array. Editing a unit or group
  // in place afterwards is seen through these pointers, but resizing a vector would require
  // linking again.
  static void Link(NativeIconSetup& native) {
    for (std::size_t g = 0; g < native.groups.size(); ++g)
      native.groups[g].units = native.units[g].data();
    native.setup.group_count = static_cast<std::uint32_t>(native.groups.size());
    native.setup.groups = native.groups.data();
  }
  // Writes the modes into the caller's setup, so any other setup field, such as click_mode, must
  // be set before the call. A further call destroys the previous set, and references to it dangle.
  DCIPIcon& Make(NativeIconSetup& native, std::uint32_t mode, bool keyboard = true) {
    native.setup.keyboard_mode = keyboard ? 1 : 0;
    native.setup.focus_mode = mode;
    native.setup.initial_group = 0;
    // The new set is constructed before the old one is released, so for a moment both exist on the
    // same window.
    set_ = std::make_unique<DCIPIcon>(Window(), window_);
    EXPECT_EQ(set_->Setup(native.setup), 0u);
    return *set_;
  }
  // Both edges happen before the set is stepped; the press stays queued and is picked up by the
  // next Update.
  void Press(std::uint32_t key) {
    OnVirtualButtonDown(key);
    OnVirtualButtonUp(key);
  }
  // Empties the queue, so a later call returns only what happened since this one.
  Events Drain(DCIPIcon& set) {
    Events events;
    IconEvent event;
    while (set.PopEvent(event)) events.emplace_back(event.code, event.a, event.b);
    return events;
  }
  // One entry per group, in group order, with kNone where nothing is selected.
  std::vector<std::uint32_t> Selections(DCIPIcon& set) {
    std::vector<std::uint32_t> out(set.GetGroupCount());
    set.GetGroupSelections(out);
    return out;
  }
  // The text layer's pixel (BGRX).
  std::uint32_t TextPixel(std::int32_t x, std::int32_t y) {
    const ImageDescriptor& layer = Window().GetTextLayer();
    std::uint32_t value = 0;
    // Copies only blue, green and red, so the unused fourth byte stays 0 and the value compares
    // directly with colours written as 0xRRGGBB. An undrawn pixel reads 0.
    std::memcpy(&value, layer.Row(static_cast<std::uint32_t>(y)) + 4 * x, 3);
    return value;
  }

  Environment environment_;
  SceneClickableObjects clickable_;
  std::uint32_t window_ = 0;
  std::unique_ptr<DCIPIcon> set_;
};

// One row of the table: a setup, the keys pressed and everything expected after a single update.
// In the move events the last number is the step. Grid moves pack columns in the low half and rows
// in the high half, so left is 0xFFFF and down 0x10000; unit and group steps are a whole signed
// word, so back is 0xFFFFFFFF.
struct ActionCase {
  const char* name;
  std::uint32_t mode;
  std::vector<GroupSpec> groups;
  std::vector<std::uint32_t> keys;
  bool shift;
  std::vector<std::uint32_t> selections;
  std::int32_t focused_group;
  Events events;
  std::array<std::uint32_t, 4> state;  // running, requested group, unit, flag
};

constexpr std::uint32_t kMoved = kIconMovedEvent;
constexpr std::uint32_t kStopped = kIconStoppedEvent;
constexpr std::uint32_t kGroupMoved = kIconGroupEvent;
// The state of a set that has decided nothing: still running, no group or unit requested, flag 0.
constexpr std::array<std::uint32_t, 4> kRunning = {1, kNone, kNone, 0};

// Script map 4: arrows give the moves without wrapping, digits 1 and 2 the unit steps without
// wrapping. Map 5: arrows give 9-12 (as mode 3) for the moves from no selection.
const ActionCase kActionCases[] = {
    {"Mode2RightWrapsWithinTheRow",
     2,
     {{6, 3, 2}},
     {kRight},
     false,
     {0},
     0,
     {{kMoved, 0, 1}},
     kRunning},
    {"Action16StopsAtTheRowEnd",
     4,
     {{6, 3, 2}},
     {kRight},
     false,
     {2},
     0,
     {{kStopped, 2, 1}},
     kRunning},
    {"Action15MovesNearestFirst",
     4,
     {{6, 3, 2}},
     {kLeft},
     false,
     {1},
     0,
     {{kMoved, 1, 0xFFFF}},
     kRunning},
    {"RowDownIntoAShortLastRowIsRefused", 2, {{5, 3, 2}}, {kDown}, false, {2}, 0, {}, kRunning},
    {"RowDownWrapsToTheFirstRow",
     2,
     {{5, 3, 4}},
     {kDown},
     false,
     {1},
     0,
     {{kMoved, 1, 0x10000}},
     kRunning},
    {"Action18StopsAtTheLastRow",
     4,
     {{6, 3, 4}},
     {kDown},
     false,
     {4},
     0,
     {{kStopped, 4, 0x10000}},
     kRunning},
    {"Action13AtTheFirstUnit",
     4,
     {{6, 3, 0}},
     {49},
     false,
     {0},
     0,
     {{kStopped, 0, 0xFFFFFFFF}},
     kRunning},
    {"Action14AtTheLastUnit", 4, {{6, 3, 5}}, {50}, false, {5}, 0, {{kStopped, 5, 1}}, kRunning},
    {"Action14Inside", 4, {{6, 3, 3}}, {50}, false, {4}, 0, {{kMoved, 4, 1}}, kRunning},
    {"Mode1DownWrapsInSequence",
     1,
     {{6, 3, 5}},
     {kDown},
     false,
     {0},
     0,
     {{kMoved, 0, 1}},
     kRunning},
    {"NextUnitFromNoSelection",
     1,
     {{6, 3, -1}},
     {kDown},
     false,
     {0},
     0,
     {{kMoved, 0, 1}},
     kRunning},
    {"ColumnLeftFromNoSelectionStartsAtTheLastUnit",
     3,
     {{6, 3, -1}},
     {kUp},
     false,
     {5},
     0,
     {{kMoved, 5, 0xFFFF}},
     kRunning},
    {"RowDownFromNoSelectionStartsAtUnit0",
     2,
     {{6, 3, -1}},
     {kDown},
     false,
     {0},
     0,
     {{kMoved, 0, 0x10000}},
     kRunning},
    {"TabSkipsAnUnfocusableGroup",
     0,
     {{2, 2}, {2, 2, -1, 0}, {2, 2}},
     {kTab},
     false,
     {kNone, kNone, kNone},
     2,
     {{kGroupMoved, 2, 1}},
     kRunning},
    {"ShiftTabGoesBack",
     0,
     {{2, 2}, {2, 2}, {2, 2, -1, 0}},
     {kTab},
     true,
     {kNone, kNone, kNone},
     1,
     {{kGroupMoved, 1, 0xFFFFFFFF}},
     kRunning},
    {"EnterDecidesTheSelection", 0, {{6, 3, 1}}, {kEnter}, false, {1}, 0, {}, {0, 0, 1, 0}},
    {"EnterWithoutSelectionDoesNothing", 0, {{6, 3}}, {kEnter}, false, {kNone}, 0, {}, kRunning},
    {"SpaceCancels", 0, {{6, 3, 1}}, {kSpace}, false, {1}, 0, {}, {0, kNone, kNone, 0}},
};

class IconSetActionTest : public IconSetTest, public ::testing::WithParamInterface<ActionCase> {};

// Example: with five units in three columns, down from unit 2 would reach missing unit 5, so the
// move is refused without an event. Down from unit 4 leaves the last row and wraps to unit 1.
TEST_P(IconSetActionTest, KeysMoveAndDecide) {
  const ActionCase& c = GetParam();
  IconKeyMap map{};
  // Entries 10, 11 and 12 serve down, left and right, and 13 and 14 the digits 1 and 2. The cases
  // with mode 4 use this map.
  map[9] = 17, map[10] = 18, map[11] = 15, map[12] = 16, map[13] = 13, map[14] = 14;
  ASSERT_TRUE(DCIPIcon::SetIconKeyMap(4, map));
  NativeIconSetup native = Build(c.groups);
  DCIPIcon& set = Make(native, c.mode);
  // Shift is read as a held key rather than as a press, so it goes into the environment.
  if (c.shift) environment_.held.insert(kShift);
  for (std::uint32_t key : c.keys) Press(key);
  set.Update();
  EXPECT_EQ(Selections(set), c.selections);
  EXPECT_EQ(set.GetFocusedGroup(), c.focused_group);
  EXPECT_EQ(Drain(set), c.events);
  const std::array<std::uint32_t, 6> state = set.GetState();
  // The last two state words are the click offset, which the pointer test checks.
  EXPECT_EQ((std::array<std::uint32_t, 4>{state[0], state[1], state[2], state[3]}), c.state);
}

// The case names become test names, so they must be unique and contain only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Actions, IconSetActionTest, ::testing::ValuesIn(kActionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Key 66 belongs to no unit and leaves the set running. Key 65 requests unit 2, with flag 0
// because the choice did not come from the pointer.
TEST_F(IconSetTest, AKeyAssignmentEndsTheSetInKeyboardMode) {
  NativeIconSetup native = Build({{4, 4}});
  native.units[0][2].key = 65;
  DCIPIcon& set = Make(native, 0);
  Press(66);
  set.Update();
  EXPECT_EQ(set.IsRunning(), 1u);
  Press(65);
  set.Update();
  const std::array<std::uint32_t, 6> state = set.GetState();
  EXPECT_EQ(state[0], 0u);
  EXPECT_EQ(state[2], 2u);
  EXPECT_EQ(state[3], 0u);
}

TEST_F(IconSetTest, SetupChecksTheCountsAndTheInitialState) {
  const struct {
    const char* name;
    std::uint32_t groups;
    std::uint32_t second_units;
    std::uint32_t code;
  } cases[] = {{"no group", 0, 2, kIconGroupCountInvalid},
               {"256 groups", 256, 2, 0},
               {"257 groups", 257, 2, kIconGroupCountInvalid},
               {"1025 units in the second group", 2, 1025, kIconUnitCountInvalid}};
  for (const auto& c : cases) {
    // At least one group is built even for the case with none, so the group array is never empty.
    // The units have zero columns, which is accepted.
    std::vector<GroupSpec> specs(std::max<std::uint32_t>(c.groups, 1), GroupSpec{1, 0});
    if (specs.size() > 1) specs[1].units = c.second_units;
    NativeIconSetup native = Build(specs);
    // Overrides the count that Link wrote; this is what turns the single built group into "no
    // group".
    native.setup.group_count = c.groups;
    DCIPIcon set(Window(), window_);
    EXPECT_EQ(set.Setup(native.setup), c.code) << c.name;
    // A refused setup must leave the set empty and stopped, not partly filled.
    EXPECT_EQ(set.GetGroupCount(), c.code == 0 ? c.groups : 0u) << c.name;
    EXPECT_EQ(set.IsRunning(), c.code == 0 ? 1u : 0u) << c.name;
  }
}

TEST_F(IconSetTest, ColumnsAndInitialSelectionsFallBack) {
  // 0 columns and more columns than units are one row: right moves along the whole row.
  for (std::uint32_t columns : {0u, 9u}) {
    // From unit 3, the last of four, right wraps to unit 0 only if all four units count as one
    // row.
    NativeIconSetup native = Build({{4, columns, 3}});
    DCIPIcon& set = Make(native, 2);
    Press(kRight);
    set.Update();
    EXPECT_EQ(Selections(set), std::vector<std::uint32_t>{0}) << columns;
  }
  // Out of range, or an absent unit: no selection.
  NativeIconSetup native = Build({{4, 4, 4}, {4, 4, 1}, {4, 4, 2}});
  native.units[1][1].present = 0;
  DCIPIcon& set = Make(native, 0);
  EXPECT_EQ(Selections(set), (std::vector<std::uint32_t>{kNone, kNone, 2}));
}

TEST_F(IconSetTest, TheTextLayerShowsTheImagesAndFollowsSelectionAndFocus) {
  NativeIconSetup native = Build({{3, 3, 1}});
  native.units[0][2].normal = 99;  // not registered: not drawn, no hit region
  native.units[0][0].hover = kHover;
  native.units[0][0].markers[0] = {0, 8, kMarker};
  DCIPIcon& set = Make(native, 2);
  // The samples at x = 1, 9 and 17 fall inside units 0, 1 and 2, which start at 0, 8 and 16.
  EXPECT_EQ(TextPixel(1, 1), kRed);
  EXPECT_EQ(TextPixel(9, 1), kGreen);
  EXPECT_EQ(TextPixel(17, 1), 0u);
  Press(kLeft);  // column left: unit 0 selected, unit 1 back to its plain image
  set.Update();
  EXPECT_EQ(TextPixel(1, 1), kGreen);
  EXPECT_EQ(TextPixel(9, 1), kRed);
  environment_.x = 3, environment_.y = 3;  // focus on unit 0: the selected image still wins
  set.Update();
  EXPECT_EQ(TextPixel(1, 1), kGreen);
  PixelRect marker;
  // Window part 2 carries the marker of unit 0. It exists while that unit has the focus, at the
  // offset given above, and is gone once the focus leaves.
  ASSERT_EQ(Window().GetPartScreenRect(&marker, 2), 1u);
  EXPECT_EQ(marker.left, 0);
  EXPECT_EQ(marker.top, 8);
  environment_.x = 18;  // over the unit that was never drawn: no focus
  set.Update();
  EXPECT_EQ(Window().GetPartScreenRect(&marker, 2), 0u);
  // Nothing was drained before, so this covers all three updates in order. A pointed event carries
  // group and unit; a focus event has the unit first.
  EXPECT_EQ(Drain(set), (Events{{kMoved, 0, 0xFFFF},
                                {kIconPointedEvent, 0, 0},
                                {kIconFocusEvent, 0, 1},
                                {kIconPointedEvent, kNone, kNone},
                                {kIconFocusEvent, kNone, 0}}));
}

TEST_F(IconSetTest, ExclusiveSetsClearTheOtherGroups) {
  NativeIconSetup native = Build({{2, 2, 0, 1, 7}, {2, 2, 1, 1, 7}, {2, 2, 0, 1, -1}});
  // Leaves group 1 as the only member of set 7 with a selection, so the first SelectUnit below has
  // something to clear.
  native.groups[0].selected = -1;
  DCIPIcon& set = Make(native, 0);
  EXPECT_EQ(set.SelectUnit(0, 1), 1u);
  EXPECT_EQ(Selections(set), (std::vector<std::uint32_t>{1, kNone, 0}));
  EXPECT_EQ(set.SelectUnit(2, 1), 1u);  // id -1 shares with nobody
  EXPECT_EQ(Selections(set), (std::vector<std::uint32_t>{1, kNone, 1}));
  // The result reports a change, not validity: repeating a selection gives 0, just like a group or
  // unit past the end in the next two lines.
  EXPECT_EQ(set.SelectUnit(0, 1), 0u);  // already so
  EXPECT_EQ(set.SelectUnit(3, 0), 0u);
  EXPECT_EQ(set.SelectUnit(0, 2), 0u);
}

TEST_F(IconSetTest, MessagesTakeEffectOnlyWithTheirWordCounts) {
  NativeIconSetup native = Build({{4, 4, 0}, {4, 4}});
  DCIPIcon& set = Make(native, 0);
  // The cases run in order on one set and their effects add up. The select message with an extra
  // word must not replace unit 2 by 3, and the request that ends the set comes last.
  const struct {
    std::vector<std::uint32_t> words;
    std::uint32_t result;
  } cases[] = {
      {{kIconSelectMessage, 0, 2}, 1},
      {{kIconSelectMessage, 0, 3, 0}, 0},
      {{kIconFocusGroupMessage, 1}, 1},
      {{kIconFocusGroupMessage, 1, 0}, 0},
      {{kIconInputMessage, 1}, 1},
      {{kIconInputMessage}, 0},
      {{kIconImageMessage, 0, 1, 1, kHover}, 1},
      {{kIconImageMessage, 0, 1, 3, kHover}, 0},
      {{kIconImageMessage, 0, 1, 1}, 0},
      {{kIconDepthMessage, 0, 1, 5}, 1},
      {{kIconDepthMessage, 0, 9, 5}, 0},
      {{kIconAnimationMessage, 0, 1, 2, 3}, 1},
      {{kIconAnimationMessage, 0, 1, 2}, 0},
      {{kIconMoveMessage, 0, 1, 2, 3, 4}, 1},
      {{kIconMoveMessage, 1, 1, 2, 3}, 0},
      {{kIconVisibleMessage, 1, 3, 0}, 1},
      {{kIconVisibleMessage, 2, 0, 0}, 0},
      {{0x10000009, 0}, 0},
      {{kIconRequestMessage, 0x00010002}, 0},
      {{kIconRequestMessage, 0x00010002, 1}, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(set.HandleMessage(c.words), c.result)
        << std::hex << c.words[0] << " " << c.words.size();
  }
  EXPECT_EQ(Selections(set), (std::vector<std::uint32_t>{2, kNone}));
  EXPECT_EQ(set.GetFocusedGroup(), 1);
  const std::array<std::uint32_t, 6> state = set.GetState();
  EXPECT_EQ(state[0], 0u);  // the request ended the set
  // 0x00010002 names group 1 in the high half and unit 2 in the low half; the word after it
  // becomes the flag.
  EXPECT_EQ(state[1], 1u);
  EXPECT_EQ(state[2], 2u);
  EXPECT_EQ(state[3], 1u);
  // Both halves -1: nothing chosen.
  EXPECT_EQ(set.HandleMessage(std::vector<std::uint32_t>{kIconRequestMessage, kNone, 0}), 1u);
  // The request is still accepted after the set has ended and replaces the earlier choice.
  EXPECT_EQ(set.GetState()[1], kNone);
  EXPECT_EQ(set.GetState()[2], kNone);
}

TEST_F(IconSetTest, APauseHoldsLaterMessagesUntilTheFlagIsSetAgain) {
  NativeIconSetup native = Build({{4, 4, 0}});
  DCIPIcon& set = Make(native, 0);
  // Posting only queues: the pause happens in Update, whereas HandleMessage acts at once. Empty
  // messages and ones of 257 words are refused at the queue.
  ASSERT_TRUE(set.PostMessage(std::vector<std::uint32_t>{0, 0}));
  EXPECT_FALSE(set.PostMessage(std::vector<std::uint32_t>{}));
  EXPECT_FALSE(set.PostMessage(std::vector<std::uint32_t>(257, 1)));
  set.Update();
  EXPECT_EQ(set.IsActive(), 0u);
  // Queued while paused: a registry does not step an inactive process, so they wait.
  set.PostMessage(std::vector<std::uint32_t>{kIconSelectMessage, 0, 1});
  set.PostMessage(std::vector<std::uint32_t>{kIconSelectMessage, 0, 3});
  EXPECT_EQ(Selections(set), std::vector<std::uint32_t>{0});
  set.SetActive(1);
  set.Update();
  // One update works through the whole backlog in order, so the later selection of unit 3 wins
  // over unit 1.
  EXPECT_EQ(Selections(set), std::vector<std::uint32_t>{3});
}

TEST_F(IconSetTest, PointerDecidesAndCancelsWithTheClickOffset) {
  NativeIconSetup native = Build({{3, 3}});
  DCIPIcon& set = Make(native, 0, false);
  environment_.x = 10, environment_.y = 3;  // unit 1, offset (2, 3)
  // This step lets the set find the unit under the pointer before the button goes down.
  set.Update();
  StoreClickPosition(0, 10, 3);
  Press(kKeyMouseLeft);
  set.Update();
  const std::array<std::uint32_t, 6> state = set.GetState();
  // Ended, group 0, unit 1, flag 1 for a pointer decision, then the offset inside the unit: 10 - 8
  // = 2 and 3 - 0 = 3.
  EXPECT_EQ(state, (std::array<std::uint32_t, 6>{0, 0, 1, 1, 2, 3}));

  // Outside keyboard mode the arrows do nothing; in click mode the right button cancels on the
  // window outside every unit.
  NativeIconSetup again = Build({{3, 3, 0}});
  again.setup.click_mode = 1;
  DCIPIcon& second = Make(again, 1, false);
  Press(kRight);
  second.Update();
  EXPECT_EQ(Selections(second), std::vector<std::uint32_t>{0});
  // The units end at x = 24 and the window at 64, so 30 is on the window but on no unit.
  environment_.x = 30;
  Press(kKeyMouseRight);
  second.Update();
  EXPECT_EQ(second.GetState(), (std::array<std::uint32_t, 6>{0, kNone, kNone, 1, 0, 0}));
}

TEST_F(IconSetTest, HoverSelectsAndAHeldButtonRepeatsTheDecision) {
  NativeIconSetup native = Build({{3, 3}});
  native.groups[0].hover_select = 1;
  DCIPIcon& set = Make(native, 0, false);
  environment_.x = 10, environment_.y = 3;
  set.Update();
  EXPECT_EQ(Selections(set), std::vector<std::uint32_t>{1});
  // All three events come from one update. A selection made by hovering reports a step of 0.
  EXPECT_EQ(Drain(set),
            (Events{{kIconPointedEvent, 0, 1}, {kIconFocusEvent, 1, 0}, {kMoved, 1, 0}}));

  // A press taken elsewhere, the button still held: only a group with the repeat flag decides
  // once the repeat is due.
  for (const std::uint32_t repeat : {0u, 1u}) {
    NativeIconSetup held = Build({{3, 3}});
    held.groups[0].repeat = repeat;
    DCIPIcon& second = Make(held, 0, false);
    // The button is marked as physically held and its press is then consumed by ReadVirtualButton,
    // so the set can react only to the repeat. The clock is moved just past the first repeat
    // delay.
    environment_.held.insert(kKeyMouseLeft);
    OnVirtualButtonDown(kKeyMouseLeft);
    ReadVirtualButton(kKeyMouseLeft);
    environment_.now += kFirstRepeatDelayMs + 1;
    second.Update();
    second.Update();
    EXPECT_EQ(second.IsRunning(), repeat == 0 ? 1u : 0u) << repeat;
    // Both records of the button are released, so the second round starts without a press left
    // over from the first.
    environment_.held.clear();
    OnVirtualButtonUp(kKeyMouseLeft);
  }
}

TEST_F(IconSetTest, HitMasksHiddenCursorAndInputLevelsLimitThePointer) {
  NativeIconSetup native = Build({{3, 3}});
  native.units[0][0].hit_mask = kIconNeverHit;
  DCIPIcon& set = Make(native, 0, false);
  environment_.x = 2, environment_.y = 2;
  // The mask that never hits stops the focus but not the pointed event.
  set.Update();
  // Pointed at (no hit test), but never focused.
  EXPECT_EQ(Drain(set), (Events{{kIconPointedEvent, 0, 0}}));
  environment_.x = 10;
  set.Update();
  EXPECT_EQ(Drain(set), (Events{{kIconPointedEvent, 0, 1}, {kIconFocusEvent, 1, 0}}));
  ShowCursorEx(0);  // the plain test needs the cursor; the focus does not
  set.Update();
  EXPECT_EQ(Drain(set), (Events{{kIconPointedEvent, kNone, kNone}}));
  ShowCursorEx(1);
  AddInputLevel(7, 0xFFFFFFF0);  // something above the set's window takes the pointer
  set.Update();
  // No pointed event appears because the pointer already counted as over nothing; events are sent
  // only on a change.
  EXPECT_EQ(Drain(set), (Events{{kIconFocusEvent, kNone, 0}}));
  RemoveInputLevel(7);
  DCIPIcon::SetRequireActiveWindow(1);  // no main window here: never active
  // With the level removed, unit 1 would take the focus again; the empty queue shows that the
  // active-window check prevents it.
  set.Update();
  EXPECT_TRUE(Drain(set).empty());
}

TEST_F(IconSetTest, TheFirstSetHoldsTheWindowALaterOneOutlivesIt) {
  NativeIconSetup native = Build({{2, 2, 1}});
  auto first = std::make_unique<DCIPIcon>(Window(), window_);
  EXPECT_TRUE(first->HoldsOwnerLink());
  // The manager refuses the deletion while the first set holds its link. A second set on the same
  // window gets no link, so once the first is gone the window can be deleted beneath it.
  EXPECT_EQ(manager().DeleteWindow(window_), 0u);
  DCIPIcon& second = Make(native, 0);
  EXPECT_FALSE(second.HoldsOwnerLink());
  first.reset();
  EXPECT_EQ(manager().DeleteWindow(window_), 1u);
  second.Update();  // cleared without touching the window
  EXPECT_EQ(second.IsRunning(), 0u);
  // Clearing stops the set but keeps its last selection and focused group readable. A new Setup
  // returns 0 yet creates no groups, as there is no window to put them on.
  EXPECT_EQ(Selections(second), std::vector<std::uint32_t>{1});
  EXPECT_EQ(second.GetFocusedGroup(), 0);
  EXPECT_EQ(second.Setup(native.setup), 0u);
  EXPECT_EQ(second.GetGroupCount(), 0u);
  // A set that had stopped lets go of its hit regions too once its window is gone.
  std::uint32_t other = 0;
  ASSERT_EQ(manager().CreateWindow(&other, 64, 32), 0u);
  manager().SetWindowDisplayState(other, 1);
  auto holder =
      std::make_unique<DCIPIcon>(*static_cast<CDspObjWindow*>(manager().FindWindow(other)), other);
  // This set does not hold the window, so its window can vanish before the set is destroyed at the
  // end of the test.
  DCIPIcon stopped(*static_cast<CDspObjWindow*>(manager().FindWindow(other)), other);
  ASSERT_EQ(stopped.Setup(native.setup), 0u);
  stopped.HandleMessage(std::vector<std::uint32_t>{kIconRequestMessage, kNone, 0});
  // Stopping alone does not remove the click targets; they go in the Update that finds the window
  // deleted.
  EXPECT_EQ(DescribeClickTargets().size(), 3u);  // two units and the window's keys
  holder.reset();
  EXPECT_EQ(manager().DeleteWindow(other), 1u);
  stopped.Update();
  EXPECT_TRUE(DescribeClickTargets().empty());
}

TEST_F(IconSetTest, DrawingGroupsMakesNoSet) {
  NativeIconSetup native = Build({{2, 2, 1}});
  EXPECT_EQ(DrawIconGroups(Window(), native.setup), 0u);
  EXPECT_EQ(TextPixel(1, 1), kRed);
  EXPECT_EQ(TextPixel(9, 1), kGreen);
  // Drawing gives the same images as a set but attaches nothing to the window that would react to
  // input.
  EXPECT_EQ(Window().GetCooperatingProcedure(), nullptr);
  // The array still has only two units, so the count has to be refused before any unit is read.
  // The earlier drawing is cleared from the layer all the same.
  native.groups[0].counts = 1025;
  EXPECT_EQ(DrawIconGroups(Window(), native.setup), kIconUnitCountInvalid);
  EXPECT_EQ(TextPixel(1, 1), 0u);
}

}  // namespace
}  // namespace kve
