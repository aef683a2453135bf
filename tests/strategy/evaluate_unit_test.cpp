// Evaluating a unit: scenes on tiny maps worked out by hand (the actions listed, the damage and
// kill bonus, who acts before the unit comes up again, enemies that move, effects that change
// the turn order, splash, the follow-up), and the same results on any number of workers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "strategy/evaluator/slg_evaluator.h"
#include "strategy/fields/grid_field_manager.h"
#include "tests/strategy/evaluator_scene.h"
#include "tests/strategy/field_maps.h"

namespace kve {
namespace {

// Words of a unit record.
constexpr std::size_t kHp = 7;
constexpr std::size_t kMaxHp = 8;
constexpr std::size_t kAttackMultiplier = 11;
constexpr std::size_t kDelay = 108;
constexpr std::size_t kClimb = 141;
constexpr std::size_t kMove = 142;
constexpr std::size_t kMoveTimeBase = 143;
constexpr std::size_t kMoveTimePerCost = 144;
constexpr std::size_t kWaitScore = 148;
constexpr std::size_t kRange = 149;
constexpr std::size_t kType = 152;
constexpr std::size_t kPower = 153;
constexpr std::size_t kAttackScore = 159;
constexpr std::size_t kThreatWeights = 162;
constexpr std::size_t kSkill0 = 173;

// A unit on a scene: its cell, facing code, side bits and record words.
struct SceneUnit {
  std::int32_t x;
  std::int32_t y;
  std::uint32_t facing;
  std::int32_t sides;
  std::vector<std::pair<std::size_t, std::int32_t>> words;
};

// A melee unit with 100 hit points that climbs 1, moves 1, acts every 10 and deals its basic
// power as physical damage (multiplier 1, no defence).
UnitRecord BaseRecord() {
  UnitRecord r{};
  r[kHp] = 100;
  r[kMaxHp] = 100;
  r[kAttackMultiplier] = 1;
  r[kDelay] = 10;
  r[kClimb] = 1;
  r[kMove] = 1;
  r[kRange] = 1;
  r[kType] = 0;
  r[3] = -1;
  return r;
}

class Scene {
 public:
  Scene(const char* map, const std::vector<SceneUnit>& units, std::uint32_t workers = 1)
      : evaluator_(workers) {
    manager_ = std::make_unique<DCTELgclGrdFldMngr>(1);
    const testing::TextMap text = testing::ParseMap(map);
    EXPECT_EQ(manager_->SetGrid(text.width, text.height, text.cells), 0u);
    for (const SceneUnit& u : units) {
      std::uint32_t id = 0;
      EXPECT_EQ(manager_->CreateUnit(id), 0u);
      EXPECT_EQ(manager_->SetUnitPosition(id, u.x, u.y), 0u);
      EXPECT_EQ(manager_->SetUnitFacing(id, u.facing), 0u);
      UnitRecord r = BaseRecord();
      r[0] = static_cast<std::int32_t>(id);
      r[1] = u.sides;
      for (const auto& [word, value] : u.words) r[word] = value;
      records_.push_back(r);
    }
    EXPECT_EQ(
        evaluator_.LoadUnits(manager_.get(), static_cast<std::uint32_t>(records_.size()), records_),
        0u);
  }

  std::vector<EvaluationResult> Evaluate(std::uint32_t unit, std::uint32_t maximum = 1000) {
    std::vector<EvaluationResult> results;
    EXPECT_EQ(evaluator_.EvaluateUnit(results, unit, maximum), 0u);
    return results;
  }
  // The candidate of a kind at a cell (the first one).
  const Candidate* Find(std::int32_t x, std::int32_t y, std::int32_t kind,
                        CellPosition target = {-1, -1}) const {
    for (const Candidate& c : evaluator_.candidates()) {
      if (c.x == x && c.y == y && c.kind == kind && c.target == target) return &c;
    }
    return nullptr;
  }
  DCTESLGEvaluator& evaluator() { return evaluator_; }

