// Spaces of free-moving objects: codes, attributes, links, the visibility rules, the sweep,
// script-value snapping, the nearest-first list, planned routes and the crowd point; then the
// space registry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "foundation/threads/worker_pool.h"

#include "strategy/services/evaluation_services.h"
#include "strategy/services/space_services.h"
#include "strategy/space/space_manager.h"

namespace kve {
namespace {

using namespace space_codes;
using Indices = std::vector<std::uint32_t>;
// Doubles as the parent argument that detaches a link, the parent read back from an unlinked
// object, and the index in a record that refers to no object.
constexpr std::uint32_t kNone = 0xFFFFFFFF;

// The 1, 0, 0 after the position is the direction, so an object faces along +x unless a test
// changes it. The defaults of radius 1 and flags 1 matter to the expected values below: two
// default objects touch when their centres are 2 apart, and flags 1 are seen by a query with mask
// 0.
ObjectSpec At(float x, float y, float z = 0, float radius = 1, std::uint32_t flags = 1,
              std::int32_t level = 0) {
  return {x, y, z, 1, 0, 0, radius, 0, 0, flags, level};
}

TEST(SpaceManagerTest, CreationAndAttributeCodes) {
  DCTELgclSpcMngr space;
  EXPECT_EQ(space.CreateObject(5000, At(0, 0)), kBadIndex);
  // A radius of 0.5 is refused, and so are flags of 0x100, which have none of the low bits set.
  EXPECT_EQ(space.CreateObject(0, At(0, 0, 0, 0.5f)), kBadValue);
  EXPECT_EQ(space.CreateObject(0, At(0, 0, 0, 1, 0x100)), kNoGroup);
  ObjectSpec still = At(1, 2, 3);
  // A zero direction is accepted at creation and reads back as zeros, but SetObjectDirection
  // refuses the same vector.
  still.dx = 0;
  EXPECT_EQ(space.CreateObject(0, still), kOk);
  Float4 v{};
  ASSERT_EQ(space.GetObjectDirection(v, 0), kOk);
  EXPECT_EQ(v, (Float4{0, 0, 0, 0}));
  EXPECT_EQ(space.SetObjectDirection(0, 0, 0, 0), kBadValue);
  // Directions are normalised when set: (0, 3, 4) has length 5, so it reads back as (0, 0.6, 0.8).
  EXPECT_EQ(space.SetObjectDirection(0, 0, 3, 4), kOk);
  ASSERT_EQ(space.GetObjectDirection(v, 0), kOk);
  EXPECT_NEAR(v[1], 0.6f, 1e-4f);
  EXPECT_NEAR(v[2], 0.8f, 1e-4f);
  // The capacity doubles past the index.
  EXPECT_EQ(space.CreateObject(200, At(0, 0)), kOk);
  EXPECT_EQ(space.capacity(), 256u);
  struct Attribute {
    std::uint32_t attribute, value;
  };
  // Each value must come back bit for bit. Attributes 5 and 6 are the influence and weight that
  // the DensestPoint test sets, in 16.16 fixed point: 0x50000 is 5.0 and 0x18000 is 1.5.
  for (const Attribute a :
       {Attribute{0, 0x28000}, Attribute{1, 0x30000}, Attribute{2, 0x8000}, Attribute{3, 0x301},
        Attribute{4, 0xFFFFFFFE}, Attribute{5, 0x50000}, Attribute{6, 0x18000}}) {
    std::uint32_t read = 0;
    EXPECT_EQ(space.SetObjectAttribute(0, a.attribute, a.value), kOk);
    EXPECT_EQ(space.GetObjectAttribute(read, 0, a.attribute), kOk);
    EXPECT_EQ(read, a.value) << a.attribute;
  }
  std::uint32_t read = 0;
  EXPECT_EQ(space.SetObjectAttribute(0, 7, 0), kBadValue);
  EXPECT_EQ(space.GetObjectAttribute(read, 0, 7), kBadValue);
  // Index 1 is below the capacity of 256 but holds no object, so being within capacity is not
  // enough.
  EXPECT_EQ(space.GetObjectAttribute(read, 1, 0), kBadIndex);
  EXPECT_EQ(space.DeleteObject(1), kBadIndex);
  SpaceRecord record{};
  // A missing acting object gives kBadIndex, while a missing other object gives kBadValue.
  // PlanPath makes the same distinction between mover and target.
  EXPECT_EQ(space.DirectionBetweenObjects(record, 1, 0), kBadIndex);
  EXPECT_EQ(space.DirectionBetweenObjects(record, 0, 1), kBadValue);
  // A point at the object itself gives zeros.
  ASSERT_EQ(space.DirectionToPoint(record, 0, 1, 2, 3), kOk);
  EXPECT_EQ(record, (SpaceRecord{kNone, 0, 0, 0, 0}));
}

// Conversion to 16.16 pulls a value to the nearest whole number when it is less than 0x40 units
// away. At 1 - 0x3F/65536 the result is 0x10000, while exactly 0x40 away stays 0xFFC0. Other
// values round to the nearest unit with halves going to even: 4096.5 units become 0x1000 and
// 4097.5 become 0x1002.
TEST(SpaceManagerTest, SnapFixed) {
  struct Case {
    float value;
    std::uint32_t fixed;
  };
  for (const Case c :
       {Case{2.0000305f, 0x20000}, Case{1 + 0x40 / 65536.0f, 0x10040},
        Case{1 + 0x3F / 65536.0f, 0x10000}, Case{1 - 0x40 / 65536.0f, 0xFFC0},
        Case{1 - 0x3F / 65536.0f, 0x10000}, Case{-2.0000305f, 0xFFFE0000}, Case{-1.5f, 0xFFFE8000},
        Case{4096.5f / 65536, 0x1000}, Case{4097.5f / 65536, 0x1002}}) {
    EXPECT_EQ(SnapFixed(c.value), c.fixed) << c.value;
  }
}

TEST(SpaceManagerTest, Links) {
  DCTELgclSpcMngr space;
  // Eighty objects leave enough children to pass 64 entries below, and keep index 90 free as a
  // parent that does not exist.
  for (std::uint32_t i = 0; i < 80; ++i) ASSERT_EQ(space.CreateObject(i, At(i, 0)), kOk);
  Indices children;
  std::uint32_t parent = 0;
  EXPECT_EQ(space.AttachObject(1, 2, 0), kBadLinkKind);
  EXPECT_EQ(space.GetObjectParent(parent, 1, 2), kBadLinkKind);
  EXPECT_EQ(space.ListObjectChildren(children, 1, 2), kBadLinkKind);
  // An object cannot be its own parent; that and a missing parent give the same code.
  EXPECT_EQ(space.AttachObject(1, 0, 1), kBadValue);
  EXPECT_EQ(space.AttachObject(1, 0, 90), kBadValue);
  // Re-attaching leaves the old parent's list; kind 1 is a separate link.
  ASSERT_EQ(space.AttachObject(1, 0, 0), kOk);
  ASSERT_EQ(space.AttachObject(1, 0, 2), kOk);
  ASSERT_EQ(space.AttachObject(1, 1, 0), kOk);
  ASSERT_EQ(space.ListObjectChildren(children, 0, 0), kOk);
  EXPECT_EQ(children, Indices{});
  ASSERT_EQ(space.ListObjectChildren(children, 2, 0), kOk);
  EXPECT_EQ(children, Indices{1});
  ASSERT_EQ(space.ListObjectChildren(children, 0, 1), kOk);
  EXPECT_EQ(children, Indices{1});
  ASSERT_EQ(space.AttachObject(1, 1, kNone), kOk);
  ASSERT_EQ(space.GetObjectParent(parent, 1, 1), kOk);
  EXPECT_EQ(parent, kNone);
  ASSERT_EQ(space.AttachObject(1, 1, kNone), kOk);
  // A child list past 64 entries, in attach order.
  Indices expected;
  for (std::uint32_t i = 10; i < 80; ++i) {
    ASSERT_EQ(space.AttachObject(i, 0, 3), kOk);
    expected.push_back(i);
  }
  ASSERT_EQ(space.ListObjectChildren(children, 3, 0), kOk);
  EXPECT_EQ(children, expected);
  // Deleting detaches both ways.
  ASSERT_EQ(space.AttachObject(3, 1, 4), kOk);
  // Object 3 is here the parent of seventy objects under kind 0 and a child of 4 under kind 1, so
  // the deletion has to clear links in both roles and both kinds.
  ASSERT_EQ(space.DeleteObject(3), kOk);
  ASSERT_EQ(space.GetObjectParent(parent, 10, 0), kOk);
  EXPECT_EQ(parent, kNone);
  ASSERT_EQ(space.ListObjectChildren(children, 4, 1), kOk);
  EXPECT_EQ(children, Indices{});
  // Creating over a linked index first deletes the old object.
  ASSERT_EQ(space.AttachObject(5, 0, 1), kOk);
  // Object 1 is at this point a child of 2 and the parent of 5. The new object must inherit
  // neither link.
  ASSERT_EQ(space.CreateObject(1, At(0, 0)), kOk);
  ASSERT_EQ(space.ListObjectChildren(children, 2, 0), kOk);
  EXPECT_EQ(children, Indices{});
  ASSERT_EQ(space.ListObjectChildren(children, 1, 0), kOk);
  EXPECT_EQ(children, Indices{});
  ASSERT_EQ(space.GetObjectParent(parent, 5, 0), kOk);
  EXPECT_EQ(parent, kNone);
}

// In these cases an object needs flag bit 0 to be seen at all. If it also has bits from 0x100 up,
// it must share one of them with the mask. An object without such bits is found by a near query
// whatever the mask, but a sweep passes over it once the mask has one: flags 0x001 with mask 0x100
// is near but not swept.
TEST(SpaceManagerTest, VisibilityOfNearQueriesAndSweeps) {
  struct Case {
    std::uint32_t flags, mask;
    bool near, sweep;
  };
  const Case cases[] = {
      {0x001, 0x000, true, true},   {0x001, 0x100, true, false},  {0x101, 0x001, false, false},
      {0x101, 0x100, true, true},   {0x301, 0x200, true, true},   {0x201, 0x200, true, true},
      {0x201, 0x100, false, false}, {0x002, 0x001, false, false}, {0x102, 0x000, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.flags << " " << c.mask);
    DCTELgclSpcMngr space;
    ASSERT_EQ(space.CreateObject(0, At(0, 0)), kOk);
    ASSERT_EQ(space.CreateObject(1, At(10, 0, 0, 1, c.flags)), kOk);
    Indices found;
    ASSERT_EQ(space.ObjectsNearPoint(found, 10, 0, 0, 1, 0, c.mask), kOk);
    EXPECT_EQ(found, c.near ? Indices{1} : Indices{});
    // The sweep ends at x = 9, one unit from the centre of object 1, so the bodies overlap at the
    // end and only the flags and mask decide the result.
    ASSERT_EQ(space.SweepToPoint(found, 0, 9, 0, 0, c.mask, 0), kOk);
    EXPECT_EQ(found, c.sweep ? Indices{1} : Indices{});
  }
}

// With path flag 0 only the end position counts; with 1 the ground between start and end counts
// too. An overlap at the start alone does not block, so an object can move out of another. When
// start and end both overlap, the levels decide: an object at the mover's level blocks, one at
// level -1 does not.
TEST(SpaceManagerTest, Sweeps) {
  struct Case {
    const char* name;
    Float4 object;
    std::int32_t level;
    Float4 to;
    std::uint32_t path_flag;
    bool blocked;
  };
  // Both radii are 1, so the limit is 2: an object 1.8 to the side of the path blocks and one 2.5
  // away does not. A purely vertical move has no length in the x-y plane, so there the horizontal
  // distance to the point decides: 0.5 touches, 3 is apart.
  const Case cases[] = {
      {"end inside, path flag 0", {10, 0, 0}, 0, {9, 0, 0}, 0, true},
      {"start inside", {1, 0, 0}, 0, {-10, 0, 0}, 1, false},
      {"both inside, mover above", {1, 0, 0}, -1, {0.5f, 0, 0}, 1, false},
      {"both inside, mover level", {1, 0, 0}, 0, {0.5f, 0, 0}, 1, true},
      {"between the lines", {5, 0.5f, 0}, 0, {10, 0, 0}, 1, true},
      {"between the lines, path flag 0", {5, 0.5f, 0}, 0, {10, 0, 0}, 0, false},
      {"near one side", {5, 1.8f, 0}, 0, {10, 0, 0}, 1, true},
      {"clear of one side", {5, 2.5f, 0}, 0, {10, 0, 0}, 1, false},
      {"beyond the far end", {12.5f, 0, 0}, 0, {10, 0, 0}, 1, false},
      {"above the path", {5, 0, 2.5f}, 0, {10, 0, 0}, 1, false},
      {"zero-length projection, touching", {0.5f, 0, 5}, 0, {0, 0, 10}, 1, true},
      {"zero-length projection, apart", {3, 0, 5}, 0, {0, 0, 10}, 1, false},
      {"to its own position", {0, 0, 0}, 0, {0, 0, 0}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DCTELgclSpcMngr space;
    ASSERT_EQ(space.CreateObject(0, At(0, 0)), kOk);
    ASSERT_EQ(space.CreateObject(1, At(c.object[0], c.object[1], c.object[2], 1, 1, c.level)), kOk);
    // IsPathClear and SweepToPoint must agree for the same arguments. The sweep still returns kOk
    // when something is in the way and reports it through the list.
    EXPECT_EQ(space.IsPathClear(0, c.to[0], c.to[1], c.to[2], 0, c.path_flag),
              c.blocked ? kBlocked : kOk);
    Indices found;
    ASSERT_EQ(space.SweepToPoint(found, 0, c.to[0], c.to[1], c.to[2], 0, c.path_flag), kOk);
    EXPECT_EQ(found, c.blocked ? Indices{1} : Indices{});
  }
}

// Objects 2 and 3 are both 5 away and are created in reverse order, so only a tie-break by index
// puts 2 first. Object 5 is the nearest, but its flags are 2 and it is left out. Each record holds
// the index, the unit direction and the distance between centres in 16.16: object 4 at (-3, 0)
// gives 0xFFFF0000, which is -1, and 0x30000.
TEST(SpaceManagerTest, NearestFirstWithTiesByIndex) {
  DCTELgclSpcMngr space;
  ASSERT_EQ(space.CreateObject(0, At(0, 0)), kOk);
  ASSERT_EQ(space.CreateObject(3, At(5, 0)), kOk);
  ASSERT_EQ(space.CreateObject(2, At(0, 5)), kOk);
  ASSERT_EQ(space.CreateObject(4, At(-3, 0)), kOk);
  ASSERT_EQ(space.CreateObject(5, At(1, 0, 0, 1, 2)), kOk);
  std::vector<SpaceRecord> records;
  ASSERT_EQ(space.ListObjectsByDistance(records, 0, 1), kOk);
  EXPECT_EQ(records, (std::vector<SpaceRecord>{{4, 0xFFFF0000, 0, 0, 0x30000},
                                               {2, 0, 0x10000, 0, 0x50000},
                                               {3, 0x10000, 0, 0, 0x50000}}));
}

// Objects 0 (the mover) and 1 (the target) of radius 1, with a wall of objects between them.
std::uint32_t Plan(DCTELgclSpcMngr& space, std::vector<std::array<std::uint32_t, 4>>& points,
                   float extent, float step, std::uint32_t directions) {
  // The last field selects the serial search; ParallelRoutesEqualSerialOnes passes 1 there for the
  // parallel one.
  return space.PlanPath(points, {0, 1, extent, step, 0, 1, directions, 0});
}

// The cast to a signed type comes first so that negative coordinates survive: 0xFFFF0000 reads as
// -1, not 65535.
float Fixed(std::uint32_t v) { return static_cast<float>(static_cast<std::int32_t>(v)) / 65536; }

TEST(SpaceManagerTest, PlannedRoutes) {
  DCTELgclSpcMngr space;
  ASSERT_EQ(space.CreateObject(0, At(0, 0)), kOk);
  ASSERT_EQ(space.CreateObject(1, At(3, 0)), kOk);
  std::vector<std::array<std::uint32_t, 4>> points;
  // Within one step of the goal ring: a single point.
  ASSERT_EQ(Plan(space, points, 10, 1, 2), kOk);
  // The radii add up to 2 and the target is 3 away, so a single step to x = 1 arrives. The fourth
  // value is the length of the leg, here 1.
  EXPECT_EQ(points, (std::vector<std::array<std::uint32_t, 4>>{{0x10000, 0, 0, 0x10000}}));
  ASSERT_EQ(space.SetObjectPosition(1, 50, 0, 0), kOk);
  EXPECT_EQ(Plan(space, points, 10, 1, 2), kNoRoute);
  EXPECT_EQ(Plan(space, points, 1000, 1, 2), kNoRoute);  // lattice too large
  EXPECT_EQ(space.PlanPath(points, {7, 1, 10, 1, 0, 1, 2, 0}), kBadIndex);
  EXPECT_EQ(space.PlanPath(points, {0, 7, 10, 1, 0, 1, 2, 0}), kBadValue);

  // Around a wall at x = 10.
  ASSERT_EQ(space.SetObjectPosition(1, 20, 0, 0), kOk);
  // The centres run from y = -6 to 6, spaced 2 apart, so neighbours touch and a mover of radius 1
  // cannot slip between them. It has to go round an end.
  for (std::uint32_t i = 0; i < 7; ++i) {
    ASSERT_EQ(space.CreateObject(10 + i, At(10, -6.0f + 2 * i)), kOk);
  }
  for (const std::uint32_t directions : {0u, 1u, 2u}) {
    SCOPED_TRACE(directions);
    ASSERT_EQ(Plan(space, points, 30, 1, directions), kOk);
    ASSERT_FALSE(points.empty());
    // The mover starts at the origin, which is not among the points, so the first leg is measured
    // from there.
    float x = 0, y = 0;
    for (const auto& p : points) {
      const float dx = Fixed(p[0]) - x, dy = Fixed(p[1]) - y;
      // Direction set 0 moves along the axes only, set 1 also diagonally.
      if (directions == 0) {
        EXPECT_TRUE(dx == 0 || dy == 0);
      }
      if (directions == 1) {
        EXPECT_TRUE(dx == 0 || dy == 0 || std::fabs(dx) == std::fabs(dy));
      }
      EXPECT_NEAR(Fixed(p[3]), std::hypot(dx, dy), 1e-3);
      x = Fixed(p[0]);
      y = Fixed(p[1]);
      for (std::uint32_t i = 0; i < 7; ++i) {
        // Two is the sum of the radii, so no point of the route may overlap a wall object.
        EXPECT_GE(std::hypot(x - 10, y - (-6.0f + 2 * i)), 2.0f);
      }
    }
    const float to_target = std::hypot(x - 20, y);
    // The route ends near the ring of radius 2 around the target, with a little slack inside and
    // up to one step of 1 outside.
    EXPECT_GE(to_target, 1.9f);
    EXPECT_LE(to_target, 3.0f);
  }
}

TEST(SpaceManagerTest, ParallelRoutesEqualSerialOnes) {
  int routes = 0;
  for (const std::uint32_t workers : {1u, 2u, 4u, 8u}) {
    SCOPED_TRACE(workers);
    // The old pool has to go before the processor count changes, and the new one is created after
    // it, so that each pass runs with its own number of workers.
    DeleteEngineWorkerPool();
    SetLogicalProcessorCountForTesting(workers);
    CreateEngineWorkerPool();
    // Seeding with the worker count gives every pass its own scenes and keeps them the same from
    // run to run.
    std::mt19937 random(workers);
    for (int scene = 0; scene < 5; ++scene) {
      DCTELgclSpcMngr space;
      ASSERT_EQ(space.CreateObject(0, At(0, 0)), kOk);
      ASSERT_EQ(space.CreateObject(1, At(static_cast<float>(random() % 30) - 15,
                                         static_cast<float>(random() % 30) - 15)),
                kOk);
      for (std::uint32_t i = 2; i < 60; ++i) {
        const float x = static_cast<float>(random() % 400) / 10 - 20;
        const float y = static_cast<float>(random() % 400) / 10 - 20;
        // The largest radius below is 2 and the mover's is 1, so keeping 3 away from the origin
        // means the mover never starts inside an obstacle. Skipped indices simply stay empty.
        if (std::hypot(x, y) < 3) continue;
        ASSERT_EQ(space.CreateObject(i, At(x, y, 0, 1 + static_cast<float>(random() % 3) / 2)),
                  kOk);
      }
      for (const std::uint32_t directions : {0u, 2u}) {
        std::vector<std::array<std::uint32_t, 4>> serial, parallel;
        const std::uint32_t serial_code =
            space.PlanPath(serial, {0, 1, 25, 1, 0, 1, directions, 0});
        const std::uint32_t parallel_code =
            space.PlanPath(parallel, {0, 1, 25, 1, 0, 1, directions, 1});
        EXPECT_EQ(parallel_code, serial_code);
        routes += serial_code == kOk ? 1 : 0;
        EXPECT_EQ(parallel, serial);
      }
    }
  }
  DeleteEngineWorkerPool();
  SetLogicalProcessorCountForTesting(0);
  // There are 4 x 5 x 2 = 40 comparisons. Two failed searches also compare equal, so more than 24
  // must have found a route for the test to mean anything.
  EXPECT_GT(routes, 24);
}

TEST(SpaceManagerTest, DensestPoint) {
  struct Weighted {
    float x, y, weight, influence;
  };
  struct Case {
    const char* name;
    std::vector<Weighted> objects;
    DensityRequest request;
    std::uint32_t code;
    std::array<std::uint32_t, 2> point;
  };
  // Four cells of size 10 each way, centred on the origin, cover -20 to 20, with cell centres at
  // -15, -5, 5 and 15.
  const DensityRequest grid{10, 4, 4, 1, 0, kNone, 0};
  // In the first case two cells both hold weight 2, and the weight of 1 at (5, 15) next to (15,
  // 15) decides between them. A sub-grid of 2 splits the single cell from -5 to 5 into halves
  // centred at -2.5 and 2.5, hence 0x28000; an influence of 0 then reaches no sub-cell. The huge
  // grid has 2^62 cells, so memory must not grow with the cell count.
  const Case cases[] = {
      {"equal values, the busier neighbourhood wins",
       {{-15, -15, 2, 0}, {15, 15, 2, 0}, {5, 15, 1, 0}},
       grid,
       kOk,
       {15 << 16, 15 << 16}},
      {"objects outside the grid add nothing",
       {{100, 100, 5, 0}, {-15, -15, 1, 0}},
       grid,
       kOk,
       {0xFFF10000, 0xFFF10000}},
      {"nothing positive", {{5, 5, 0, 0}}, grid, kNothingFound, {}},
      {"reserved", {{5, 5, 1, 0}}, {10, 4, 4, 1, 1, kNone, 0}, kReservedNotZero, {}},
      {"zero cell size", {{5, 5, 1, 0}}, {0, 4, 4, 1, 0, kNone, 0}, kZeroCellSize, {}},
      {"no columns", {{5, 5, 1, 0}}, {10, 0, 4, 1, 0, kNone, 0}, kEmptyGrid, {}},
      {"no sub-grid", {{5, 5, 1, 0}}, {10, 4, 4, 0, 0, kNone, 0}, kBadSubGrid, {}},
      {"sub-grid above 256", {{5, 5, 1, 0}}, {10, 4, 4, 257, 0, kNone, 0}, kBadSubGrid, {}},
      {"sub-grid step", {{2.5f, 2.5f, 3, 4}}, {10, 1, 1, 2, 0, kNone, 0}, kOk, {0x28000, 0x28000}},
      {"sub-grid with nothing in reach",
       {{2.5f, 2.5f, 3, 0}},
       {10, 1, 1, 2, 0, kNone, 0},
       kNothingFound,
       {}},
      {"a huge sparse grid",
       {{2.5f, 2.5f, 3, 0}},
       {1, 1u << 31, 1u << 31, 1, 0, kNone, 0},
       kOk,
       {0x28000, 0x28000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DCTELgclSpcMngr space;
    for (std::uint32_t i = 0; i < c.objects.size(); ++i) {
      const Weighted& w = c.objects[i];
      ASSERT_EQ(space.CreateObject(i, At(w.x, w.y)), kOk);
      ASSERT_EQ(space.SetObjectAttribute(i, 6, static_cast<std::uint32_t>(w.weight * 65536)), kOk);
      ASSERT_EQ(space.SetObjectAttribute(i, 5, static_cast<std::uint32_t>(w.influence * 65536)),
                kOk);
    }
    std::array<std::uint32_t, 2> point{};
    EXPECT_EQ(space.FindDensestPoint(point, c.request), c.code);
    // The point is compared only on success; the failing cases leave it empty in the table.
    if (c.code == kOk) {
      EXPECT_EQ(point, c.point);
    }
  }
}

TEST(SpaceServicesTest, IdsFromOneAndEntriesInUse) {
  InitEvaluationServices();
  std::uint32_t first = 0, second = 0;
  ASSERT_EQ(CreateSpaceManager(first), 0u);
  ASSERT_EQ(CreateSpaceManager(second), 0u);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 2u);
  SpaceEntry* held = LockSpaceManager(first);
  ASSERT_NE(held, nullptr);
  // Code 23 means the space is still locked, and a refused deletion leaves it in place. Once it is
  // unlocked the deletion succeeds, and a second one gives 1 because the id no longer exists.
  EXPECT_EQ(DeleteSpaceManager(first), 23u);
  UnlockSpaceManager(held);
  EXPECT_EQ(DeleteSpaceManager(first), 0u);
  EXPECT_EQ(DeleteSpaceManager(first), 1u);
  EXPECT_EQ(LockSpaceManager(first), nullptr);
  EXPECT_FALSE(SpaceHold(first));
  {
    // The hold keeps the space locked for the length of this block and releases it on leaving.
    const SpaceHold held(second);
    ASSERT_TRUE(held);
    EXPECT_EQ(DeleteSpaceManager(second), 23u);
  }
  // The registry lock: leaving without holding it answers 0.
  EXPECT_EQ(LeaveRegistryLock(), 0u);
  EnterRegistryLock();
  EXPECT_EQ(LeaveRegistryLock(), 1u);
  ShutdownEvaluationServices();
  InitEvaluationServices();
  // The second space was never deleted, so a null here shows that the shutdown emptied the
  // registry.
  EXPECT_EQ(LockSpaceManager(second), nullptr);
  ShutdownEvaluationServices();
}

}  // namespace
}  // namespace kve
