/*
 * Drives virtual controllers and checks what the input layer reports for them, so no hardware is
 * needed. A test attaches a device, opens it, sets its controls and then calls Drain(), which runs
 * an update and empties the device's queue of records. The library is started before each test and
 * shut down after it. Records tell of single changes in order, while a snapshot gives the state
 * that they add up to.
 */
#include "platform/input/game_controllers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace kve::platform {
namespace {

class GameControllersTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(InitGameControllers()); }
  void TearDown() override { QuitGameControllers(); }

  // The update comes first because it carries changes made on the virtual device into the queue.
  // The loop ends on an empty queue and on a detached device alike, so it can also be called after
  // a detach.
  std::vector<ControllerRecord> Drain(std::uint32_t id) {
    UpdateControllers();
    std::vector<ControllerRecord> records;
    ControllerRecord record;
    while (ReadControllerRecord(id, record) == ControllerRead::kRecord) records.push_back(record);
    return records;
  }

  // Throws away whatever opening the device put in the queue, so later records come from the
  // test's own changes. The checks are EXPECT because ASSERT needs a function that returns
  // nothing.
  std::uint32_t AttachOpen(const VirtualControllerLayout& layout, ControllerCounts& counts) {
    const std::uint32_t id = AttachVirtualController(layout);
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(OpenController(id, counts));
    Drain(id);
    return id;
  }

  // Relies on button controls being numbered in a row, so button 3 is kButton0 + 3; hats work in
  // the same way.
  static std::uint32_t Button(int i) {
    return static_cast<std::uint32_t>(ControllerControl::kButton0) + i;
  }
  static std::uint32_t Hat(int i) {
    return static_cast<std::uint32_t>(ControllerControl::kHat0) + i;
  }
  static std::uint32_t Axis(ControllerControl c) { return static_cast<std::uint32_t>(c); }
};

TEST_F(GameControllersTest, ListsDevicesWithTheirTypeAndLayout) {
  const std::uint32_t pad = AttachVirtualController({});
  const std::uint32_t wheel = AttachVirtualController({ControllerType::kWheel, false, 3, 0, 8});
  const std::vector<ControllerDevice> devices = ListControllers();
  auto find = [&devices](std::uint32_t id) {
    return std::find_if(devices.begin(), devices.end(),
                        [id](const ControllerDevice& d) { return d.id == id; });
  };
  // Both devices must be in the list before the iterators are followed below.
  ASSERT_NE(find(pad), devices.end());
  ASSERT_NE(find(wheel), devices.end());
  EXPECT_TRUE(find(pad)->mapped);
  EXPECT_EQ(find(pad)->type, ControllerType::kGameController);
  EXPECT_FALSE(find(wheel)->mapped);
  EXPECT_EQ(find(wheel)->type, ControllerType::kWheel);

  ControllerCounts counts;
  ASSERT_TRUE(OpenController(pad, counts));
  EXPECT_EQ(counts.axes, 4);
  EXPECT_EQ(counts.hats, 1);
  EXPECT_EQ(counts.buttons, 13);
  ASSERT_TRUE(OpenController(wheel, counts));
  EXPECT_EQ(counts.axes, 3);
  EXPECT_EQ(counts.buttons, 8);
}

