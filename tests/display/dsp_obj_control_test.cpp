// Timed control and shaking of display objects under a clock the tests move: positions, levels
// and parameters along the way (along a test spline for the spline control), the end state, end
// requests, step limits, refusals, and the values the controls push for the waiting thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "display/control/dsp_obj_control.h"
#include "display/control/dsp_obj_curved_move.h"
#include "display/control/dsp_obj_shake.h"
#include "display/control/dsp_obj_spline_move.h"
#include "display/control/screen_shake.h"
#include "interpreter/run/procedure_services.h"
#include "interpreter/run/script_exit.h"
#include "interpreter/vm/vm_thread.h"
#include "shell/frame_presentation.h"
#include "tests/display/scene_test_support.h"

namespace kve {
namespace {

// A control whose clock is the test's.
template <typename Control>
class Clocked : public Control {
 public:
  // The clock is a pointer and not a value, so a test moves a running control's time by assigning
  // to its own variable. That variable has to outlive the control.
  Clocked(CThread* owner, std::uint32_t handle, const std::uint32_t* now)
      : Control(owner, handle), now_(now) {}
  std::uint32_t GetTime() override { return *now_; }

 private:
  const std::uint32_t* now_;
};

// Tests drive one map object, object_, with controls from Make, and move now_ by hand before
// calling Step, which returns 0 while the control runs and 1 when it has ended. A finished control
// leaves its values on the stack of thread_.
class ControlTest : public testing::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    testing::InstallTestClass(manager(), PoolKind::kMap, kObjectMap);
    handle_ = manager().CreateMap();
    ASSERT_NE(handle_, 0u);
    object_ = manager().FindObject(handle_);
    head_ = new CThread(nullptr, 0, 0, 0, false, 0);
    thread_ = CreateScriptThread(head_, 64, 0x1000, 0x1000);
    SetWaitsPermitted(1);
    SetRedrawOnChange(1, 0);
    GetProcedureServices().request_redraw = [this] { ++redraws_; };
  }
  void TearDown() override {
    GetProcedureServices().request_redraw = nullptr;
    SetRedrawOnChange(0, 0);
    if (head_ == nullptr) return;
    // thread_ was created behind head_, so it goes with the following threads and is not deleted
    // by itself; head_ has to go last.
    head_->DeleteFollowingThreads();
    delete head_;
    SceneTest::TearDown();
  }

  template <typename Control>
  std::unique_ptr<Clocked<Control>> Make() {
    return std::make_unique<Clocked<Control>>(thread_, handle_, &now_);
  }
  // The two values a finished control pushed: the update rate and the result.
  std::vector<std::uint32_t> Pushed() {
    // The stack gives the values back in reverse, the result first, and the return statement
    // restores the pushed order. Some tests call this only to take the values off the stack.
    const std::uint32_t result = thread_->Pop();
    return {thread_->Pop(), result};
  }
  ScreenPoint Position() const { return object_->GetPosition(); }

  std::uint32_t handle_ = 0;
  CDspObj* object_ = nullptr;
  CThread* head_ = nullptr;
  CThread* thread_ = nullptr;
  std::uint32_t now_ = 0;
  int redraws_ = 0;
};

TEST_F(ControlTest, MoveFollowsTheTimeAndEndsAtTheTarget) {
  object_->MoveTo(10, 10);
  object_->SetEffectLevel(0);
  auto control = Make<CProcCtrlDspObj>();
  control->SetupMove(50, 30, 0, 200, 100, 60, 0);
  now_ = 50;
  EXPECT_EQ(control->Step(), 0);
  EXPECT_EQ(Position().x, 30);
  EXPECT_EQ(Position().y, 20);
  EXPECT_EQ(object_->GetEffectLevel(), 100u);
  now_ = 150;
  // The step comes 50 ms late and neither overshoots the target nor lowers the reported rate: 2 *
  // 1000 / 100 = 20, where the 150 ms gone by would give 13.
  EXPECT_EQ(control->Step(), 1);
  EXPECT_EQ(Position().x, 50);
  EXPECT_EQ(Position().y, 30);
  EXPECT_EQ(object_->GetEffectLevel(), 200u);
  EXPECT_EQ(Pushed(), (std::vector<std::uint32_t>{20, 0}));  // 2 updates in 100 ms
  EXPECT_EQ(redraws_, 2);
}

