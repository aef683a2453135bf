// The icon-set rows and the registry of independent processes, run by the interpreter against a
// real display-object manager: each row's results and messages, the translation of the script's
// set-up records into the native ones, the debug listing of an extended record, and the
// registry's order, stepping and lifetime rules. Scripts keep their records in the save-data
// area, whose script pointers are the offsets.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "display/control/spline.h"
#include "display/engine/display_debug_views.h"
#include "display/icon_sets/animated_icon_set.h"
#include "display/icon_sets/extended_icon_operations.h"
#include "display/icon_sets/icon_set.h"
#include "display/icon_sets/icon_setup_translation.h"
#include "display/objects/window/dsp_obj_window.h"
#include "foundation/saves/save_data_area.h"
#include "instructions/display/display_instruction_rows.h"
#include "instructions/icon_sets/independent_proc_registry.h"
#include "interpreter/services/debug_views.h"
#include "tests/instructions/display/display_script.h"
#include "tests/instructions/display/scoped_display_manager.h"

namespace kve {
namespace {

using Words = std::vector<std::uint32_t>;
// All bits set. The listing test shows the same word printed as -1 where a field is signed.
constexpr std::uint32_t kNone = 0xFFFFFFFF;
// Offsets into the save-data area, spaced so that the records never overlap. Four plain groups of
// 52 bytes end at 0x5D0, below kUnits, and two extended units of 196 bytes end at 0x888, below
// kOut.
constexpr std::uint32_t kSetup = 0x400;
constexpr std::uint32_t kGroups = 0x500;
constexpr std::uint32_t kUnits = 0x700;
constexpr std::uint32_t kOut = 0x1000;
constexpr std::uint32_t kText = 0x2000;

// A fatal report carries more text in front of the row's own message, so the tests compare its
// tail. The size check comes first because the subtraction would wrap for a text shorter than the
// tail.
bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// An animated set as the rows see it: made as kind 1 or 2, its operations answer `answer` and
// keep what they were given.
class FakeAnimatedSet final : public DCIPIcon,
                              public ExtendedIconOperations,
                              public IconMotionOperations {
 public:
  FakeAnimatedSet(CDspObjWindow& window, std::uint32_t handle, std::uint32_t kind)
      : DCIPIcon(window, handle) {
    kind_ = kind;
  }
  std::uint32_t SetUnitVisible(std::int32_t group, std::int32_t unit, std::uint32_t flag) override {
    given = {static_cast<std::uint32_t>(group), static_cast<std::uint32_t>(unit), flag};
    return answer;
  }
  // Reads through the translated pointers down to the first word of the first unit, so the
  // recorded 77 in the tests shows that the whole chain was followed. The record must have at
  // least one group with one unit.
  std::uint32_t SetupEx(const IconSetupRecordEx& setup) override {
    given = {setup.group_count, setup.groups[0].units[0].words[0], setup.input_disabled};
    return answer;
  }
  // Keeps both the count the script asked for and the number of points handed over, because the
  // two can differ: a count of 101 arrives with 100 points.
  std::uint32_t SetUnitMotion(const IconMotionRequest& r) override {
    given = {static_cast<std::uint32_t>(r.group),
             static_cast<std::uint32_t>(r.unit),
             r.count,
             static_cast<std::uint32_t>(r.points.size()),
             r.level_a,
             r.level_b,
             r.curve_to_first,
             r.curve_to_last,
             r.duration,
             r.start_at_first};
    // The points are flattened as x, y, z, so three points add nine words after the ten fixed
    // ones.
    for (const IconMotionPoint& point : r.points)
      given.insert(given.end(),
                   {static_cast<std::uint32_t>(point.x), static_cast<std::uint32_t>(point.y),
                    static_cast<std::uint32_t>(point.z)});
    return answer;
  }

  // Static, so that a test can set the answer and read the arguments without a pointer to the set,
  // which the registry owns. All fake sets share the two, so clear `given` before a run whose
  // arguments are compared.
  static inline std::uint32_t answer = 0;
  static inline std::vector<std::uint32_t> given;
};

class IconSetInstructionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The area is allocated when it is still empty and then kept for later tests, which is why its
    // start is cleared each time. The 0x4000 bytes cover all the fixed offsets above.
    if (GetSaveDataArea().empty()) AllocateWorkBuffers();
    std::memset(GetSaveDataArea().data(), 0, 0x4000);
    RegisterDisplayInstructions();
    InstallIndependentProcRegistry();
    DCIPIcon::AttachManager();
    DCIPIcon::AttachBitmapTable();
    SetDebugViews(&views_);
    // Bitmap 1 is the 8 by 8 picture that the unit records refer to; the sets and drawing rows
    // below all start from the 64 by 32 window.
    ASSERT_EQ(display_.graphics.CreateBitmap(1, 8, 8, kPixel24), 1u);
    ASSERT_EQ(display_.manager->CreateWindow(&window_, 64, 32), 0u);
    // The head runs no program itself. It anchors the thread list, and each Run adds its script
    // thread after it.
    head_ = std::make_unique<CThread>(nullptr, 0, 0, 0, false, 0);
  }
  // The processes are deleted while the registry is still installed and the window still exists,
  // since display_ is destroyed after this method. The maker is dropped last so that the next test
  // does not start with this test's animated sets.
  void TearDown() override {
    head_->DeleteFollowingThreads();
    DeleteAllIndependentProcs();
    SetIndependentProcedures(nullptr);
    SetDebugViews(nullptr);
    GetIndependentProcRegistry().SetIconSetMaker(nullptr);
  }