TEST_F(GameControllersTest, MappedPadGivesTheFixedLayout) {
  ControllerCounts counts;
  const std::uint32_t id = AttachOpen({}, counts);
  struct Case {
    const char* what;
    // A plain function pointer suffices as the lambdas capture nothing; the device comes in as an
    // argument.
    void (*drive)(std::uint32_t);
    std::vector<ControllerRecord> expected;
  };
  // The cases share one pad and run in order, so each starts from the state left by the one
  // before, and the snapshot at the end depends on all of them. Stick values shrink from 16 bits
  // to a range of 1024 either way: 16384 gives 512.
  const Case cases[] = {
      {"Y is button 3",
       [](std::uint32_t d) { SetVirtualControllerButton(d, kPadY, true); },
       {{Button(3), 1}}},
      {"Y released",
       [](std::uint32_t d) { SetVirtualControllerButton(d, kPadY, false); },
       {{Button(3), 0}}},
      {"start is button 7",
       [](std::uint32_t d) { SetVirtualControllerButton(d, kPadStart, true); },
       {{Button(7), 1}}},
      {"guide is button 12",
       [](std::uint32_t d) { SetVirtualControllerButton(d, kPadGuide, true); },
       {{Button(12), 1}}},
      {"left stick fully left",
       [](std::uint32_t d) { SetVirtualControllerAxis(d, kPadLeftX, -32768); },
       {{Axis(ControllerControl::kX), -1024}}},
      {"right stick half down",
       [](std::uint32_t d) { SetVirtualControllerAxis(d, kPadRightY, 16384); },
       {{Axis(ControllerControl::kRz), 512}}},
      {"d-pad down and right is hat 0 at 13500",
       [](std::uint32_t d) {
         // Two buttons set before one update still give two records. Hats count hundredths of a
         // degree clockwise from up, so down is 18000 and down with right 13500.
         SetVirtualControllerButton(d, kPadDown, true);
         SetVirtualControllerButton(d, kPadRight, true);
       },
       {{Hat(0), 18000}, {Hat(0), 13500}}},
      {"right trigger past half way is button 11",
       [](std::uint32_t d) { SetVirtualControllerAxis(d, kPadRightTrigger, 32767); },
       {{Button(11), 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.drive(id);
    const std::vector<ControllerRecord> records = Drain(id);
    ASSERT_EQ(records.size(), c.expected.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(records[i].control, c.expected[i].control);
      EXPECT_EQ(records[i].value, c.expected[i].value);
    }
  }
  ControllerSnapshot snapshot;
  ASSERT_TRUE(GetControllerSnapshot(id, snapshot));
  EXPECT_EQ(snapshot.x, -1024);
  EXPECT_EQ(snapshot.rz, 512);
  EXPECT_EQ(snapshot.hats[0], 13500u);
  // Bit 3 is clear because Y was released again.
  EXPECT_EQ(snapshot.buttons, (1u << 7) | (1u << 11) | (1u << 12));
}

TEST_F(GameControllersTest, OtherDevicesGiveTheirOwnAxesHatsAndButtons) {
  ControllerCounts counts;
  const std::uint32_t id = AttachOpen({ControllerType::kUnknown, false, 5, 2, 40}, counts);
  SetVirtualControllerAxis(id, 1, 32767);
  SetVirtualControllerAxis(id, 4, 32767);  // past the fourth axis: not read
  SetVirtualControllerHat(id, 1, 0x1 | 0x2);
  SetVirtualControllerButton(id, 31, true);
  SetVirtualControllerButton(id, 32, true);  // past button 31: not read
  std::vector<ControllerRecord> records = Drain(id);
  // Sorted by control so that the checks do not depend on the order in which axes, hats and
  // buttons are queued.
  std::sort(
      records.begin(), records.end(),
      [](const ControllerRecord& a, const ControllerRecord& b) { return a.control < b.control; });
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].control, Axis(ControllerControl::kY));
  EXPECT_EQ(records[0].value, 1024);
  EXPECT_EQ(records[1].control, Hat(1));
  // Up and right together point at 45 degrees.
  EXPECT_EQ(records[1].value, 4500);
  EXPECT_EQ(records[2].control, Button(31));
  EXPECT_EQ(records[2].value, 1);
  SetVirtualControllerHat(id, 1, 0);
  ASSERT_EQ(Drain(id).at(0).value, static_cast<std::int32_t>(kHatCentred));
}

TEST_F(GameControllersTest, FullQueueDropsTheOldestAndDetachedDeviceFailsItsRead) {
  ControllerCounts counts;
  const std::uint32_t id = AttachOpen({ControllerType::kUnknown, false, 2, 0, 1}, counts);
  // Ten more changes than the queue holds. The value alternates and each change gets its own
  // update, so every round is a real change with its own record.
  for (std::uint32_t i = 0; i < kControllerQueueSize + 10; ++i) {
    SetVirtualControllerAxis(id, 0, static_cast<std::int16_t>(i % 2 == 0 ? 100 : -100));
    UpdateControllers();
  }
  const std::vector<ControllerRecord> records = Drain(id);
  EXPECT_EQ(records.size(), kControllerQueueSize);
  ControllerRecord record;
  EXPECT_EQ(ReadControllerRecord(id, record), ControllerRead::kEmpty);
  ASSERT_TRUE(DetachVirtualController(id));
  Drain(id);  // the controls coming back to rest
  EXPECT_FALSE(IsControllerAttached(id));
  // Detachment is reported once the queued records have been read, which is why the queue is
  // drained first.
  EXPECT_EQ(ReadControllerRecord(id, record), ControllerRead::kDetached);
  ControllerSnapshot snapshot;
  EXPECT_FALSE(GetControllerSnapshot(id, snapshot));
  const std::uint32_t again = AttachVirtualController({});
  // A new device gets a higher identifier, so an old one held by a caller cannot come to mean
  // another device.
  EXPECT_GT(again, id);
}

}  // namespace
}  // namespace kve::platform