TEST_F(ControlTest, AMoveAcrossTheWholeCoordinateRangeGoesStraight) {
  object_->MoveTo(INT32_MIN, INT32_MAX);
  auto control = Make<CProcCtrlDspObj>();
  // Each distance is 2^32 - 1, more than 32 signed bits hold; a wrapped difference would be 1 or
  // -1 and leave the object almost at its start.
  control->SetupMove(INT32_MAX, INT32_MIN, 0, 0, 100, 60, 0);
  now_ = 50;
  EXPECT_EQ(control->Step(), 0);
  EXPECT_EQ(Position().x, -1);  // halfway, rounded down
  // The exact middle is -0.5. For y, which falls, rounding the moved distance towards zero would
  // end at 0 instead of -1.
  EXPECT_EQ(Position().y, -1);
  now_ = 100;
  EXPECT_EQ(control->Step(), 1);
  EXPECT_EQ(Position().x, INT32_MAX);
  EXPECT_EQ(Position().y, INT32_MIN);
}

TEST_F(ControlTest, TransitionParameterIsLinearIn16Dot16) {
  object_->SetTransformParam(0, 10);
  auto control = Make<CProcCtrlDspObj>();
  control->SetupTransition(0, 0, 0, 0, 0, 20, 1000, 60, 0);
  now_ = 250;
  EXPECT_EQ(control->Step(), 0);
  EXPECT_EQ(object_->GetTransformParamRaw(1), (10u << 16) + (10u << 16) / 4);
  // Long controls keep their products in range: 10 s is no problem.
  auto slow = Make<CProcCtrlDspObj>();
  slow->SetupTransition(0, 0, 0, 0, 0, 1000, 10000, 60, 0);
  // The second control starts at time 250 from the 12.5 the first one left. Halfway to 1000 is
  // 506.25, read as 506. The product of the 16.16 distance and 5000 ms does not fit in 32 bits.
  now_ += 5000;
  EXPECT_EQ(slow->Step(), 0);
  EXPECT_EQ(object_->GetTransformParam(), 12u + (1000u - 12u) / 2);
}

TEST_F(ControlTest, LengthZeroEndsAtTheFirstUpdate) {
  auto control = Make<CProcCtrlDspObj>();
  control->SetupMove(5, 6, 0, 7, 0, 60, 0);
  now_ = 1;
  EXPECT_EQ(control->Step(), 1);
  EXPECT_EQ(Position().x, 5);
  EXPECT_EQ(object_->GetEffectLevel(), 7u);
  // One update with a length of 0 reports 1000 a second, the rate of one update in 1 ms, so the
  // zero length must not reach the division.
  EXPECT_EQ(Pushed(), (std::vector<std::uint32_t>{1000, 0}));
}

TEST_F(ControlTest, UnchangedValuesAskForNoRedrawButStillEnd) {
  object_->MoveTo(3, 4);
  object_->SetEffectLevel(9);
  auto control = Make<CProcCtrlDspObj>();
  control->SetupFade(9, 40, 60, 0);
  for (now_ = 1; control->Step() == 0; ++now_) {
  }
  EXPECT_EQ(now_, 40u);
  // The first update applies the (same) values once; nothing after that changes.
  EXPECT_EQ(redraws_, 1);
  Pushed();
}

TEST_F(ControlTest, EndRequestsAndInput) {
  struct Case {
    std::uint32_t end_by_input;
    std::uint32_t argument;
    bool ends;
  };
  // A request with argument 0 is ignored while ending by input is off; argument 1 ends the control
  // even then.
  for (const Case c : {Case{0, 0, false}, Case{0, 1, true}, Case{1, 0, true}}) {
    SCOPED_TRACE(c.end_by_input * 2 + c.argument);
    object_->MoveTo(0, 0);
    auto control = Make<CProcCtrlDspObj>();
    control->SetupMove(100, 0, 0, 0, 1000, 60, 0);
    control->SetEndByInput(c.end_by_input, 3);
    control->PostMessage(kProcedureEndRequest, c.argument, 0);
    now_ += 1;
    EXPECT_EQ(control->Step(), c.ends ? 1 : 0);
    if (c.ends) {
      // After 1 ms of 1000 the object jumps to the target. The result is 1 here, against 0 for a
      // control that ran its time. The control that goes on has not finished, so its case must not
      // pop.
      EXPECT_EQ(Position().x, 100);
      EXPECT_EQ(Pushed()[1], 1u);
    }
  }
}