  // Starts a new thread for each call, so the returned stack holds the results of these steps
  // alone, the first step's at index 0. Sets and windows made by one call live on for the next;
  // the threads stay in the list until TearDown.
  testing::DisplayOutcome Run(const std::vector<testing::DisplayStep>& steps) {
    return testing::ContinueDisplayScript(testing::LoadDisplaySteps(head_.get(), steps));
  }
  // Copies without a bounds check, so the caller must keep the offset plus four bytes per word
  // inside the area.
  static void PutWords(std::uint32_t offset, const Words& words) {
    std::memcpy(GetSaveDataArea().data() + offset, words.data(), words.size() * 4);
  }
  static Words WordsAt(std::uint32_t offset, std::size_t count) {
    Words words(count);
    std::memcpy(words.data(), GetSaveDataArea().data() + offset, count * 4);
    return words;
  }
  // A plain set-up record of one group of `units` units (2 columns), unit 1 selected, keyboard
  // mode, in script memory.
  static void PutPlainSetup(std::uint32_t groups, std::uint32_t units) {
    // Eight words, 32 bytes: the group count, the group pointer, the initial group and the mode
    // words. Word 7, auto-select, stays 0.
    PutWords(kSetup, {groups, kGroups, 0, 1, 0, 0, 0, 0});
    // The count in the record may be far above what is written. With 257 groups the records would
    // take 13364 bytes and run over the units and the output area, so four are the limit here. All
    // groups written share the same units.
    for (std::uint32_t g = 0; g < groups && g < 4; ++g) {
      Words group(13, 0);
      // The low half holds the unit count and the high half the columns: 2 units in 2 columns give
      // 0x00020002.
      group[0] = units | (2u << 16);
      group[1] = kUnits;
      group[2] = 1;      // selected
      group[3] = 1;      // focusable
      group[7] = kNone;  // no exclusive set
      group[10] = group[12] = kNone;
      PutWords(kGroups + 52 * g, group);
    }
    // Two unit records are written whatever count the group claims, so a larger count serves for
    // records that are to be refused.
    for (std::uint32_t u = 0; u < 2; ++u) {
      Words unit(15, 0);
      unit[0] = 1;
      unit[1] = 8 * u;
      unit[3] = 1;
      unit[4] = unit[5] = unit[6] = kNone;
      unit[9] = unit[12] = kNone;
      PutWords(kUnits + 60 * u, unit);
    }
  }

  // Declared first and so destroyed last: the display manager outlives the head thread and the
  // debug views.
  testing::ScopedDisplayManager display_{64, 48};
  DisplayDebugViews views_;
  std::uint32_t window_ = 0;
  std::unique_ptr<CThread> head_;
};

TEST_F(IconSetInstructionsTest, RowsCreateSetUpQueryAndDeleteASet) {
  PutPlainSetup(1, 2);
  // Creation runs as a script of its own because the later steps push the id it returns as a
  // constant.
  const auto made = Run({{0x90, 0xB8, {window_}}});
  ASSERT_EQ(made.stack.size(), 1u) << made.fatal;
  const std::uint32_t id = made.stack[0];
  ASSERT_NE(id, 0u);
  const auto outcome = Run({
      {0x90, 0xBA, {id, kSetup}},              // 0
      {0x90, 0xBC, {kOut, id}},                // 1: running, no request
      {0x90, 0xBD, {kOut + 0x40, id}},         // 1: group 0
      {0x90, 0xBE, {kOut + 0x80, id}},         // 1: unit 1
      {0x90, 0xBF, {kOut + 0xC0, id}},         // 1: nothing queued
      {0x90, 0xBA, {id + 100, kSetup}},        // 1: no such set
      {0x90, 0xBA, {id, 0}},                   // 2: no record
      {0x90, 0xBC, {kOut + 0x100, id + 100}},  // 0
      {0x90, 0xBF, {kOut + 0x100, id + 100}},  // 0
      {0x90, 0xB6, {window_, kSetup}},         // 0
      {0x90, 0xB6, {0xB0FFFFFF, kSetup}},      // 1: no window
      {0x90, 0xB9, {id}},                      // 1
      {0x90, 0xB9, {id}},                      // 0
      {0x90, 0xBD, {kOut + 0x100, id}},        // 0
  });
  // The stack lists the results in step order. Deleting the set gives 1 and deleting it again 0,
  // and the queries on an unknown or deleted id give 0 too.
  EXPECT_EQ(outcome.stack, (Words{0, 1, 1, 1, 1, 1, 2, 0, 0, 0, 1, 1, 0, 0})) << outcome.fatal;
  EXPECT_EQ(WordsAt(kOut, 6), (Words{1, kNone, kNone, 0, 0, 0}));
  EXPECT_EQ(WordsAt(kOut + 0x40, 1), (Words{0}));
  // Unit 1 is the one that PutPlainSetup marks as selected in the group record.
  EXPECT_EQ(WordsAt(kOut + 0x80, 1), (Words{1}));
  EXPECT_EQ(WordsAt(kOut + 0xC0, 3), (Words{0, 0, 0}));
}

