// The display-object manager's particle-screen rows over a test screen behind the operations
// interface: what each row calls, the codes it answers, its answer for a handle of another pool,
// and the redraws its rule asks for.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/manager/dsp_obj_mngr.h"
#include "display/manager/particle_screen_operations.h"
#include "tests/display/scene_test_support.h"

namespace kve {
namespace {

// Puts a fake particle screen behind the display-object manager and checks what the manager's
// calls pass on to it. The fake writes the name of each operation into a log shared by all screens
// of a test and answers whatever code the test has put in it. The fixture registers it as the
// class for particle screens, so it has to be in place before the first screen is created. The
// tests then call the manager by handle and compare return value, log and number of invalidations.
class TestParticleScreen : public testing::RecordingObject, public ParticleScreenOperations {
 public:
  TestParticleScreen(std::uint32_t serial, std::vector<std::string>* log)
      : RecordingObject(kObjectParticleScreen, serial), log_(log) {
    SetSize(10, 10);
  }
  void Place(std::int32_t, std::int32_t, std::uint32_t, std::uint32_t, std::uint32_t) override {
    Log("Place");
  }
  std::uint32_t SetLayers(std::uint32_t, const std::uint32_t*, const std::uint32_t*) override {
    return Log("SetLayers");
  }
  void RenderParticles() override { Log("RenderParticles"); }
  void SetRedrawLimit(std::uint32_t) override { Log("SetRedrawLimit"); }
  std::uint32_t SetView(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                        std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {
    return Log("SetView");
  }
  std::uint32_t SetInterval(std::uint32_t) override { return Log("SetInterval"); }
  // The one operation that logs its argument, so the test can see that the 250 given to the
  // manager arrives unchanged.
  void PreRun(std::int32_t steps) override { Log("PreRun " + std::to_string(steps)); }
  void DeleteAllParticles() override { Log("DeleteAllParticles"); }
  void SetWind(std::span<const std::int32_t, 11>) override { Log("SetWind"); }
  std::uint32_t SetSnowLimit(std::uint32_t, std::int32_t, std::uint32_t) override {
    return Log("SetSnowLimit");
  }
  std::uint32_t SetFireflyLimit(std::uint32_t, std::int32_t, std::uint32_t) override {
    return Log("SetFireflyLimit");
  }
  std::uint32_t SetFireflyEnvironment(std::uint32_t, std::span<const std::int32_t, 14>) override {
    return Log("SetFireflyEnvironment");
  }
  std::uint32_t ApplySecondImage(std::uint32_t, std::uint32_t) override {
    return Log("ApplySecondImage");
  }
  void UpdateNow() override { Log("UpdateNow"); }

  // Stays in force until a test changes it. Operations without a return value log as usual and
  // drop it.
  std::uint32_t code = 0;  // what the next operation answers

 private:
  std::uint32_t Log(const std::string& call) {
    log_->push_back(call);
    return code;
  }
  std::vector<std::string>* log_;
};

class ParticleScreenRowsTest : public testing::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    DisplayObjectClass screens;
    // The manager receives ownership through the unique_ptr, while the log stays with the fixture.
    screens.make = [this](std::uint32_t serial, const ObjectSetup&) -> std::unique_ptr<CDspObj> {
      return std::make_unique<TestParticleScreen>(serial, &log_);
    };
    manager().SetObjectClass(PoolKind::kPrtclScrn, std::move(screens));
  }
  // Returns a borrowed pointer that is good until the screen is deleted. Handles are kept in order
  // of creation, so handles_[1] belongs to the second screen made. The cast gives null if the
  // manager built some other class.
  TestParticleScreen* Make() {
    std::uint32_t h = 0;
    EXPECT_EQ(manager().CreatePrtclScrn(&h, 10, 10), 0u);
    handles_.push_back(h);
    return dynamic_cast<TestParticleScreen*>(manager().FindPrtclScrn(h));
  }