TEST_F(ControlTest, CancelledWaitEndsWhereTheObjectStands) {
  auto control = Make<CProcCtrlDspObj>();
  control->SetupMove(100, 0, 0, 0, 1000, 60, 0);
  now_ = 500;
  EXPECT_EQ(control->Step(), 0);
  const std::int32_t x = Position().x;
  control->PostMessage(kProcedureCancel, 0, 0);
  now_ = 600;
  EXPECT_EQ(control->Step(), 1);
  EXPECT_EQ(Position().x, x);
  // The result is 0xFFFFFFFF and the object stays at the x of the last step, unlike an end
  // request, which sends it to the target. The rate counts the one update before the cancel.
  EXPECT_EQ(Pushed(), (std::vector<std::uint32_t>{1, 0xFFFFFFFF}));
}

// Rate 10 with a step limit of 1: each update advances 100 ms at most, however late it comes.
TEST_F(ControlTest, StepLimitShowsEveryStep) {
  auto control = Make<CProcCtrlDspObj>();
  control->SetupMove(400, 0, 0, 0, 400, 10, 1);
  std::vector<std::int32_t> seen;
  // The clock jumps a whole second each time, well past the 400 ms length. Without the limit the
  // first step would already end at 400; with it, 400 / 100 gives four positions.
  now_ = 1000;
  while (control->Step() == 0) {
    seen.push_back(Position().x);
    now_ += 1000;
  }
  seen.push_back(Position().x);
  EXPECT_EQ(seen, (std::vector<std::int32_t>{100, 200, 300, 400}));
  Pushed();
}

TEST_F(ControlTest, DeletedObjectIsFatal) {
  auto control = Make<CProcCtrlDspObj>();
  control->SetupMove(1, 1, 0, 0, 100, 60, 0);
  ASSERT_EQ(manager().DeleteObject(handle_), 0);
  EXPECT_THROW(control->Step(), FatalScriptExit);
}

TEST_F(ControlTest, ShakeRefusals) {
  struct Case {
    std::uint32_t pattern, frequency, repeats, rate, code;
  };
  // Each refused case has one bad value. The rate has two limits: 4 is below the frequency of 5,
  // and 1001 is above the highest rate of 1000. The last case takes the upper ends, pattern 5 and
  // rate 1000.
  for (const Case c : {Case{6, 5, 1, 60, kShakeBadPattern}, Case{0, 0, 1, 60, kShakeBadFrequency},
                       Case{0, 5, 0, 60, kShakeBadRepeats}, Case{0, 5, 1, 0, kShakeBadRate},
                       Case{0, 5, 1, 4, kShakeBadRate}, Case{0, 5, 1, 1001, kShakeBadRate},
                       Case{5, 5, 1, 1000, 0}}) {
    auto shake = Make<CProcShakeDspObj>();
    EXPECT_EQ(shake->Setup(c.pattern, 10, c.frequency, c.repeats, 0, c.rate), c.code);
  }
}

// Rate 40 (25 ms frames) and frequency 10: four frames a period.
TEST_F(ControlTest, ShakeWaveTables) {
  // The entries are 16.16 factors of the amplitude: 0x10000 is the full swing and 0x8000 half.
  // Patterns 0 to 3 swing to one side, 4 and 5 to both sides at half size. Each table ends with 0,
  // so a period closes at rest.
  const std::vector<std::vector<std::int32_t>> expected = {
      {-0x8000, -0x10000, -0x8000, 0}, {0x8000, 0x10000, 0x8000, 0},
      {-0x8000, -0x10000, -0x8000, 0}, {0x8000, 0x10000, 0x8000, 0},
      {0x8000, 0, -0x8000, 0},         {0x8000, 0, -0x8000, 0}};
  for (std::uint32_t pattern = 0; pattern < 6; ++pattern) {
    auto shake = Make<CProcShakeDspObj>();
    ASSERT_EQ(shake->Setup(pattern, 10, 10, 1, 0, 40), 0u);
    EXPECT_EQ(shake->GetWaveTable(), expected[pattern]) << pattern;
  }
}