TEST_F(IconSetInstructionsTest, SetUpRecordErrorsAreCodes) {
  const std::uint32_t id = GetIndependentProcRegistry().CreateIconSet(window_, 0);
  const struct {
    const char* name;
    std::uint32_t groups;
    std::uint32_t units;
    std::uint32_t unit_pointer;
    std::uint32_t code;
  } cases[] = {{"257 groups", 257, 2, kUnits, 2},  {"no group", 0, 2, kUnits, 2},
               {"1025 units", 1, 1025, kUnits, 3}, {"no units", 1, 0, kUnits, 3},
               {"null unit pointer", 1, 2, 0, 3},  {"two units", 1, 2, kUnits, 0}};
  // Both rows that take a plain record, the set-up of a set and the one given a window, must
  // answer with the same code: 2 for a fault in the groups, 3 for a fault in the units.
  for (const auto& c : cases) {
    PutPlainSetup(c.groups, c.units);
    // Overwrites word 1 of the first group, its unit pointer, after the valid record has been
    // written.
    PutWords(kGroups + 4, {c.unit_pointer});
    const auto outcome = Run({{0x90, 0xBA, {id, kSetup}}, {0x90, 0xB6, {window_, kSetup}}});
    EXPECT_EQ(outcome.stack, (Words{c.code, c.code})) << c.name << outcome.fatal;
  }
  // The last case left a valid record, so the null group pointer is the single fault here and
  // gives 2. A null pointer is a code for the script, whereas a record that runs past the memory
  // ends the script.
  PutWords(kSetup + 4, {0});  // a null group pointer
  EXPECT_EQ(Run({{0x90, 0xBA, {id, kSetup}}}).stack, Words{2});
}

TEST_F(IconSetInstructionsTest, RecordsThatOverrunTheirMemoryEndTheScript) {
  const std::uint32_t id = GetIndependentProcRegistry().CreateIconSet(window_, 0);
  const auto end = static_cast<std::uint32_t>(GetSaveDataArea().size());
  PutPlainSetup(1, 2);
  // The pointer is end - 48, which leaves 48 of the 52 bytes a group needs.
  PutWords(kSetup + 4, {end - 52 + 4});  // the group record runs 4 bytes past the area
  const auto outcome = Run({{0x90, 0xBA, {id, kSetup}}});
  EXPECT_NE(outcome.fatal.find("無効なポインタ"), std::string::npos) << outcome.fatal;
  // The set-up record itself, 4 bytes short.
  const auto short_record = Run({{0x90, 0xB6, {window_, end - 28}}});
  EXPECT_NE(short_record.fatal.find("無効なポインタ"), std::string::npos) << short_record.fatal;
  // The refused record must leave the set untouched: it was never set up, so it still has no
  // groups.
  EXPECT_EQ(GetIndependentProcRegistry().FindIconSet(id)->GetGroupCount(), 0u);
}

TEST_F(IconSetInstructionsTest, FatalMessagesOfTheRows) {
  const auto created = Run({{0x90, 0xB8, {0x00ABCDEF}}});
  EXPECT_TRUE(EndsWith(created.fatal, "無効なウィンドウハンドル [ $00ABCDEF ] が指定されました"));
  // Parentheses, not braces: 24 words of the value 6, one for each entry of a key map.
  PutWords(kOut, Words(24, 6));
  for (const std::uint32_t mode : {3u, 8u}) {
    const auto refused = Run({{0x91, 0xBF, {mode, kOut}}});
    EXPECT_TRUE(EndsWith(refused.fatal, "無効なキーアサインメント [ " + std::to_string(mode) +
                                            " ] が指定されました"));
  }
  EXPECT_TRUE(Run({{0x91, 0xBF, {7, kOut}}}).fatal.empty());
  // The last of the 24 entries is checked, which shows that the whole table was copied into map 7.
  EXPECT_EQ(DCIPIcon::GetIconKeyMap(7)[23], 6u);
}

