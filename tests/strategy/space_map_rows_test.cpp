// The space and world-map rows of group $D0 run by the interpreter: each row's argument order,
// 16.16 conversions and the number it pushes, what the rows write into the save-data area, and a
// parallel run's workers, which may use spaces but not world maps. Scripts keep their buffers in
// the save-data area, whose script pointers are the offsets.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/engine/engine_objects.h"
#include "foundation/saves/save_data_area.h"
#include "interpreter/vm/vm_thread.h"
#include "strategy/instructions/evaluation_instructions.h"
#include "strategy/services/evaluation_services.h"
#include "strategy/services/space_services.h"
#include "strategy/services/world_map_services.h"
#include "strategy/space/space_manager.h"
#include "tests/instructions/display/display_script.h"
#include "tests/strategy/evaluation_rows.h"

namespace kve {
namespace {

// Byte offsets into the save-data area, used both as script pointers in the rows and as the places
// SaveWords reads back. They have to stay below 0x1000, the part SetUp clears, and leave room for
// what a row writes: the six points of 16 bytes at kPoints run from 0x500 up to 0x560, and kVector
// holds two vectors of three words, which end exactly where kParent begins at 0x428.
constexpr std::uint32_t kId = 0x400;
constexpr std::uint32_t kValue = 0x404;
constexpr std::uint32_t kVector = 0x410;
constexpr std::uint32_t kParent = 0x428;
constexpr std::uint32_t kList = 0x430;
constexpr std::uint32_t kCount = 0x440;
constexpr std::uint32_t kSweepList = 0x450;
constexpr std::uint32_t kSweepCount = 0x460;
constexpr std::uint32_t kPoints = 0x500;
constexpr std::uint32_t kPointCount = 0x4F0;
constexpr std::uint32_t kNearList = 0x600;
constexpr std::uint32_t kNearCount = 0x610;
constexpr std::uint32_t kRecords = 0x620;
constexpr std::uint32_t kRecordCount = 0x640;
constexpr std::uint32_t kRecord = 0x650;
constexpr std::uint32_t kHere = 0x670;
constexpr std::uint32_t kCrowd = 0x690;
constexpr std::uint32_t kPositions = 0x700;
constexpr std::uint32_t kOverrides = 0x740;
constexpr std::uint32_t kRoute = 0x760;
constexpr std::uint32_t kRouteCount = 0x770;
constexpr std::uint32_t kKindRoute = 0x780;
constexpr std::uint32_t kKindRouteCount = 0x790;
constexpr std::uint32_t kMapId = 0x7A0;
// An id that belongs to neither a space nor a world map here; the rows given it push 1.
constexpr std::int64_t kUnknown = 9999;
// 1.0 in 16.16, so 10 * kWhole is a coordinate of 10 and kWhole / 2 is a half.
constexpr std::int64_t kWhole = 0x10000;

using Row = testing::EvaluationRow;
using testing::PutSaveWords;
using testing::SaveWords;

// Gives a test a zeroed script buffer, one space, one world map and the thread its rows run on.
// Rows name the space and the map by the ids the services wrote into space_ and map_, so no test
// relies on a fixed id.
class SpaceMapRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The area outlives the fixture, so it is allocated once and later tests reuse it. That is
    // also why it is zeroed next: words left by an earlier test could otherwise satisfy or upset a
    // SaveWords check.
    if (GetSaveDataArea().empty()) AllocateWorkBuffers();
    std::memset(GetSaveDataArea().data(), 0, 0x1000);
    EngineObjects& objects = EngineObjects::Instance();
    // The engine objects are one shared instance; whichever test comes first registers and builds
    // them, and the rest skip both steps.
    if (!objects.IsBuilt()) {
      RegisterStrategyEngineObjects(objects);
      objects.Build();
    }
    InitEvaluationServices();
    RegisterEvaluationInstructions();
    head_ = std::make_unique<CThread>(nullptr, 0, 0, 0, false, 0);
    ASSERT_EQ(CreateSpaceManager(space_), 0u);
    // Three nodes and two kinds. The row tests depend on both sizes: node index 3 is already
    // outside, and an override for kind 7 is refused.
    ASSERT_EQ(CreateWorldMap(map_, 3, 2), 0u);
  }
  void TearDown() override {
    head_->DeleteFollowingThreads();
    // Rows of 0xC0 create more maps under the ids that follow map_. Where a test created none, or
    // has already deleted map_, these calls find no map and their codes are ignored.
    DeleteWorldMap(map_);
    DeleteWorldMap(map_ + 1);
    DeleteWorldMap(map_ + 2);
    ShutdownEvaluationServices();
  }

