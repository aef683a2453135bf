// World maps: cheapest routes per unit kind, the sizing and link codes, links to empty indices,
// zero-length links, FIFO order among equal routes, and a cross-check against a plain Dijkstra
// on seeded random maps; then the registry's services.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <queue>
#include <random>
#include <utility>
#include <vector>

#include "foundation/engine/engine_objects.h"
#include "strategy/maps/world_map.h"
#include "strategy/services/world_map_services.h"

namespace kve {
namespace {

using namespace world_map_codes;
using Route = std::vector<std::int32_t>;

// ASSERT_EQ returns from this helper alone, so after a failure the calling test carries on.
void Node(DCWorldMapMngr& map, std::int32_t index, float x, float y = 0) {
  const float position[4] = {x, y, 0, 0};
  ASSERT_EQ(map.SetMapNode(index, position), kOk);
}

// Nodes 0 (A), 1 (B), 2 (C) on a line 10 apart: A-B, B-C at 1 and A-C at 3.
DCWorldMapMngr LineMap() {
  // Sized for four nodes with index 3 left empty, which the cases use for links to a node that is
  // not set yet. The checks are EXPECT because the fatal ASSERT macros need a function returning
  // void. Links run one way, from the first index to the second.
  DCWorldMapMngr map;
  EXPECT_EQ(map.InitMap(4, 4), kOk);
  Node(map, 0, 0);
  Node(map, 1, 10);
  Node(map, 2, 20);
  EXPECT_EQ(map.SetMapLink(0, 1, 1, {}), kOk);
  EXPECT_EQ(map.SetMapLink(1, 2, 1, {}), kOk);
  EXPECT_EQ(map.SetMapLink(0, 2, 3, {}), kOk);
  return map;
}

// Each case changes a fresh LineMap and asks for one route. A link costs its multiplier times its
// length, so A-B-C costs 10 + 10 = 20 and the direct link 3 * 20 = 60, or 0.5 * 20 = 10 for the
// kind with the override. Setting a link that exists replaces it. A bad start gives kBadNode,
// while a bad target, or a target equal to the start, gives kNoRoute.
TEST(WorldMapTest, RoutesAndCodes) {
  struct Case {
    const char* name;
    void (*change)(DCWorldMapMngr&);
    std::int32_t from, to, kind;
    std::uint32_t code;
    Route route;
  };
  const Case cases[] = {
      {"through the cheaper middle", [](DCWorldMapMngr&) {}, 0, 2, 0, kOk, {1, 2}},
      {"override for the asked kind",
       [](DCWorldMapMngr& m) {
         ASSERT_EQ(m.SetMapLink(0, 2, 3, {{1, 0.5f}}), kOk);
       },
       0,
       2,
       1,
       kOk,
       {2}},
      {"override for another kind",
       [](DCWorldMapMngr& m) {
         ASSERT_EQ(m.SetMapLink(0, 2, 3, {{1, 0.5f}}), kOk);
       },
       0,
       2,
       0,
       kOk,
       {1, 2}},
      {"middle node deleted",
       [](DCWorldMapMngr& m) {
         ASSERT_EQ(m.DeleteMapLink(0, 2), kOk);
         ASSERT_EQ(m.DeleteMapNode(1), kOk);
       },
       0,
       2,
       0,
       kNoRoute,
       {}},
      {"from equals to", [](DCWorldMapMngr&) {}, 0, 0, 0, kNoRoute, {}},
      {"to outside", [](DCWorldMapMngr&) {}, 0, 9, 0, kNoRoute, {}},
      {"from empty", [](DCWorldMapMngr&) {}, 3, 0, 0, kBadNode, {}},
      {"from outside", [](DCWorldMapMngr&) {}, -1, 0, 0, kBadNode, {}},
      {"dangling link skipped until its node is set",
       [](DCWorldMapMngr& m) {
         // A link may point at an empty index but may not start from one, hence kOk here and
         // kBadNode on the next line.
         ASSERT_EQ(m.SetMapLink(0, 3, 1, {}), kOk);
         ASSERT_EQ(m.SetMapLink(3, 2, 1, {}), kBadNode);
       },
       0,
       3,
       0,
       kNoRoute,
       {}},
      {"dangling link counts once its node is set",
       [](DCWorldMapMngr& m) {
         ASSERT_EQ(m.SetMapLink(0, 3, 1, {}), kOk);
         // Setting the node is enough; the link stored before it starts to count without being set
         // again.
         Node(m, 3, 5);
       },
       0,
       3,
       0,
       kOk,
       {3}},
      {"zero-length links both ways end",
       [](DCWorldMapMngr& m) {
         // Node 3 sits on node 0, so both links cost 0 and going round them never gets dearer. The
         // search must still end.
         Node(m, 3, 0);
         ASSERT_EQ(m.SetMapLink(0, 3, 1, {}), kOk);
         ASSERT_EQ(m.SetMapLink(3, 0, 1, {}), kOk);
       },
       0,
       3,
       0,
       kOk,
       {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DCWorldMapMngr map = LineMap();
    c.change(map);
    // A marker value: a search that fails must leave the caller's route as it was, so 99 has to
    // survive.
    Route route = {99};
    EXPECT_EQ(map.FindMapRoute(route, c.from, c.to, c.kind), c.code);
    EXPECT_EQ(route, c.code == kOk ? c.route : Route{99});
  }
}

// Pins the limits: 1 to 1024 nodes, and either no kinds or 2 to 32. The calls build on each other,
// since the last sizing in the loop, 3 nodes and 32 kinds, is the map that the rest of the test
// uses.
TEST(WorldMapTest, SizingAndLinkCodes) {
  DCWorldMapMngr map;
  struct Init {
    std::uint32_t nodes, kinds, code;
  };
  for (const Init i :
       {Init{0, 0, kBadNode}, Init{1025, 0, kBadNode}, Init{1, 1, kBadMultiplier},
        Init{1, 33, kBadMultiplier}, Init{1024, 0, kOk}, Init{1, 2, kOk}, Init{3, 32, kOk}}) {
    EXPECT_EQ(map.InitMap(i.nodes, i.kinds), i.code) << i.nodes << " " << i.kinds;
  }
  EXPECT_EQ(map.GetMapNodeCount(), 3u);
  EXPECT_EQ(map.GetMapKindCount(), 32u);
  Node(map, 0, 0);
  EXPECT_EQ(map.SetMapNode(3, {}), kBadNode);
  EXPECT_EQ(map.DeleteMapNode(1), kBadNode);
  // Node 1 is empty, so it can't start a link. In the next call the start is fine and the target 3
  // is outside the map, which gives kBadLink instead.
  EXPECT_EQ(map.SetMapLink(1, 0, 1, {}), kBadNode);
  EXPECT_EQ(map.SetMapLink(0, 3, 1, {}), kBadLink);
  EXPECT_EQ(map.SetMapLink(0, 1, 0, {}), kBadMultiplier);
  // With 32 kinds the valid ones are 0 to 31, so 32 and -1 lie just outside at either end.
  EXPECT_EQ(map.SetMapLink(0, 1, 1, {{32, 1}}), kBadKind);
  EXPECT_EQ(map.SetMapLink(0, 1, 1, {{-1, 1}}), kBadKind);
  EXPECT_EQ(map.SetMapLink(0, 1, 1, {{3, 0}}), kBadMultiplier);
  // The refused SetMapLink calls above stored nothing: there is still no link from 0 to 1 to
  // delete.
  EXPECT_EQ(map.DeleteMapLink(0, 1), kBadLink);
  EXPECT_EQ(map.DeleteMapLink(2, 1), kBadNode);
  // Sizing again clears every node.
  EXPECT_EQ(map.InitMap(3, 0), kOk);
  EXPECT_EQ(map.DeleteMapNode(0), kBadNode);
}

TEST(WorldMapTest, EqualRoutesKeepTheFirstFoundInQueueOrder) {
  // 0 -> 1 -> 3 and 0 -> 2 -> 3 cost the same; node 1 is queued first, so it leads.
  DCWorldMapMngr map;
  ASSERT_EQ(map.InitMap(4, 0), kOk);
  // The steps are 3 by 4, so each link is exactly 5 long and both routes cost exactly 10, with no
  // rounding to break the tie.
  Node(map, 0, 0, 0);
  Node(map, 1, 3, 4);
  Node(map, 2, 3, -4);
  Node(map, 3, 6, 0);
  // The link to node 2 is set before the one to node 1, so the order of setting links does not
  // decide the tie.
  for (const auto& [from, to] : {std::pair{0, 2}, {0, 1}, {1, 3}, {2, 3}}) {
    ASSERT_EQ(map.SetMapLink(from, to, 1, {}), kOk);
  }
  Route route;
  ASSERT_EQ(map.FindMapRoute(route, 0, 3, 0), kOk);
  EXPECT_EQ(route, (Route{1, 3}));
}

// A plain Dijkstra over the same graph, for comparison.
double DijkstraCost(const std::vector<std::array<float, 2>>& at,
                    const std::vector<std::map<int, float>>& links, int from, int to) {
  std::vector<double> cost(at.size(), std::numeric_limits<double>::infinity());
  using Item = std::pair<double, int>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
  cost[from] = 0;
  open.push({0, from});
  while (!open.empty()) {
    const auto [c, n] = open.top();
    open.pop();
    // A node is pushed again whenever it gets cheaper, and its older entries stay in the queue;
    // this skips them once they surface.
    if (c > cost[n]) continue;
    for (const auto& [t, m] : links[n]) {
      const double dx = at[t][0] - at[n][0], dy = at[t][1] - at[n][1];
      const double next = c + m * std::sqrt(dx * dx + dy * dy);
      if (next < cost[t]) {
        cost[t] = next;
        open.push({next, t});
      }
    }
  }
  return cost[to];
}

TEST(WorldMapTest, RouteCostsMatchAPlainDijkstraOnSeededMaps) {
  // A fixed seed: mt19937 gives the same numbers on every platform, so a failing round can be
  // repeated. The order of the random() calls below is part of the test data.
  std::mt19937 random(62);
  for (int round = 0; round < 20; ++round) {
    const int n = 30 + round;
    DCWorldMapMngr map;
    ASSERT_EQ(map.InitMap(n, 0), kOk);
    std::vector<std::array<float, 2>> at(n);
    std::vector<std::map<int, float>> links(n);
    for (int i = 0; i < n; ++i) {
      at[i] = {static_cast<float>(random() % 100), static_cast<float>(random() % 100)};
      Node(map, i, at[i][0], at[i][1]);
    }
    for (int k = 0; k < n * 3; ++k) {
      const int a = random() % n, b = random() % n;
      const float m = 1 + static_cast<float>(random() % 3);
      // The draws may repeat a pair or link a node to itself. A repeat replaces the earlier
      // multiplier in the map, and links[a][b] = m does the same here, so the two graphs stay
      // equal.
      ASSERT_EQ(map.SetMapLink(a, b, m, {}), kOk);
      links[a][b] = m;
    }
    for (int q = 0; q < 10; ++q) {
      const int from = random() % n, to = random() % n;
      Route route;
      const std::uint32_t code = map.FindMapRoute(route, from, to, 0);
      const double expected = DijkstraCost(at, links, from, to);
      // from == to needs its own test, because DijkstraCost returns 0 there while the map answers
      // kNoRoute.
      if (from == to || std::isinf(expected)) {
        EXPECT_EQ(code, kNoRoute);
        continue;
      }
      ASSERT_EQ(code, kOk);
      double cost = 0;
      int previous = from;
      // A route leaves out the start and ends with the target, so the walk begins at from. Costs
      // are compared instead of nodes, because different routes may tie.
      for (const int node : route) {
        // Checked before links[previous][node] is read, as operator[] would quietly add a missing
        // link with multiplier 0.
        ASSERT_TRUE(links[previous].contains(node));
        const double dx = at[node][0] - at[previous][0], dy = at[node][1] - at[previous][1];
        cost += links[previous][node] * std::sqrt(dx * dx + dy * dy);
        previous = node;
      }
      EXPECT_EQ(previous, to);
      // The slack grows with the cost, about 0.1 for a cost of 100, to absorb the difference
      // between float positions and double sums.
      EXPECT_NEAR(cost, expected, 1e-3 * (1 + expected));
    }
  }
}

// The registry works on the shared engine objects, so they are built once for the suite unless
// another test in the process has done it already.
class WorldMapServicesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    EngineObjects& objects = EngineObjects::Instance();
    if (!objects.IsBuilt()) {
      RegisterStrategyEngineObjects(objects);
      objects.Build();
    }
  }
};

// The services take 16.16 words and a map id where DCWorldMapMngr takes floats. Maps stay in the
// registry until deleted, so the test ends by deleting both of its own.
TEST_F(WorldMapServicesTest, RegistryAndOverrideWords) {
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  // A failed sizing still registers the map and writes its id.
  EXPECT_EQ(CreateWorldMap(first, 0, 0), kBadNode);
  ASSERT_NE(FindWorldMap(first), nullptr);
  EXPECT_EQ(FindWorldMap(first)->GetMapNodeCount(), 0u);
  ASSERT_EQ(CreateWorldMap(second, 3, 4), kOk);
  EXPECT_EQ(second, first + 1);
  const std::uint32_t a[4] = {0, 0, 0, 0};
  const std::uint32_t c[4] = {20 << 16, 0, 0, 0};
  ASSERT_EQ(SetWorldMapNode(second, 0, a), kOk);
  // An empty position is accepted and still sets the node: the kind 0 route below passes through
  // it.
  ASSERT_EQ(SetWorldMapNode(second, 1, {}), kOk);
  ASSERT_EQ(SetWorldMapNode(second, 2, c), kOk);
  // Kind 2 twice: the later multiplier, 0.5 (0x8000 in 8.16), wins over 4.
  const std::uint32_t overrides[] = {(4u << 24) | 2, (0x8000u << 8) | 2};
  ASSERT_EQ(SetWorldMapLink(second, 0, 2, 3 << 16, overrides), kOk);
  ASSERT_EQ(SetWorldMapLink(second, 0, 1, 1 << 16, {}), kOk);
  ASSERT_EQ(SetWorldMapLink(second, 1, 2, 1 << 16, {}), kOk);
  std::vector<std::uint32_t> route;
  ASSERT_EQ(FindWorldMapRoute(route, second, 0, 2, 2), kOk);
  EXPECT_EQ(route, (std::vector<std::uint32_t>{2}));
  ASSERT_EQ(FindWorldMapRoute(route, second, 0, 2, 0), kOk);
  EXPECT_EQ(route, (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(DeleteWorldMapLink(second, 0, 1), kOk);
  EXPECT_EQ(DeleteWorldMapNode(second, 1), kOk);
  EXPECT_EQ(ClearWorldMap(second), kOk);
  // Clearing removes the nodes, so the start is now a bad node, but the map stays registered and
  // can still be deleted below.
  EXPECT_EQ(FindWorldMapRoute(route, second, 0, 2, 0), kBadNode);
  // The id is looked up before the other arguments: the link's multiplier of 0 would be refused
  // too, yet the answer is kUnknownMap. The loop relies on 999 not having been given out as an id.
  for (const std::uint32_t code :
       {SetWorldMapNode(999, 0, {}), DeleteWorldMapNode(999, 0), SetWorldMapLink(999, 0, 1, 0, {}),
        DeleteWorldMapLink(999, 0, 1), FindWorldMapRoute(route, 999, 0, 1, 0), ClearWorldMap(999),
        DeleteWorldMap(999)}) {
    EXPECT_EQ(code, kUnknownMap);
  }
  EXPECT_EQ(DeleteWorldMap(first), kOk);
  EXPECT_EQ(DeleteWorldMap(first), kUnknownMap);
  EXPECT_EQ(DeleteWorldMap(second), kOk);
}

}  // namespace
}  // namespace kve