TEST_F(IconSetInstructionsTest, TranslationPutsEachWordAtItsNativeOffset) {
  // Each word holds its own index plus a base, 100 for the set-up, 200 for the group and 300 for
  // the unit, so a wrong value tells which script word landed in the field.
  Words setup = {1, kGroups};
  for (std::uint32_t i = 2; i < 10; ++i) setup.push_back(100 + i);
  PutWords(kSetup, setup);
  Words plain_group = {1 | (7u << 16), kUnits};
  for (std::uint32_t i = 2; i < 13; ++i) plain_group.push_back(200 + i);
  PutWords(kGroups, plain_group);
  Words unit;
  for (std::uint32_t i = 0; i < 49; ++i) unit.push_back(300 + i);
  PutWords(kUnits, unit);
  const std::span<std::uint8_t> area = GetSaveDataArea();

  NativeIconSetup native;
  ASSERT_EQ(TranslateIconSetup(native, area.subspan(kSetup), *head_), 0u);
  EXPECT_EQ(native.setup.group_count, 1u);
  EXPECT_EQ(native.setup.initial_group, 102);
  EXPECT_EQ(native.setup.auto_select, 107u);
  // The plain record ends after eight words. Word 8 in memory holds 108, and the native field must
  // still be 0; the extended translation below reads the same word as 108.
  EXPECT_EQ(native.setup.input_disabled, 0u);
  const IconGroupRecord& group = native.setup.groups[0];
  EXPECT_EQ(group.counts, 1u | (7u << 16));
  EXPECT_EQ(group.selected, 202);
  EXPECT_EQ(group.exclusive_set, 206);
  EXPECT_EQ(group.markers[1].bitmap, 212u);
  // The native record has a field with no word in the plain script record, and the translation
  // must leave it 0.
  EXPECT_EQ(group.unused2, 0u);
  EXPECT_EQ(group.units[0].present, 300u);
  EXPECT_EQ(group.units[0].markers[1].bitmap, 312u);
  EXPECT_EQ(group.units[0].unused1[0], 0u);
  // Word 14, the last of the 15 of a plain unit.
  EXPECT_EQ(group.units[0].key, 314u);

  // An extended group keeps count and columns in separate words, which moves the unit pointer to
  // word 2 and the selected unit to word 3, hence 403 below where the plain group gave 202.
  Words extended_group = {1, 9, kUnits};
  for (std::uint32_t i = 3; i < 16; ++i) extended_group.push_back(400 + i);
  PutWords(kGroups, extended_group);
  NativeIconSetupEx extended;
  ASSERT_EQ(TranslateIconSetupEx(extended, area.subspan(kSetup), *head_), 0u);
  EXPECT_EQ(extended.setup.input_disabled, 108u);
  EXPECT_EQ(extended.setup.unused2, 109u);
  const IconGroupRecordEx& ex = extended.setup.groups[0];
  EXPECT_EQ(ex.columns, 9u);
  EXPECT_EQ(ex.selected, 403);
  EXPECT_EQ(ex.flags, 415u);
  // Word 48 is the last of the 49 in an extended unit, so the whole unit was copied.
  EXPECT_EQ(ex.units[0].words[48], 348u);
}

TEST_F(IconSetInstructionsTest, TheDebugListingOfAnExtendedRecord) {
  PutWords(kSetup, {1, kGroups, 0, 0, 0, 0, 0, 0, 0, 0});
  // Three words are enough, as SetUp cleared the rest of the group record. The 2 is the unit
  // count.
  PutWords(kGroups, {2, 0, kUnits});
  Words units(98, 0);
  // In listing order: validity, visibility, position, origin, bitmap count, change interval, four
  // base bitmaps and the last bitmap. The -3 is stored as an unsigned word and must come out
  // signed.
  const Words first = {1, 0, 10, 20, static_cast<std::uint32_t>(-3), 4, 2, 100, 5, 6, 7, 8, kNone};
  std::copy(first.begin(), first.end(), units.begin());
  // The second unit starts at word 49. It is visible but not valid, the reverse of the first, so
  // the two flags cannot be mixed up unnoticed.
  units[49 + 1] = 1;
  units[49 + 12] = 9;
  PutWords(kUnits, units);
  // The second step has a null record and the third a cleared one with no groups; both must leave
  // -1. They write to another offset so that the first listing stays intact for the comparison.
  const auto outcome = Run({{0xE0, 0x3F, {kText, kSetup}},
                            {0xE0, 0x3F, {kText + 0x800, 0}},
                            {0xE0, 0x3F, {kText + 0x800, kOut}}});
  PutWords(kOut, {257, kGroups});
  const auto many = Run({{0xE0, 0x3F, {kText + 0x800, kOut}}});
  EXPECT_EQ(outcome.stack, (Words{1, kNone, kNone})) << outcome.fatal;
  EXPECT_EQ(many.stack, Words{kNone});
  // The string ends at the first zero byte.
  const std::string text = reinterpret_cast<const char*>(GetSaveDataArea().data() + kText);
  EXPECT_EQ(text,
            "- Group [ 0 ] -\n\n"
            "\tUnit [   0 ] / Validity : TRUE  / Visibility : FALSE / Position(   10,   20 ) / "
            "Origin(   -3,    4 ) / Bitmaps : 2 / ChangeInterval : 100 / BaseBitmaps( 5, 6, 7, "
            "8 ) / BitmapForVPD : -1\n"
            "\tUnit [   1 ] / Validity : FALSE / Visibility : TRUE  / Position(    0,    0 ) / "
            "Origin(    0,    0 ) / Bitmaps : 0 / ChangeInterval : 0 / BaseBitmaps( 0, 0, 0, "
            "0 ) / BitmapForVPD : 9\n"
            "\n");
}

// A process that answers its step with a set value and records the order of the steps.
class StepProcess : public DCIndProc {
 public:
  StepProcess(std::vector<std::uint32_t>& order, std::uint32_t answer)
      : DCIndProc(nullptr), order_(order), answer_(answer) {}
  // The serial recorded here is the id that the registration returned, which lets the test compare
  // the order with its ids. An answer other than 0 ends the registry's pass.
  std::uint32_t Update() override {
    order_.push_back(GetSerial());
    return answer_;
  }

 private:
  bool IsOwnerAboveThreshold() const override { return false; }
  // Refers to the test's own vector, which must exist for as long as the process can be stepped.
  std::vector<std::uint32_t>& order_;
  std::uint32_t answer_;
};