TEST_F(ControlTest, ShakeSwingsAboutTheRestPositionAndDamps) {
  object_->MoveTo(20, 20);
  auto shake = Make<CProcShakeDspObj>();
  ASSERT_EQ(shake->Setup(4, 10, 10, 2, 0, 40), 0u);
  std::vector<std::int32_t> ys;
  for (now_ = 25; shake->Step() == 0; now_ += 25) {
    ys.push_back(Position().y);
    EXPECT_EQ(Position().x, 20);
  }
  // The frame number picks the entry of {0.5, 0, -0.5, 0}. The first step comes at 25 ms, frame 1,
  // so the opening +5 is not seen: 50 ms gives 20 - 5 = 15, and 100 ms starts the second period
  // with 25. After 8 frames the shake ends.
  EXPECT_EQ(ys, (std::vector<std::int32_t>{20, 15, 20, 25, 20, 15, 20}));
  EXPECT_EQ(Position().y, 20);
  Pushed();

  auto damped = Make<CProcShakeDspObj>();
  ASSERT_EQ(damped->Setup(0, 10, 10, 3, 100, 40), 0u);
  EXPECT_EQ(damped->GetAmplitude(0), 10);
  // Damping is the percentage lost at each repeat: 100 leaves nothing after the first, and 50
  // gives 10, 5 and then 2.5, cut to 2.
  EXPECT_EQ(damped->GetAmplitude(1), 0);
  EXPECT_EQ(damped->GetAmplitude(2), 0);
  auto halved = Make<CProcShakeDspObj>();
  ASSERT_EQ(halved->Setup(0, 10, 10, 3, 50, 40), 0u);
  EXPECT_EQ(halved->GetAmplitude(1), 5);
  EXPECT_EQ(halved->GetAmplitude(2), 2);
}

// 100 ms at 40 frames per second: four frames through (20, 0) to (40, 40), one point a frame.
TEST_F(ControlTest, CurvedMovePassesTheViaPointFrameByFrame) {
  object_->MoveTo(0, 40);
  object_->SetEffectLevel(0);
  auto curved = Make<CProcCtrlDspObjSp>();
  ASSERT_EQ(curved->SetupCurvedMove(20, 0, 40, 40, 0, 100, 100, 40, 0), 0u);
  std::vector<std::int32_t> xs;
  for (now_ = 25; curved->Step() == 0; now_ += 25) xs.push_back(Position().x);
  EXPECT_EQ(xs, (std::vector<std::int32_t>{10, 20, 30}));
  EXPECT_EQ(Position().x, 40);
  EXPECT_EQ(Position().y, 40);
  EXPECT_EQ(object_->GetEffectLevel(), 100u);
  Pushed();

  auto refused = Make<CProcCtrlDspObjSp>();
  EXPECT_EQ(refused->SetupCurvedMove(20, 0, 40, 40, 0, 100, 100, 0, 0), kCurvedMoveNoRate);
  // The first move left the object on (40, 40), which is also this target, so a via x of 50 lies
  // outside the span between start and end.
  EXPECT_EQ(refused->SetupCurvedMove(50, 0, 40, 40, 0, 100, 100, 40, 0), kCurvedMoveBadCurve);
}