 private:
  std::unique_ptr<DCTELgclGrdFldMngr> manager_;
  std::vector<UnitRecord> records_;
  DCTESLGEvaluator evaluator_;
};

std::vector<EvaluationResult> Sorted(std::vector<EvaluationResult> results) {
  std::sort(results.begin(), results.end());
  return results;
}

constexpr std::uint32_t kUp = kDirectionUp;
constexpr std::uint32_t kLeft = kDirectionLeft;
constexpr std::uint32_t kRight = kDirectionRight;

TEST(EvaluateUnitTest, ALoneUnitWithNowhereToGoWaitsFacingAnyWay) {
  Scene scene("0", {{0, 0, kUp, 1, {{kWaitScore, 10}}}});
  const std::vector<EvaluationResult> results = scene.Evaluate(0);
  EXPECT_EQ(Sorted(results), (std::vector<EvaluationResult>{{0, 0, 0, -1, -1, -1, 10},
                                                            {0, 0, 1, -1, -1, -1, 10},
                                                            {0, 0, 2, -1, -1, -1, 10},
                                                            {0, 0, 3, -1, -1, -1, 10}}));
  ASSERT_EQ(scene.evaluator().candidates().size(), 1u);
  const Candidate& only = scene.evaluator().candidates()[0];
  EXPECT_EQ(only.arrival_facing, -1);
  EXPECT_EQ(only.move_cost, 0);
  EXPECT_EQ(only.scores[4], kUnscored);
  EXPECT_EQ(only.scores[5], kUnscored);

  EXPECT_TRUE(scene.Evaluate(0, 0).empty());
  EXPECT_EQ(scene.Evaluate(0, 2).size(), 2u);
  std::vector<EvaluationResult> unchanged{{1, 2, 3, 4, 5, 6, 7}};
  EXPECT_EQ(scene.evaluator().EvaluateUnit(unchanged, 1, 10), evaluator_codes::kBadIndex);
}

TEST(EvaluateUnitTest, AMeleeKillIsCappedAtTheHitPointsAndEarnsItsBonusOnce) {
  // The attacker deals 7 x 1.5 (one group) = 10 from the front; the enemy has 4 points left. The
  // enemy would act at 5, before the attacker comes up again at 10, but once dead it does not.
  Scene scene("0 0", {{0,
                       0,
                       kRight,
                       1,
                       {{kPower, 7},
                        {kAttackScore, 100},
                        {kAttackScore + 1, 10},
                        {kAttackScore + 2, 1000},
                        {kWaitScore, 5}}},
                      {1, 0, kLeft, 2, {{kHp, 4}, {kDelay, 5}, {kAttackMultiplier, 0}}}});
  const std::vector<EvaluationResult> results = scene.Evaluate(0);
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(results[0], (EvaluationResult{0, 0, kActionAttack, -1, 1, 0, 10 * 4 + 100 + 1000}));
  // Waiting: the living enemy can reach only from the right, which becomes the preferred facing.
  const Candidate* wait = scene.Find(0, 0, kActionMove);
  ASSERT_NE(wait, nullptr);
  EXPECT_EQ(wait->preferred_facing, 3);
  EXPECT_EQ(Sorted(results), Sorted({{0, 0, kActionAttack, -1, 1, 0, 1140},
                                     {0, 0, 0, -1, -1, -1, 5},
                                     {0, 0, 1, -1, -1, -1, 5},
                                     {0, 0, 2, -1, -1, -1, 5},
                                     {0, 0, 3, -1, -1, -1, 7}}));
}

TEST(EvaluateUnitTest, AnEnemyWithTheSameNextTimeActsFirstOnlyWithALowerIndex) {
  // The enemy hits for 4 x 1.5: 6 from the front, 7 from a side (about 1.29), 12 from behind;
  // each point of damage costs the waiting unit a point of score.
  const SceneUnit enemy{1, 0, kLeft, 2, {{kPower, 4}}};
  const SceneUnit waiting{0, 0, kRight, 1, {{kWaitScore, 5}, {kThreatWeights + 1, -1}}};
  {
    Scene scene("0 0", {enemy, waiting});
    EXPECT_EQ(Sorted(scene.Evaluate(1)), Sorted({{0, 0, 0, -1, -1, -1, 5 - 7},
                                                 {0, 0, 1, -1, -1, -1, 5 - 7},
                                                 {0, 0, 2, -1, -1, -1, 5 - 12},
                                                 {0, 0, 3, -1, -1, -1, 5 - 6 + 2},
                                                 {0, 0, kActionAttack, -1, 1, 0, -6}}));
  }
  {
    Scene scene("0 0", {waiting, enemy});
    EXPECT_EQ(Sorted(scene.Evaluate(0)), Sorted({{0, 0, 0, -1, -1, -1, 5},
                                                 {0, 0, 1, -1, -1, -1, 5},
                                                 {0, 0, 2, -1, -1, -1, 5},
                                                 {0, 0, 3, -1, -1, -1, 5},
                                                 {0, 0, kActionAttack, -1, 1, 0, 0}}));
  }
}

TEST(EvaluateUnitTest, AnEnemyThatMovesComesUpAgainWithItsSecondReach) {
  // The enemy moves 2: it cannot reach (0, 0) at once, so it moves (time 10 + 1 x per-cost +
  // 5) and, when that is before the unit's next turn at 100, hits from the right at half weight:
  // 6, 7 or 12 halved and truncated.
  struct Case {
    std::int32_t per_cost;
    std::array<std::int32_t, 4> scores;
    std::int32_t preferred;
  };
  const Case cases[] = {{20, {-3, -3, -6, -3}, 3}, {200, {0, 0, 0, 0}, -1}};
  for (const Case& c : cases) {
    Scene scene("0 0 0 0 0",
                {{0, 0, kRight, 1, {{kDelay, 100}, {kThreatWeights + 1, -1}, {kMove, 1}}},
                 {4,
                  0,
                  kLeft,
                  2,
                  {{kPower, 4}, {kMove, 2}, {kMoveTimeBase, 5}, {kMoveTimePerCost, c.per_cost}}}});
    scene.Evaluate(0);
    const Candidate* wait = scene.Find(0, 0, kActionMove);
    ASSERT_NE(wait, nullptr);
    for (std::size_t f = 0; f < 4; ++f) EXPECT_EQ(wait->scores[f], c.scores[f]) << c.per_cost;
    EXPECT_EQ(wait->preferred_facing, c.preferred) << c.per_cost;
  }
}

TEST(EvaluateUnitTest, ASlowingEffectPushesTheEnemyBehindTheUnitsNextTurn) {
  // A skill on the enemy in range 1 sets effect e with 3 x 1.5 = 4. Slowing (effect 9) moves the
  // enemy's next action from 10 to 14, after the unit's; another effect leaves it at 10, where
  // its lower index lets it hit first (6 from the front).
  for (const std::int32_t effect : {9, 7}) {
    Scene scene("0 0", {{1, 0, kLeft, 2, {{kPower, 4}}},
                        {0,
                         0,
                         kRight,
                         1,
                         {{kThreatWeights + 1, -1},
                          {kSkill0, 1},
                          {kSkill0 + 1, 4},
                          {kSkill0 + 2, effect},
                          {kSkill0 + 3, 2},
                          {kSkill0 + 4, 3},
                          {kSkill0 + 8, 2},
                          {kSkill0 + 10, 1},
                          {kSkill0 + 19, 50}}}});
    scene.Evaluate(1);
    const Candidate* slow = scene.Find(0, 0, kActionSkill, {1, 0});
    ASSERT_NE(slow, nullptr) << effect;
    EXPECT_EQ(slow->scores[3], effect == 9 ? 50 : 44) << effect;
    // The unit itself is no enemy, so the skill has no other target.
    EXPECT_EQ(scene.Find(0, 0, kActionSkill, {0, 0}), nullptr);
  }
}

TEST(EvaluateUnitTest, AHealFillsUpToTheMaximum) {
  // 10 x 1.5 = 15 of healing, of which the ally at 5 of 8 takes 3.
  Scene scene("0 0", {{1, 0, kLeft, 1, {{kHp, 5}, {kMaxHp, 8}, {kDelay, 1000}}},
                      {0,
                       0,
                       kRight,
                       1,
                       {{kSkill0, 1},
                        {kSkill0 + 1, 1},
                        {kSkill0 + 3, 2},
                        {kSkill0 + 4, 10},
                        {kSkill0 + 10, 1},
                        {kSkill0 + 16, 1},
                        {kSkill0 + 17, 10}}}});
  scene.Evaluate(1);
  const Candidate* heal = scene.Find(0, 0, kActionSkill, {1, 0});
  ASSERT_NE(heal, nullptr);
  EXPECT_EQ(heal->scores[3], 10 * 3 + 1);
  // The healer is an ally of itself.
  const Candidate* self = scene.Find(0, 0, kActionSkill, {0, 0});
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(*std::max_element(self->scores.begin(), self->scores.end()), 1);
}

TEST(EvaluateUnitTest, SplashHitsEveryUnitAroundATargetThatHoldsAnEnemy) {
  // A power-sum skill of 10 (15 with the group factor) at range 2 with splash 1. Centred on the
  // unit's own cell the area holds no enemy and is refused. Centred on (2, 0): the ally at (2, 1)
  // facing down takes 30 from behind (-1 a point), the enemy on the centre dies at 10 (+1 a
  // point, +1000), the enemy at (3, 0) takes 15 from the front.
  Scene scene("0 0 0 0\n0 0 0 0", {{0,
                                    0,
                                    kRight,
                                    1,
                                    {{kDelay, 1000},
                                     {kSkill0, 1},
                                     {kSkill0 + 3, 2},
                                     {kSkill0 + 4, 10},
                                     {kSkill0 + 10, 2},
                                     {kSkill0 + 13, 1},
                                     {kSkill0 + 17, -1},
                                     {kSkill0 + 20, 1},
                                     {kSkill0 + 21, 1000}}},
                                   {2, 1, kDirectionDown, 1, {{kDelay, 1000}}},
                                   {2, 0, kLeft, 2, {{kHp, 10}, {kDelay, 1000}}},
                                   {3, 0, kLeft, 2, {{kDelay, 1000}}}});
  scene.Evaluate(0);
  EXPECT_EQ(scene.Find(0, 0, kActionSkill, {0, 0}), nullptr);
  const Candidate* centre = scene.Find(0, 0, kActionSkill, {2, 0});
  ASSERT_NE(centre, nullptr);
  EXPECT_EQ(centre->scores[3], -30 + 10 + 1000 + 15);
  EXPECT_NE(scene.Find(0, 0, kActionSkill, {1, 0}), nullptr);
}

TEST(EvaluateUnitTest, AMeleeUnitOnItsRouteCountsTwoThirdsOfTheFollowUp) {
  // The target at (4, 0) is reached from (3, 0); waiting on the route at (2, 0), the unit could
  // next hit for 10 x 1.5 = 15 from the front: 67% of 15 is 10. Its own cell is off the route.
  for (const std::int32_t range : {1, 2}) {
    Scene scene(
        "0 0 0 0 0",
        {{0,
          0,
          kRight,
          1,
          {{kDelay, 1000}, {kMove, 2}, {kRange, range}, {kPower, 10}, {kAttackScore + 1, 1}}},
         {4, 0, kLeft, 2, {{kDelay, 1000}}}});
    scene.Evaluate(0);
    ASSERT_EQ(scene.evaluator().unit(0).record[3], 1) << range;
    const Candidate* on_route = scene.Find(range == 1 ? 2 : 1, 0, kActionMove);
    ASSERT_NE(on_route, nullptr) << range;
    EXPECT_EQ(on_route->on_route, 1) << range;
    EXPECT_EQ(on_route->scores[0], range == 1 ? 10 : 0) << range;
    const Candidate* own = scene.Find(0, 0, kActionMove);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->scores[0], 0) << range;
  }
}

// A seeded scene on a 24 x 24 map with hills and walls and a number of units.
std::vector<EvaluationResult> RandomScene(std::uint32_t seed, std::uint32_t workers,
                                          std::uint32_t acting, std::uint32_t units = 12) {
  DCTELgclGrdFldMngr manager(1);
  const std::vector<UnitRecord> records = testing::FillEvaluatorScene(manager, 24, units, seed);
  DCTESLGEvaluator evaluator(workers);
  EXPECT_EQ(evaluator.SetGroupCount(3), 0u);
  EXPECT_EQ(evaluator.LoadUnits(&manager, units, records), 0u);
  std::vector<EvaluationResult> results;
  EXPECT_EQ(evaluator.EvaluateUnit(results, acting, 1000000), 0u);
  return Sorted(results);
}

TEST(EvaluateUnitTest, AnyNumberOfWorkersGivesTheSameResults) {
  for (const std::uint32_t seed : {1u, 2u, 3u}) {
    const std::uint32_t acting = seed * 5 % 12;
    const std::vector<EvaluationResult> one = RandomScene(seed, 1, acting);
    EXPECT_GT(one.size(), 20u) << seed;
    for (const std::uint32_t workers : {2u, 4u, 8u}) {
      EXPECT_EQ(RandomScene(seed, workers, acting), one) << seed << " on " << workers;
    }
  }
  // Fewer units than workers: most workers choose no target and wait for the candidates.
  const std::vector<EvaluationResult> one = RandomScene(4, 1, 1, 3);
  EXPECT_GT(one.size(), 5u);
  EXPECT_EQ(RandomScene(4, 8, 1, 3), one);
}

}  // namespace
}  // namespace kve