  std::unique_ptr<CThread> head_;
  std::uint32_t space_ = 0;
  std::uint32_t map_ = 0;
};

// The rows share one space and run top to bottom, so a row's number depends on those above it.
// Deleting object 1 pushes 0 the first time and 18 the second, and 0x7B pushes 28 until a 0x62 row
// gives object 1 a value in field 6, after which the same arguments push 0. Insert or reorder rows
// with that in mind.
TEST_F(SpaceMapRowsTest, EverySpaceRowPushesItsNumber) {
  const std::int64_t s = space_;
  // Both 0x70 rows ask about a move without making it: object 0 is still at x 2 afterwards, as the
  // path from x 3 and the distance of 8 to object 1 show. The move to x 9 would end 1 away from
  // object 1, closer than the two radii of 1 allow, and pushes 8.
  testing::RunAndCheckEvaluationRows(
      head_.get(),
      {
          {0x40, {kId}, 0},
          {0x41, {s + 1}, 0},
          {0x41, {s + 1}, 1},
          // Object 0 at the origin heading +x, radius 1, speed 2, sense radius 3; object 1 at x 10.
          {0x60, {s, 0, 0, 0, 0, kWhole, 0, 0, kWhole, 2 * kWhole, 3 * kWhole, 1, 0}, 0},
          {0x60, {s, 5000, 0, 0, 0, kWhole, 0, 0, kWhole, 0, 0, 1, 0}, 18},
          {0x60, {s, 2, 0, 0, 0, kWhole, 0, 0, kWhole / 2, 0, 0, 1, 0}, 19},
          {0x60, {s, 2, 0, 0, 0, kWhole, 0, 0, kWhole, 0, 0, 0x100, 0}, 20},
          {0x60, {s, 1, 10 * kWhole, 0, 0, 0, 0, 0, kWhole, 0, 0, 1, 0}, 0},
          {0x62, {s, 0, 4, 3}, 0},
          {0x62, {s, 0, 7, 0}, 19},
          {0x63, {kValue, s, 0, 4}, 0},
          // 2.0000305 lies within 2^-14 of 2.
          {0x64, {s, 0, 0x20002, 0, 0}, 0},
          {0x65, {kVector, s, 0}, 0},
          {0x66, {s, 0, 0, 4 * kWhole, 0}, 0},
          {0x66, {s, 0, 0, 0, 0}, 19},
          {0x67, {kVector + 12, s, 0}, 0},
          {0x68, {s, 1, 0, 0}, 0},
          {0x68, {s, 1, 2, 0}, 21},
          {0x69, {kParent, s, 1, 0}, 0},
          {0x6A, {kList, kCount, s, 0, 0}, 0},
          {0x70, {s, 0, 9 * kWhole, 0, 0, 0, 0}, 8},
          {0x70, {s, 0, 0, 5 * kWhole, 0, 0, 1}, 0},
          {0x71, {kSweepList, kSweepCount, s, 0, 9 * kWhole, 0, 0, 0, 0}, 0},
          {0x72, {kPoints, kPointCount, s, 0, 1, 20 * kWhole, kWhole, 0, 1, 2, 0}, 0},
          {0x72, {kPoints, kPointCount, s, 0, 1, 20 * kWhole, 1, 0, 1, 2, 0}, 22},
          {0x74, {kNearList, kNearCount, s, 0, 0}, 0},
          {0x75, {kNearList, kNearCount, s, 10 * kWhole, 0, 0, kWhole, -1, 0}, 0},
          {0x78, {kRecords, kRecordCount, s, 0, 0}, 0},
          {0x79, {kRecord, s, 1, 0}, 0},
          {0x7A, {kHere, s, 0, 2 * kWhole, 0, 0}, 0},
          {0x7B, {kCrowd, s, 9, 9, 9, 10, 4, 4, 9, 1, 0, -1, 0}, 28},
          {0x7B, {kCrowd, s, 9, 9, 9, 10, 4, 4, 9, 1, 1, -1, 0}, 24},
          {0x62, {s, 1, 6, kWhole}, 0},
          {0x7B, {kCrowd, s, 9, 9, 9, 10, 4, 4, 9, 1, 0, -1, 0}, 0},
          {0x61, {kUnknown, 0}, 1},
          {0x61, {s, 1}, 0},
          {0x61, {s, 1}, 18},
      });
  // The second word is kValue, right behind kId: the 3 that 0x62 stored in field 4 of object 0 and
  // 0x63 read back.
  EXPECT_EQ(SaveWords(kId, 2), (std::vector<std::uint32_t>{space_ + 1, 3}));
  // Two results side by side. The position was set to 0x20002 but reads back as exactly 2.0, and
  // the heading was given as (0, 4, 0) but comes back with length 1. The zero heading, refused
  // with 19, left the earlier one in place.
  EXPECT_EQ(SaveWords(kVector, 6), (std::vector<std::uint32_t>{0x20000, 0, 0, 0, 0x10000, 0}));
  EXPECT_EQ(SaveWords(kParent, 1), std::vector<std::uint32_t>{0});
  EXPECT_EQ(SaveWords(kList, 1), std::vector<std::uint32_t>{1});
  EXPECT_EQ(SaveWords(kCount, 1), std::vector<std::uint32_t>{1});
  EXPECT_EQ(SaveWords(kSweepList, 1), std::vector<std::uint32_t>{1});
  EXPECT_EQ(SaveWords(kSweepCount, 1), std::vector<std::uint32_t>{1});
  // From x 2 straight to the goal ring at x 8, one unit a step.
  EXPECT_EQ(SaveWords(kPointCount, 1), std::vector<std::uint32_t>{6});
  // A point takes four words: x, y, z and 1.0. The later 0x72 row with a step of 1/65536 pushes 22
  // and uses the same buffers, so the count of 6 and these points also show that it left them
  // alone.
  EXPECT_EQ(SaveWords(kPoints, 4), (std::vector<std::uint32_t>{0x30000, 0, 0, 0x10000}));
  EXPECT_EQ(SaveWords(kPoints + 5 * 16, 4), (std::vector<std::uint32_t>{0x80000, 0, 0, 0x10000}));
  // 0x74 and 0x75 write to the same list and count, so these two checks see what 0x75 found around
  // x 10; for 0x74 the pushed number is what gets checked.
  EXPECT_EQ(SaveWords(kNearList, 1), std::vector<std::uint32_t>{1});
  EXPECT_EQ(SaveWords(kNearCount, 1), std::vector<std::uint32_t>{1});
  // A record is five words: object index, unit direction in x, y and z, then distance. From object
  // 0 at x 2, object 1 at x 10 lies along +x at distance 8.
  EXPECT_EQ(SaveWords(kRecords, 5), (std::vector<std::uint32_t>{1, 0x10000, 0, 0, 0x80000}));
  EXPECT_EQ(SaveWords(kRecordCount, 1), std::vector<std::uint32_t>{1});
  // The same pair seen from object 1: index 0, direction -1.0 (0xFFFF0000 in two's complement
  // 16.16) and again distance 8.
  EXPECT_EQ(SaveWords(kRecord, 5), (std::vector<std::uint32_t>{0, 0xFFFF0000, 0, 0, 0x80000}));
  // The point asked for, x 2, is where object 0 stands. A point has no object index, so the first
  // word is -1, and at distance 0 the direction is all zeros.
  EXPECT_EQ(SaveWords(kHere, 5), (std::vector<std::uint32_t>{0xFFFFFFFF, 0, 0, 0, 0}));
  // The cell of the 4 x 4 grid of 10 that holds x 10, y 0 has its centre at 15, 5.
  EXPECT_EQ(SaveWords(kCrowd, 2), (std::vector<std::uint32_t>{0xF0000, 0x50000}));
}