// A straight-line path through its points, equal time per segment, recording what it is given.
class TestSpline : public SplinePath {
 public:
  explicit TestSpline(std::vector<SplinePoint>* given, std::uint32_t* duration)
      : given_(given), duration_(duration) {}
  bool AddPoint(std::int32_t x, std::int32_t y, std::int32_t z) override {
    given_->push_back({x, y, z});
    return true;
  }
  void SetDuration(std::uint32_t duration) override { *duration_ = duration; }
  // A t at or past the duration gives the last point, which also keeps p[i + 1] in range and a
  // duration of 0 away from the division. Below the duration, at least two points are needed.
  bool Evaluate(std::uint32_t t, SplinePoint* out) override {
    const std::vector<SplinePoint>& p = *given_;
    if (t >= *duration_) {
      *out = p.back();
      return true;
    }
    // The quotient is the segment and the remainder the way along it, in parts of the duration.
    // With 3 points and a duration of 0x10000, t = 0xC000 gives 0x18000: segment 1, remainder
    // 0x8000, so halfway.
    const std::uint64_t scaled = std::uint64_t{t} * (p.size() - 1);
    const std::size_t i = scaled / *duration_;
    const std::int64_t f = scaled % *duration_;
    auto along = [&](std::int32_t a, std::int32_t b) {
      return static_cast<std::int32_t>(a + (std::int64_t{b} - a) * f / *duration_);
    };
    *out = {along(p[i].x, p[i + 1].x), along(p[i].y, p[i + 1].y), along(p[i].z, p[i + 1].z)};
    return true;
  }

 private:
  std::vector<SplinePoint>* given_;
  std::uint32_t* duration_;
};

class SplineControlTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    // Splines from this maker share one record, and nothing clears it, so a test that sets up
    // several paths collects the points of all of them.
    SetSplinePathMaker([this] { return std::make_unique<TestSpline>(&given_, &duration_); });
  }
  void TearDown() override {
    SetSplinePathMaker(nullptr);
    ControlTest::TearDown();
  }
  LogicalPoint Logical() const { return object_->GetLogicalPosition(); }

  std::vector<SplinePoint> given_;
  std::uint32_t duration_ = 0;
};

TEST_F(SplineControlTest, PathRunsFromTheObjectThroughEveryPointToTheLast) {
  object_->SetLogicalPosition(0, 0, 0);
  const LogicalPoint points[] = {{100 << 16, 0, 0, 7}, {100 << 16, 100 << 16, 1 << 16, 7}};
  auto control = Make<CProcCtrlDspObjBC>();
  ASSERT_EQ(control->SetupPath(2, points, 0, 0, 0, -1, 100, 60, 0), 0u);
  EXPECT_EQ(given_, (std::vector<SplinePoint>{
                        {0, 0, 0}, {100 << 16, 0, 0}, {100 << 16, 100 << 16, 1 << 16}}));
  // The spline's own time runs to 0x10000, not to 100 ms. So 25 ms is t = 0x4000, halfway along
  // the first of two segments, and 75 ms is halfway along the second. The 7 in the points is not
  // passed on.
  EXPECT_EQ(duration_, 0x10000u);
  now_ = 25;
  EXPECT_EQ(control->Step(), 0);
  EXPECT_EQ(Logical().x, 50 << 16);
  EXPECT_EQ(Logical().y, 0);
  now_ = 75;
  EXPECT_EQ(control->Step(), 0);
  EXPECT_EQ(Logical().x, 100 << 16);
  EXPECT_EQ(Logical().y, 50 << 16);
  EXPECT_EQ(Logical().z, 1 << 15);
  now_ = 200;
  EXPECT_EQ(control->Step(), 1);
  EXPECT_EQ(Logical().y, 100 << 16);
  EXPECT_EQ(Logical().z, 1 << 16);
  EXPECT_EQ(Pushed(), (std::vector<std::uint32_t>{30, 0}));
  EXPECT_EQ(redraws_, 3);
}