  std::vector<std::string> log_;
  std::vector<std::uint32_t> handles_;
};

// Two kinds of row appear in the table. Those that pass on a code answer 0 for success, the code
// without its top bit for a refusal (0x80000007 becomes 7) and -1 for a bad handle; the others
// answer 1 for success and 0 for a bad handle.
TEST_F(ParticleScreenRowsTest, EveryRowCallsItsOperationAndMapsItsCodes) {
  TestParticleScreen* screen = Make();
  const std::uint32_t h = handles_[0];
  // A live handle, but of a sprite, so a row must check the pool and not merely that the object
  // exists.
  const std::uint32_t sprite = manager().CreateSprite();
  const std::array<std::int32_t, 9> view{};
  const std::array<std::int32_t, 11> wind{};
  const std::array<std::int32_t, 14> environment{};
  const std::uint32_t depths[2] = {0, 5};
  using Row = std::function<std::int64_t(std::uint32_t)>;
  struct Case {
    std::string name;
    Row row;
    // What the screen is told to answer, in its own form with the top bit set for a refusal.
    std::uint32_t class_code;
    std::int64_t result;
    std::int64_t invalid;  // for another pool's handle
    std::string call;
    // Counts invalidations of a visible screen: two for a move, one for new layers, and none when
    // the layers are refused.
    int redraws;  // while shown
  };
  DCDspObjMngr& m = manager();
  const Case cases[] = {
      {"place", [&](std::uint32_t x) { return m.PlacePrtclScrn(x, 3, 4, 0, 0, 0); }, 0, 1, 0,
       "Place", 2},
      {"layers", [&](std::uint32_t x) { return m.SetPrtclScrnLayers(x, 2, depths, depths); }, 0, 0,
       -1, "SetLayers", 1},
      {"layers refused",
       [&](std::uint32_t x) { return m.SetPrtclScrnLayers(x, 17, depths, depths); }, 0x80000007, 7,
       -1, "SetLayers", 0},
      {"invalidate", [&](std::uint32_t x) { return m.InvalidatePrtclScrn(x); }, 0, 1, 0,
       "RenderParticles", 0},
      {"redraw limit", [&](std::uint32_t x) { return m.SetPrtclScrnRedrawLimit(x, 9); }, 0, 1, 0,
       "SetRedrawLimit", 0},
      {"view refused", [&](std::uint32_t x) { return m.SetPrtclScrnView(x, view); }, 0x80000003, 3,
       -1, "SetView", 0},
      {"interval refused", [&](std::uint32_t x) { return m.SetPrtclScrnInterval(x, 101); },
       0x80000004, 4, -1, "SetInterval", 0},
      {"advance", [&](std::uint32_t x) { return m.AdvancePrtclScrn(x, 250); }, 0, 1, 0,
       "PreRun 250", 0},
      {"clear", [&](std::uint32_t x) { return m.ClearPrtclScrnParticles(x); }, 0, 1, 0,
       "DeleteAllParticles", 0},
      {"wind", [&](std::uint32_t x) { return m.SetPrtclScrnWind(x, wind); }, 0, 1, 0, "SetWind", 0},
      {"snow limit refused", [&](std::uint32_t x) { return m.SetPrtclScrnSnowLimit(x, 64, 1, 10); },
       0x8000000A, 10, -1, "SetSnowLimit", 0},
      {"firefly limit refused",
       [&](std::uint32_t x) { return m.SetPrtclScrnFireflyLimit(x, 1, 40000, 10); }, 0x80000006, 6,
       -1, "SetFireflyLimit", 0},
      {"firefly environment",
       [&](std::uint32_t x) { return m.SetPrtclScrnFireflyEnvironment(x, 1, environment); }, 0, 0,
       -1, "SetFireflyEnvironment", 0},
      {"hidden", [&](std::uint32_t x) { return m.SetPrtclScrnDisplayState(x, 0); }, 0, 1, 0, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    // Bad handles come first, while the log is empty, so that any operation reached through them
    // would show.
    EXPECT_EQ(c.row(sprite), c.invalid);
    EXPECT_EQ(c.row(0xC0000005), c.invalid);  // a free slot
    EXPECT_TRUE(log_.empty());
    // Shown again for every case, since redraws are counted on a visible screen and a row may hide
    // it, as the last one does.
    ASSERT_EQ(m.SetPrtclScrnDisplayState(h, 1), 1u);
    ASSERT_TRUE(screen->IsDrawable());
    // Cleared after the screen is shown, so that only invalidations made by the row itself are
    // counted.
    screen->invalidations = 0;
    screen->code = c.class_code;
    EXPECT_EQ(c.row(h), c.result);
    // An empty name means that the row must reach no particle operation at all; hiding the screen
    // is settled without one.
    EXPECT_EQ(log_, c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call});
    EXPECT_EQ(screen->invalidations, c.redraws);
  }
}

// Screens are asked in order of creation and the first refusal ends the walk, so the length of the
// log tells how far it got.
TEST_F(ParticleScreenRowsTest, SecondImagesReachEveryScreenUntilOneRefuses) {
  EXPECT_EQ(manager().ApplyFireflySecondImageToAll(1, 3), 0);  // no screen at all
  manager().EmitAllPrtclScrns();
  EXPECT_TRUE(log_.empty());

  TestParticleScreen* first = Make();
  TestParticleScreen* second = Make();
  Make();
  EXPECT_EQ(manager().ApplyFireflySecondImageToAll(1, 3), 0);
  EXPECT_EQ(log_.size(), 3u);
  log_.clear();
  // The second of three screens refuses: the answer is 9, from 0x80000009, and the log holds two
  // calls because the third screen is not asked.
  second->code = 0x80000009;
  EXPECT_EQ(manager().ApplyFireflySecondImageToAll(0, 3), 9);
  EXPECT_EQ(log_.size(), 2u);
  log_.clear();
  // Now the first refuses as well. Its 10 is the answer and the 9 still set in the second never
  // comes up.
  first->code = 0x8000000A;
  EXPECT_EQ(manager().ApplyFireflySecondImageToAll(1, 64), 10);
  EXPECT_EQ(log_.size(), 1u);

  log_.clear();
  // Removes the middle screen, after which the pointer second must not be used. The two that
  // remain are both updated, whatever code they hold, as UpdateNow returns nothing that could stop
  // the walk.
  ASSERT_EQ(manager().DeletePrtclScrn(handles_[1]), 1u);
  manager().EmitAllPrtclScrns();
  EXPECT_EQ(log_, (std::vector<std::string>{"UpdateNow", "UpdateNow"}));
}

}  // namespace
}  // namespace kve