// A number has its meaning within its own row. 5 is a kind count of 1 in 0xC0 but an override for
// a kind the map lacks in 0xC6, and 3 is a target outside the map in 0xC6 but an absent link in
// 0xC7. The deleting rows come last, because the route rows need the links.
TEST_F(SpaceMapRowsTest, EveryWorldMapRowPushesItsOwnNumber) {
  const std::int64_t w = map_;
  // A, B and C on a line 10 apart; A-C costs 3, 0.5 for kind 1.
  PutSaveWords(kPositions, {0, 0, 0, 0, 10 << 16, 0, 0, 0, 20 << 16, 0, 0, 0});
  // An override word holds the kind in its low 8 bits and the multiplier in 8.16 above them:
  // 0x8000 is 0.5. A row pointing at kOverrides + 4 reads just the second word, for kind 7.
  PutSaveWords(kOverrides, {(0x8000u << 8) | 1, (0x8000u << 8) | 7});
  testing::RunAndCheckEvaluationRows(
      head_.get(), {
                       {0xC0, {kMapId, 3, 0}, 0},
                       {0xC0, {kMapId + 4, 0, 0}, 2},
                       {0xC0, {kMapId + 8, 3, 1}, 5},
                       {0xC4, {w, 0, kPositions}, 0},
                       {0xC4, {w, 1, kPositions + 16}, 0},
                       {0xC4, {w, 2, kPositions + 32}, 0},
                       {0xC4, {w, 3, 0}, 2},
                       {0xC4, {kUnknown, 0, 0}, 1},
                       {0xC6, {w, 0, 1, kWhole, 0, 0}, 0},
                       {0xC6, {w, 1, 2, kWhole, 0, 0}, 0},
                       {0xC6, {w, 0, 2, 3 * kWhole, 1, kOverrides}, 0},
                       {0xC6, {w, 5, 0, kWhole, 0, 0}, 2},
                       {0xC6, {w, 0, 5, kWhole, 0, 0}, 3},
                       {0xC6, {w, 0, 1, 0, 0, 0}, 4},
                       {0xC6, {w, 0, 1, kWhole, 1, kOverrides + 4}, 5},
                       {0xC6, {kUnknown, 0, 1, kWhole, 0, 0}, 1},
                       {0xC8, {kRouteCount, kRoute, w, 0, 2, 0}, 0},
                       {0xC8, {kKindRouteCount, kKindRoute, w, 0, 2, 1}, 0},
                       {0xC8, {kRouteCount + 4, kRoute + 4, w, 0, 0, 0}, 6},
                       {0xC8, {kRouteCount + 4, kRoute + 4, w, 5, 0, 0}, 2},
                       {0xC8, {kRouteCount + 4, kRoute + 4, kUnknown, 0, 1, 0}, 1},
                       {0xC7, {w, 0, 1}, 0},
                       {0xC7, {w, 0, 1}, 3},
                       {0xC7, {w, 9, 1}, 2},
                       {0xC7, {kUnknown, 0, 1}, 1},
                       {0xC5, {w, 1}, 0},
                       {0xC5, {w, 1}, 2},
                       {0xC5, {kUnknown, 1}, 1},
                       {0xC2, {w}, 0},
                       {0xC2, {kUnknown}, 1},
                       {0xC1, {w}, 0},
                       {0xC1, {w}, 1},
                   });
  // The failed creations still wrote their ids.
  EXPECT_EQ(SaveWords(kMapId, 3), (std::vector<std::uint32_t>{map_ + 1, map_ + 2, map_ + 3}));
  // The route rows take the count pointer before the list pointer, the reverse of 0x6A. Kind 0
  // goes through B, as 10 + 10 is less than 3 * 20 for the direct link.
  EXPECT_EQ(SaveWords(kRouteCount, 2), (std::vector<std::uint32_t>{2, 0}));
  // The failing route rows were given kRoute + 4, where the first route keeps its 2. Reading 1, 2,
  // 0 shows that they stored nothing in the list.
  EXPECT_EQ(SaveWords(kRoute, 3), (std::vector<std::uint32_t>{1, 2, 0}));
  EXPECT_EQ(SaveWords(kKindRouteCount, 1), std::vector<std::uint32_t>{1});
  // Kind 1 pays 0.5 * 20 = 10 for the direct link against 20 through B, so its route is C alone.
  EXPECT_EQ(SaveWords(kKindRoute, 1), std::vector<std::uint32_t>{2});
  EXPECT_NE(FindWorldMap(map_ + 2), nullptr);
  // TearDown deletes up to map_ + 2, so the third map made by the rows has to go here.
  DeleteWorldMap(map_ + 3);
}