// The high half of the mode is the level's share of the length in 1/65536; the low half its
// curve. A share of 1 gives a scale of 2^32, which must not wrap to 0.
TEST_F(SplineControlTest, LevelFinishesWithinItsShareOfTheLength) {
  struct Case {
    std::uint32_t mode;
    std::vector<std::uint32_t> levels;  // at 25, 50, 75 ms of 100
  };
  // A share of 0x8000 / 0x10000 finishes the level at 50 ms, so 25 ms gives 100 of 200. Curve 4
  // has reached 50 at that time, a quarter, which is the half squared. The smallest share, 1 /
  // 65536, is complete at the first step.
  for (const Case& c : {Case{0, {50, 100, 150}}, Case{0x80000000, {100, 200, 200}},
                        Case{0x40000000, {200, 200, 200}}, Case{0x10000, {200, 200, 200}},
                        Case{0x80000004, {50, 200, 200}}}) {
    SCOPED_TRACE(c.mode);
    object_->SetEffectLevel(0);
    const LogicalPoint target{0, 0, 0, 0};
    auto control = Make<CProcCtrlDspObjBC>();
    ASSERT_EQ(control->SetupPath(1, &target, 0, 200, c.mode, -1, 100, 60, 0), 0u);
    std::vector<std::uint32_t> levels;
    for (int i = 0; i < 3; ++i) {
      now_ += 25;
      // The step still returns 0 when the level is complete, since the length of the path decides
      // the end.
      EXPECT_EQ(control->Step(), 0);
      levels.push_back(object_->GetEffectLevel());
    }
    EXPECT_EQ(levels, c.levels);
    now_ += 25;
    EXPECT_EQ(control->Step(), 1);
    EXPECT_EQ(object_->GetEffectLevel(), 200u);
    Pushed();
  }
}

TEST_F(SplineControlTest, RefusesAnEmptyPathAndEndsOnTheLastPointWithoutASpline) {
  const LogicalPoint target{5 << 16, 6 << 16, 7 << 16, 0};
  auto refused = Make<CProcCtrlDspObjBC>();
  EXPECT_EQ(refused->SetupPath(0, &target, 0, 0, 0, -1, 100, 60, 0), kSplineMoveNoPoints);
  EXPECT_EQ(refused->SetupPath(-1, &target, 0, 0, 0, -1, 100, 60, 0), kSplineMoveNoPoints);
  EXPECT_TRUE(given_.empty());

  SetSplinePathMaker(nullptr);
  object_->SetLogicalPosition(1, 2, 3);
  auto control = Make<CProcCtrlDspObjBC>();
  ASSERT_EQ(control->SetupPath(1, &target, 0, 0, 0, -1, 100, 60, 0), 0u);
  now_ = 50;
  EXPECT_EQ(control->Step(), 0);
  // With no spline the object stands still until the time is up, and the last step puts it on the
  // final point.
  EXPECT_EQ(Logical().x, 1);
  now_ = 100;
  EXPECT_EQ(control->Step(), 1);
  EXPECT_EQ(Logical().x, 5 << 16);
  EXPECT_EQ(Logical().z, 7 << 16);
  Pushed();
}

// In sort mode 1 depth orders the scene: an object moved in front of another is drawn after it.
TEST_F(SplineControlTest, DepthChangeResortsTheObject) {
  const std::uint32_t other = manager().CreateMap();
  CDspObj* other_object = manager().FindObject(other);
  object_->SetSortMode(1);
  other_object->SetSortMode(1);
  object_->SetLogicalPosition(0, 0, 0);
  other_object->SetLogicalPosition(0, 0, 0);
  auto drawn_after = [&] {
    std::vector<CDspObj*> list;
    manager().GetObjectManager().ListObjects(list);
    return std::find(list.begin(), list.end(), object_) >
           std::find(list.begin(), list.end(), other_object);
  };
  ASSERT_FALSE(drawn_after());
  const LogicalPoint nearer{0, 0, -(64 << 16), 0};
  auto control = Make<CProcCtrlDspObjBC>();
  ASSERT_EQ(control->SetupPath(1, &nearer, 0, 0, 0, -1, 10, 60, 0), 0u);
  // The test itself asks for no re-sort, so the new order has to come from the control's step. The
  // target z is -64 in 16.16, and the smaller z is drawn later.
  now_ = 10;
  EXPECT_EQ(control->Step(), 1);
  EXPECT_TRUE(drawn_after());
  Pushed();
}

// Records the offsets of the frames it presents instead of presenting them.
class RecordedScreenShake : public CProcShakeScreen {
 public:
  RecordedScreenShake(CThread* owner, const std::uint32_t* now)
      : CProcShakeScreen(owner), now_(now) {}
  std::uint32_t GetTime() override { return *now_; }
  std::vector<std::pair<int, int>> frames;

 protected:
  void Present(int dx, int dy) override { frames.emplace_back(dx, dy); }

 private:
  const std::uint32_t* now_;
};