TEST_F(IconSetInstructionsTest, TheRegistryStepsNewestFirstUntilAProcessTakesTheInput) {
  // A registry of the test's own, apart from the installed one, so the counts start at 0.
  IndependentProcRegistry registry;
  std::vector<std::uint32_t> order;
  const std::uint32_t a = registry.RegisterIndependentProc(std::make_unique<StepProcess>(order, 0));
  const std::uint32_t b = registry.RegisterIndependentProc(std::make_unique<StepProcess>(order, 1));
  const std::uint32_t c = registry.RegisterIndependentProc(std::make_unique<StepProcess>(order, 0));
  EXPECT_EQ(registry.GetRegistrationCount(), 3u);
  // The pass goes from c, which answers 0, to b, which answers 1 and ends it. The older a is not
  // reached, and the result 0 tells that the input was taken.
  EXPECT_EQ(registry.StepIndependentProcs(), 0u);
  EXPECT_EQ(order, (Words{c, b}));
  order.clear();
  // An inactive process is passed over, so b can no longer stop the pass: c and a are both stepped
  // and the result is 1.
  ASSERT_TRUE(registry.SetActive(b, 0));
  EXPECT_EQ(registry.StepIndependentProcs(), 1u);
  EXPECT_EQ(order, (Words{c, a}));
  std::uint32_t active = 9;
  EXPECT_TRUE(registry.GetActive(b, active));
  EXPECT_EQ(active, 0u);
  // The active value is kept as given, 5 here, not reduced to 0 or 1.
  EXPECT_TRUE(registry.SetActive(b, 5));
  EXPECT_TRUE(registry.GetActive(b, active));
  EXPECT_EQ(active, 5u);
  EXPECT_NE(registry.FindIndependentProc(a), nullptr);
  EXPECT_EQ(registry.FindIconSet(a), nullptr) << "not an icon set";
  EXPECT_EQ(registry.UnregisterIndependentProc(b), 1u);
  EXPECT_EQ(registry.UnregisterIndependentProc(b), 0u);
  EXPECT_FALSE(registry.SetActive(b, 1));
  // The count is of registrations, not of living processes: it stays 3 after b has gone and
  // returns to 0 when all are deleted.
  EXPECT_EQ(registry.GetRegistrationCount(), 3u);
  registry.DeleteAllIndependentProcs();
  EXPECT_EQ(registry.GetRegistrationCount(), 0u);
  EXPECT_EQ(registry.FindIndependentProc(a), nullptr);
  EXPECT_EQ(registry.CreateIconSet(window_, 1), 0u) << "no maker for kind 1";
  EXPECT_EQ(registry.CreateIconSet(window_, 3), 0u);
}

TEST_F(IconSetInstructionsTest, MessagesWaitWhilePausedAndRunInOrderAfterwards) {
  PutPlainSetup(1, 2);
  // The set-up step names id 0, which is no set, and leaves a code above the new id. Index 0 is
  // still the id, and the real set-up follows on the next line.
  const std::uint32_t id = Run({{0x90, 0xB8, {window_}}, {0x90, 0xBA, {0, kSetup}}}).stack[0];
  ASSERT_EQ(Run({{0x90, 0xBA, {id, kSetup}}}).stack, Words{0});
  IndependentProcedures& procedures = IndependentProcs();
  const Words pause = {0, 0};
  const Words select0 = {kIconSelectMessage, 0, 0};
  const Words request = {kIconRequestMessage, 0x00000001, 0};
  procedures.QueueMessage(id, pause);
  // This step handles the pause message. The two messages queued after it must still be waiting
  // after the next step.
  procedures.StepIndependentProcs();
  procedures.QueueMessage(id, select0);
  procedures.QueueMessage(id, request);
  procedures.StepIndependentProcs();
  DCIPIcon* set = GetIndependentProcRegistry().FindIconSet(id);
  Words selection(1);
  set->GetGroupSelections(selection);
  // Unit 1 is still selected and the set still runs, so neither the selection nor the request was
  // handled.
  EXPECT_EQ(selection, Words{1});
  EXPECT_EQ(set->IsRunning(), 1u);
  // Mode 1: the messages are handled at the early step, the set stepped at the late one.
  procedures.SetActive(id, 1);
  procedures.UpdateIndependentProcMessages();
  set->GetGroupSelections(selection);
  // The waiting messages now take effect in the order they were queued: unit 0 is selected, then
  // the request stops the set, which shows as 0 in state word 0.
  EXPECT_EQ(selection, Words{0});
  EXPECT_EQ(set->GetState()[0], 0u);
  EXPECT_EQ(set->GetState()[2], 1u);
}

TEST_F(IconSetInstructionsTest, SetsHoldTheirWindowUntilTheyGo) {
  const std::uint32_t first = GetIndependentProcRegistry().CreateIconSet(window_, 0);
  EXPECT_EQ(HasCooperatingProcedure(window_), 1u);
  EXPECT_EQ(HasCooperatingProcedure(0xB0FFFFFF), 0u);
  // The row that succeeds on this window further down must end the script while a set is attached
  // to it.
  const auto refused = Run({{0x90, 0x81, {window_}}});
  EXPECT_TRUE(
      EndsWith(refused.fatal, "指定されたウィンドウには協調しているプロシージャが存在します"));
  const std::uint32_t second = GetIndependentProcRegistry().CreateIconSet(window_, 0);
  EXPECT_EQ(GetIndependentProcRegistry().UnregisterIndependentProc(first), 1u);
  // The window's hold is not counted per set: removing the first set clears it although the second
  // was made on the same window.
  EXPECT_EQ(HasCooperatingProcedure(window_), 0u);
  EXPECT_TRUE(Run({{0x90, 0x81, {window_}}}).fatal.empty());
  // The second set stays registered, and stepping the registry must still work after that row has
  // run on its window.
  EXPECT_EQ(GetIndependentProcRegistry().StepIndependentProcs(), 1u);
  EXPECT_NE(GetIndependentProcRegistry().FindIconSet(second), nullptr);
  // Live sets at a restart or shutdown go before the scene.
  GetIndependentProcRegistry().CreateIconSet(
      display_.manager->CreateWindow(&window_, 32, 32) == 0 ? window_ : 0, 0);
  // The sets must go before the manager is reset, because they refer to its windows.
  DeleteAllIndependentProcs();
  display_.manager->Reset();
}