TEST_F(SpaceMapRowsTest, ParallelWorkersUseSpacesButNotWorldMaps) {
  const std::int64_t s = space_;
  {
    // The inner block ends this hold before the workers run their row on the same space.
    const SpaceHold held(space_);
    ASSERT_TRUE(held);
    // The values after the index follow the order of the 0x60 row, but as plain floats instead of
    // 16.16.
    ASSERT_EQ(held->CreateObject(0, {0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0}), 0u);
  }
  // The workers all make the same move, to x 5, so the final position does not depend on which of
  // them comes last.
  const testing::DisplayOutcome moved =
      testing::RunRowOnParallelWorkers(head_.get(), 4, 0x64, {s, 0, 5 * kWhole, 0, 0});
  EXPECT_EQ(moved.fatal, "");
  EXPECT_EQ(moved.stack, std::vector<std::uint32_t>{99});
  const SpaceHold held(space_);
  Float4 at{};
  ASSERT_EQ(held->GetObjectPosition(at, 0), 0u);
  EXPECT_EQ(at[0], 5.0f);
  // The expected text is the interpreter's message for a forbidden instruction. The map must still
  // be there afterwards, which shows that the delete was stopped before it took effect.
  EXPECT_NE(testing::RunRowOnParallelWorkers(head_.get(), 4, 0xC1, {std::int64_t{map_}})
                .fatal.find("使用が禁止されている命令を検出しました"),
            std::string::npos);
  EXPECT_NE(FindWorldMap(map_), nullptr);
}

}  // namespace
}  // namespace kve
