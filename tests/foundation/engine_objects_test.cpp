// The holder of the engine-wide objects: build order, tear-down order, typed access and the
// places the foundation fills.
#include "foundation/engine/engine_objects.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/archives/archive_registry.h"
#include "foundation/loader/preloaded_data.h"
#include "foundation/threads/dc_lock.h"
#include "foundation/threads/exclusion_control.h"
#include "foundation/threads/exclusion_ctrl_light.h"

namespace kve {
namespace {

std::vector<int> g_events;  // +place when built, -place - 1 when destroyed

// The place is a template argument so that each place has a type of its own, which Get can tell
// apart.
template <int Place>
struct Probe {
  Probe() { g_events.push_back(Place); }
  // Uses -Place - 1 because with -Place alone, place 0 would log 0 both when built and when
  // destroyed.
  ~Probe() { g_events.push_back(-Place - 1); }
};

// The comma fold runs from left to right. With three places it would register 2, 1, 0, giving
// place p a Probe<p>.
template <int... Places>
void RegisterProbesBackwards(EngineObjects& objects, std::integer_sequence<int, Places...>) {
  // Registered last place first, so only the holder can be putting them in order.
  (..., objects.Register<Probe<static_cast<int>(kEngineObjectCount) - 1 - Places>>(
            static_cast<EngineObject>(kEngineObjectCount - 1 - Places)));
}

TEST(EngineObjectsTest, BuildsInPlaceOrderAndDestroysInReverse) {
  // The tests share this log, so one that reads it empties it first.
  g_events.clear();
  {
    EngineObjects objects;
    RegisterProbesBackwards(
        objects, std::make_integer_sequence<int, static_cast<int>(kEngineObjectCount)>());
    // Registering constructs nothing; the probes appear only with Build.
    EXPECT_TRUE(g_events.empty());
    ASSERT_TRUE(objects.Build());
    std::vector<int> expected;
    for (int i = 0; i < static_cast<int>(kEngineObjectCount); ++i) expected.push_back(i);
    EXPECT_EQ(g_events, expected);
    // Emptied inside the block, so that the log afterwards holds just what the destructor did.
    g_events.clear();
  }  // the holder's destructor tears down what is still built
  std::vector<int> expected;
  // Three places would give -3, -2, -1.
  for (int i = static_cast<int>(kEngineObjectCount) - 1; i >= 0; --i) expected.push_back(-i - 1);
  EXPECT_EQ(g_events, expected);
}

TEST(EngineObjectsTest, GetChecksPlaceStateAndType) {
  g_events.clear();
  EngineObjects objects;
  EXPECT_TRUE(objects.Register<Probe<5>>(EngineObject::kDeviceLock));
  EXPECT_FALSE(objects.Register<Probe<5>>(EngineObject::kDeviceLock));   // one registration a place
  EXPECT_EQ(objects.Get<Probe<5>>(EngineObject::kDeviceLock), nullptr);  // not built yet
  // Places left empty do not stop Build, but a second Build is refused while the objects stand.
  ASSERT_TRUE(objects.Build());
  EXPECT_FALSE(objects.Build());
  EXPECT_TRUE(objects.IsBuilt());
  EXPECT_NE(objects.Get<Probe<5>>(EngineObject::kDeviceLock), nullptr);
  EXPECT_EQ(objects.Get<Probe<6>>(EngineObject::kDeviceLock), nullptr);  // another type
  EXPECT_EQ(objects.Get<Probe<5>>(EngineObject::kFontTable), nullptr);   // empty place
  EXPECT_FALSE(objects.Register<Probe<9>>(EngineObject::kFontTable));    // too late
  objects.Destroy();
  EXPECT_FALSE(objects.IsBuilt());
  EXPECT_EQ(objects.Get<Probe<5>>(EngineObject::kDeviceLock), nullptr);
  // One construction and one destruction: neither the refused registrations nor the second Build
  // made a Probe.
  EXPECT_EQ(g_events, (std::vector<int>{5, -6}));
}

TEST(EngineObjectsTest, FoundationFillsItsPlaces) {
  EngineObjects objects;
  RegisterFoundationEngineObjects(objects);
  ASSERT_TRUE(objects.Build());
  EXPECT_NE(objects.Get<DCLock>(EngineObject::kDeviceLock), nullptr);
  auto* engine_locks = objects.Get<DCExclusionControl>(EngineObject::kEngineLocks);
  auto* script_locks = objects.Get<DCExclusionControl>(EngineObject::kScriptLocks);
  ASSERT_NE(engine_locks, nullptr);
  ASSERT_NE(script_locks, nullptr);
  // Both places hold the same type, so only the place tells them apart, and they have to be
  // separate objects.
  EXPECT_NE(engine_locks, script_locks);
  EXPECT_NE(objects.Get<CExclusionCtrlLight>(EngineObject::kAudioLock), nullptr);
  EXPECT_NE(objects.Get<ArchiveRegistry>(EngineObject::kArchiveRegistry), nullptr);
  EXPECT_NE(objects.Get<DCPrlddDtMngr>(EngineObject::kPreloadedDataManager), nullptr);
  // The place is filled, but with another type, so the answer is null and not a pointer cast to
  // the wrong class.
  EXPECT_EQ(objects.Get<DCLock>(EngineObject::kArchiveRegistry), nullptr);
  EXPECT_EQ(&EngineObjects::Instance(), &EngineObjects::Instance());
}

}  // namespace
}  // namespace kve