TEST_F(IconSetInstructionsTest, AnimatedSetRowsReachTheirKindAndMapItsCodes) {
  // The maker supplies kinds 1 and 2. The third step below creates a plain set, which is why it
  // can serve as the wrong kind in the cases.
  GetIndependentProcRegistry().SetIconSetMaker(
      [](CDspObjWindow& window, std::uint32_t handle, std::uint32_t kind) {
        return std::make_unique<FakeAnimatedSet>(window, handle, kind);
      });
  const auto made =
      Run({{0x91, 0xB8, {window_}}, {0x91, 0xBC, {window_}}, {0x90, 0xB8, {window_}}});
  ASSERT_EQ(made.stack.size(), 3u) << made.fatal;
  const std::uint32_t kind1 = made.stack[0], kind2 = made.stack[1], plain = made.stack[2];
  EXPECT_EQ(GetIndependentProcRegistry().FindIconSet(kind1)->GetKind(), 1u);
  EXPECT_EQ(GetIndependentProcRegistry().FindIconSet(kind2)->GetKind(), 2u);
  // One extended group of one unit, and a path of three points.
  PutWords(kSetup, {1, kGroups, 0, 0, 0, 0, 0, 0, 9, 0});
  PutWords(kGroups, {1, 0, kUnits});
  PutWords(kUnits, {77});
  // Each point takes four words, of which x, y and z are handed on and compared.
  PutWords(kOut, {10, 20, 30, 0, 11, 21, 31, 0, 12, 22, 32, 0});
  const auto motion = [&](std::uint32_t id, std::uint32_t count) {
    return testing::DisplayStep{0x91, 0xBD, {id, 0, 1, count, kOut, 5, 6, 7, 8, 500, 1}};
  };
  // `answer` is what the fake set returns and `result` what the row leaves for the script. An
  // empty `given` means the row answered by itself: 1 for no such set, 2 for no record, 4 for a
  // set of the wrong kind. The codes map per row: 0x80000003 is 5 for a motion, but is not listed
  // for visibility and gives 0.
  const struct {
    const char* name;
    testing::DisplayStep step;
    std::uint32_t answer;
    std::uint32_t result;
    Words given;
  } cases[] = {
      {"set-up", {0x91, 0xBA, {kind1, kSetup}}, 0, 0, {1, 77, 9}},
      {"set-up of kind 2", {0x91, 0xBA, {kind2, kSetup}}, 0x80000002, 3, {1, 77, 9}},
      {"set-up without a record", {0x91, 0xBA, {kind1, 0}}, 0, 2, {}},
      {"set-up of a plain set", {0x91, 0xBA, {plain, kSetup}}, 0, 4, {}},
      {"set-up of no set", {0x91, 0xBA, {kind1 + 100, kSetup}}, 0, 1, {}},
      {"plain set-up of an animated set", {0x90, 0xBA, {kind1, kSetup}}, 0, 4, {}},
      {"visible", {0x91, 0xBB, {kind2, 0, 3, 1}}, 0, 0, {0, 3, 1}},
      {"visible, bad group", {0x91, 0xBB, {kind1, 4, 0, 0}}, 0x80000001, 2, {4, 0, 0}},
      {"visible, bad unit", {0x91, 0xBB, {kind1, 0, 9, 0}}, 0x80000002, 3, {0, 9, 0}},
      {"visible, unlisted code", {0x91, 0xBB, {kind1, 0, 0, 0}}, 0x80000003, 0, {0, 0, 0}},
      {"visible on a plain set", {0x91, 0xBB, {plain, 0, 0, 1}}, 0, 4, {}},
      {"visible on no set", {0x91, 0xBB, {0, 0, 0, 1}}, 0, 1, {}},
      {"motion",
       motion(kind2, 3),
       0,
       0,
       {0, 1, 3, 3, 5, 6, 7, 8, 500, 1, 10, 20, 30, 11, 21, 31, 12, 22, 32}},
      {"motion of one point",
       motion(kind2, 1),
       0x80000003,
       5,
       {0, 1, 1, 1, 5, 6, 7, 8, 500, 1, 10, 20, 30}},
      {"motion, code 4", motion(kind2, 0), 0x80000004, 6, {0, 1, 0, 0, 5, 6, 7, 8, 500, 1}},
      {"motion, code 5",
       motion(kind2, 2),
       0x80000005,
       7,
       {0, 1, 2, 2, 5, 6, 7, 8, 500, 1, 10, 20, 30, 11, 21, 31}},
      {"motion, short duration", motion(kind2, 0), 0x80000006, 8, {0, 1, 0, 0, 5, 6, 7, 8, 500, 1}},
      {"motion on kind 1", motion(kind1, 3), 0, 4, {}},
      {"motion on a plain set", motion(plain, 3), 0, 4, {}},
      {"motion on no set", motion(0, 3), 0, 1, {}},
  };
  for (const auto& c : cases) {
    FakeAnimatedSet::answer = c.answer;
    // Without this a row that never reaches the set would be compared with the previous case's
    // arguments.
    FakeAnimatedSet::given.clear();
    const auto outcome = Run({c.step});
    EXPECT_EQ(outcome.stack, Words{c.result}) << c.name << outcome.fatal;
    EXPECT_EQ(FakeAnimatedSet::given, c.given) << c.name;
  }
}