TEST_F(ControlTest, ScreenShakePresentsOffsetFramesAndGivesPresentationBack) {
  SetScreenUpdate(1);
  SetMainLoopPresent(1);
  // Rate 40 and frequency 10: four frames a shake; amplitude 8 peaks at 4 pixels.
  struct Case {
    std::uint32_t pattern;
    std::vector<std::pair<int, int>> frames;
  };
  // Amplitude 8 swings 4 to each side, and damping 50 makes the second shake 2. Two shakes of four
  // frames and a closing frame at rest make nine.
  const std::vector<Case> cases = {
      {0, {{4, 0}, {0, 0}, {-4, 0}, {0, 0}, {2, 0}, {0, 0}, {-2, 0}, {0, 0}, {0, 0}}},
      {1, {{0, 4}, {0, 0}, {0, -4}, {0, 0}, {0, 2}, {0, 0}, {0, -2}, {0, 0}, {0, 0}}},
      {2, {{4, 4}, {0, 0}, {-4, -4}, {0, 0}, {2, 2}, {0, 0}, {-2, -2}, {0, 0}, {0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    {
      RecordedScreenShake shake(thread_, &now_);
      // Building the shake already switches presentation off, before Setup. The inner block
      // destroys it, so that the check after the block sees the state it gives back.
      EXPECT_FALSE(IsScreenPresentationOn());
      ASSERT_EQ(shake.Setup(c.pattern, 8, 10, 2, 50, 40, 0), 0u);
      while (shake.Step() == 0) now_ += 25;
      EXPECT_EQ(shake.frames, c.frames);
    }
    EXPECT_TRUE(IsScreenPresentationOn());
  }
  // Random targets stay within the amplitude's reach, one quadrant after another.
  RecordedScreenShake random(thread_, &now_);
  ASSERT_EQ(random.Setup(3, 8, 10, 4, 0, 40, 0), 0u);
  while (random.Step() == 0) now_ += 25;
  // Four shakes of four frames and the closing one make 17. Frames 4, 8 and 12 are therefore the
  // first of the second, third and fourth shakes.
  ASSERT_EQ(random.frames.size(), 17u);
  for (const auto& [dx, dy] : random.frames) {
    EXPECT_LE(std::abs(dx), 4);
    EXPECT_LE(std::abs(dy), 4);
  }
  // Each shake starts at the target of the one before: (+, -), then (+, +), then (-, +).
  EXPECT_GE(random.frames[4].first, 0);
  EXPECT_LE(random.frames[4].second, 0);
  EXPECT_GE(random.frames[8].first, 0);
  EXPECT_GE(random.frames[8].second, 0);
  EXPECT_LE(random.frames[12].first, 0);
  EXPECT_GE(random.frames[12].second, 0);

  RecordedScreenShake refused(thread_, &now_);
  EXPECT_EQ(refused.Setup(4, 8, 10, 2, 0, 40, 0), kShakeBadPattern);
  EXPECT_EQ(refused.Setup(0, 8, 0, 2, 0, 40, 0), kShakeBadFrequency);
  EXPECT_EQ(refused.Setup(0, 8, 10, 0, 0, 40, 0), kShakeBadRepeats);
  EXPECT_EQ(refused.Setup(0, 8, 50, 2, 0, 40, 0), kShakeBadRate);
  // Above 1000 frames a second a frame would last 0 ms: the shake never showed one while the
  // main loop's presentation stayed off.
  EXPECT_EQ(refused.Setup(0, 8, 10, 2, 0, 1001, 0), kShakeBadRate);
  EXPECT_EQ(refused.Setup(0, 8, 10, 2, 0, 0x7FFFFFFF, 0), kShakeBadRate);
  ASSERT_EQ(refused.Setup(0, 8, 10, 1, 0, 1000, 0), 0u);
  // The cap ends the loop if the shake never does, so a failure shows as a wrong frame count and
  // not as a hang.
  std::uint32_t steps = 0;
  while (refused.Step() == 0 && steps < 1000) now_ += 1, ++steps;
  // A hundred frames of 1 ms, each one shown, and the rest position at the end.
  EXPECT_EQ(refused.frames.size(), 101u);
  EXPECT_EQ(refused.frames.back(), std::make_pair(0, 0));
}

}  // namespace
}  // namespace kve