TEST_F(IconSetInstructionsTest, AnimatedSetRowsEndTheScriptOnBadMemoryAndHandles) {
  // Without the animated sets' maker the window is refused as a bad one.
  GetIndependentProcRegistry().SetIconSetMaker(nullptr);
  char message[128];
  // The report shows the handle as eight hexadecimal digits, so the expected text is built from
  // the real window handle.
  std::snprintf(message, sizeof message, "無効なウィンドウハンドル [ $%08X ] が指定されました",
                window_);
  const auto unmade = Run({{0x91, 0xB8, {window_}}});
  EXPECT_TRUE(EndsWith(unmade.fatal, message)) << unmade.fatal;
  GetIndependentProcRegistry().SetIconSetMaker(
      [](CDspObjWindow& window, std::uint32_t handle, std::uint32_t kind) {
        return std::make_unique<FakeAnimatedSet>(window, handle, kind);
      });
  const auto created = Run({{0x91, 0xBC, {0x00ABCDEF}}});
  EXPECT_TRUE(EndsWith(created.fatal, "無効なウィンドウハンドル [ $00ABCDEF ] が指定されました"));
  const std::uint32_t id = GetIndependentProcRegistry().CreateIconSet(window_, 2);
  const std::uint32_t end = static_cast<std::uint32_t>(GetSaveDataArea().size());
  // 101 points behind the pointer's last 100 records: only those are read.
  FakeAnimatedSet::given.clear();
  // A point is 16 bytes, so 100 of them fill the last 1600 bytes exactly. Reading a 101st would
  // leave the memory and end the script; the result 0 shows that it is not read.
  EXPECT_EQ(Run({{0x91, 0xBD, {id, 0, 0, 101, end - 1600, 0, 0, 0, 0, 2, 0}}}).stack, Words{0});
  EXPECT_EQ(FakeAnimatedSet::given[2], 101u);
  EXPECT_EQ(FakeAnimatedSet::given[3], 100u);
  // The room left is too small in two cases: 32 bytes hold two of the three points, and 36 bytes
  // are 4 short of the 40 of an extended set-up record. Points at the null pointer end the script
  // too, unlike a null set-up record, which gives a code.
  const struct {
    const char* name;
    testing::DisplayStep step;
  } cases[] = {
      {"points past the memory", {0x91, 0xBD, {id, 0, 0, 3, end - 32, 0, 0, 0, 0, 2, 0}}},
      {"points at the null pointer", {0x91, 0xBD, {id, 0, 0, 2, 0, 0, 0, 0, 0, 2, 0}}},
      {"short extended record", {0x91, 0xBA, {id, end - 36}}},
  };
  for (const auto& c : cases) {
    const auto outcome = Run({c.step});
    EXPECT_NE(outcome.fatal.find("無効なポインタ"), std::string::npos) << c.name << outcome.fatal;
  }
}

// The motions' paths in a list of the test's own: the script's spline ids of later tests start
// where they expect.
class OwnSplines final : public IconMotionSplines {
 public:
  // Ids count up from 0 and are not reused after a Delete. The duration starts at 0, so Evaluate
  // fails for a new path until SetPoints has succeeded.
  std::uint32_t Create() override {
    splines_[next_] = {std::make_unique<CSpline>(), 0};
    return next_++;
  }
  std::uint32_t SetPoints(std::uint32_t id, std::span<const SplinePoint> points, std::uint32_t,
                          std::uint32_t duration) override {
    // Checked before anything is added, so a refused call leaves the path as it was. The id must
    // come from Create, since at() throws for an unknown one.
    if (duration < 2) return 3;
    // Points are appended: a second call for the same id would extend the path, not replace it.
    for (const SplinePoint& p : points) splines_.at(id).first->AddPoint(p.x, p.y, p.z);
    splines_.at(id).first->SetDuration(duration);
    splines_.at(id).second = duration;
    return 0;
  }
  void Delete(std::uint32_t id) override { splines_.erase(id); }
  bool Evaluate(std::uint32_t id, std::uint32_t t, SplinePoint* out) override {
    const auto it = splines_.find(id);
    // Valid times run from 0 to the duration less one: with a duration of 100, 99 is evaluated and
    // 100 gives false. The id is checked first because the iterator may be the end.
    return it != splines_.end() && t < it->second.second && it->second.first->Evaluate(t, out);
  }

 private:
  std::map<std::uint32_t, std::pair<std::unique_ptr<CSpline>, std::uint32_t>> splines_;
  std::uint32_t next_ = 0;
};

TEST_F(IconSetInstructionsTest, RealAnimatedSetsThroughTheRows) {
  // Static because the sets keep using it until TearDown deletes them, after a local of this test
  // would be gone. It also lets the maker's lambda use it without a capture.
  static OwnSplines splines;
  // The return type is written out because the two branches return pointers to different classes.
  GetIndependentProcRegistry().SetIconSetMaker([](CDspObjWindow& window, std::uint32_t handle,
                                                  std::uint32_t kind) -> std::unique_ptr<DCIPIcon> {
    if (kind == 1) return std::make_unique<DCIPIconEx>(window, handle);
    return std::make_unique<DCIPIconEEx>(window, handle, splines);
  });
  const auto made =
      Run({{0x91, 0xB8, {window_}}, {0x91, 0xBC, {window_}}, {0x90, 0xB8, {window_}}});
  ASSERT_EQ(made.stack.size(), 3u) << made.fatal;
  const std::uint32_t kind1 = made.stack[0], kind2 = made.stack[1], plain = made.stack[2];
  // One extended group of two units of bitmap 1, the second at (8, 0); a path of two points.
  PutWords(kSetup, {1, kGroups, 0, 0, 0, 0, 0, 0, 0, 0});
  Words group(16, 0);
  group[0] = 2;
  group[2] = kUnits;
  group[3] = kNone;  // no selection
  group[5] = 1;      // focusable
  group[8] = kNone;  // no exclusive set
  group[11] = group[14] = kNone;
  PutWords(kGroups, group);
  for (std::uint32_t u = 0; u < 2; ++u) {
    Words unit(49, 0);
    unit[0] = unit[1] = 1;
    unit[2] = 8 * u;
    unit[8] = 1;
    unit[9] = unit[10] = unit[11] = unit[12] = kNone;
    unit[44] = unit[47] = kNone;
    // An extended unit is 49 words, so the second starts 196 bytes after the first.
    PutWords(kUnits + 196 * u, unit);
  }
  // Two points of four words each: (0, 0, 0) and (20, 10, 0).
  PutWords(kOut, {0, 0, 0, 0, 20, 10, 0, 0});
  const auto motion = [&](std::uint32_t id, std::uint32_t g, std::uint32_t u, std::uint32_t count,
                          std::uint32_t duration) {
    return testing::DisplayStep{0x91, 0xBD, {id, g, u, count, kOut, 0, 256, 0, 0, duration, 1}};
  };
  // The order matters: the two set-ups come first, because the visibility and motion cases need
  // the group and its units in place.
  const struct {
    const char* name;
    testing::DisplayStep step;
    std::uint32_t result;
  } cases[] = {
      {"set-up kind 1", {0x91, 0xBA, {kind1, kSetup}}, 0},
      {"set-up kind 2", {0x91, 0xBA, {kind2, kSetup}}, 0},
      {"extended set-up of a plain set", {0x91, 0xBA, {plain, kSetup}}, 4},
      {"plain set-up of an extended set", {0x90, 0xBA, {kind2, kSetup}}, 4},
      {"hide", {0x91, 0xBB, {kind1, 0, 1, 0}}, 0},
      {"visible, bad group", {0x91, 0xBB, {kind1, 1, 0, 1}}, 2},
      {"visible, bad unit", {0x91, 0xBB, {kind2, 0, 2, 1}}, 3},
      {"visible on a plain set", {0x91, 0xBB, {plain, 0, 0, 1}}, 4},
      {"motion", motion(kind2, 0, 1, 2, 100), 0},
      {"motion, bad group", motion(kind2, 1, 0, 2, 100), 2},
      {"motion, bad unit", motion(kind2, 0, 2, 2, 100), 3},
      {"motion of one point", motion(kind2, 0, 0, 1, 100), 5},
      {"motion, duration 1", motion(kind2, 0, 0, 2, 1), 8},
      {"motion on kind 1", motion(kind1, 0, 0, 2, 100), 4},
      {"motion on a plain set", motion(plain, 0, 0, 2, 100), 4},
      {"drawn groups", {0x90, 0xB7, {window_, kSetup}}, 0},
      {"drawn groups on no window", {0x90, 0xB7, {0xB0FFFFFF, kSetup}}, 1},
      {"drawn groups without a record", {0x90, 0xB7, {window_, 0}}, 2},
  };
  for (const auto& c : cases) {
    const auto outcome = Run({c.step});
    EXPECT_EQ(outcome.stack, Words{c.result}) << c.name << outcome.fatal;
  }
  // The motion put unit 1 of kind 2 on its first point; message 0x30000000 starts it.
  auto* set = GetIndependentProcRegistry().FindIconSet(kind2);
  // The message names group 0 and unit 1, the unit whose motion was accepted. Both motions tried
  // on unit 0 were refused, for one point and for a duration of 1, so the same message for it
  // answers 0.
  EXPECT_EQ(set->HandleMessage(Words{0x30000000, 0, 1, 0, 0}), 1u);
  EXPECT_EQ(set->HandleMessage(Words{0x30000000, 0, 0, 0, 0}), 0u);  // no motion
  // Replaces the unit count alone; the rest of the group record is still valid, so the code 3
  // comes from the 1025 units.
  PutWords(kGroups, {1025});
  EXPECT_EQ(Run({{0x90, 0xB7, {window_, kSetup}}}).stack, Words{3});
}

}  // namespace
}  // namespace kve
