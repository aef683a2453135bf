// The world map's cheapest-route search against the Boost Graph Library on the same graphs:
// maps of 256 and 1024 nodes at seeded positions, each linked both ways to its three nearest
// with seeded multipliers 1-3 and overrides for kind 1, and seeded queries for kind 1. The
// yardstick of the goal is Boost's Bellman-Ford, the same kind of search (every node's cost by
// repeated relaxation, no priority order); Boost's Dijkstra is printed beside it without a goal.
// The route costs are checked equal within float rounding before anything is timed. Then a
// planned route among 400 objects in a space, on 4 workers of the engine pool against the
// serial search (the yardstick), after checking that both give the same route.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/bellman_ford_shortest_paths.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/ratio_reporter.h"
#include "foundation/threads/worker_pool.h"
#include "strategy/maps/world_map.h"
#include "strategy/space/space_manager.h"

namespace {

using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                    boost::property<boost::edge_weight_t, double>>;

constexpr std::int32_t kKind = 1;
// One benchmark iteration runs all 16 queries, so a reported time covers 16 searches. This holds
// for all three searches, and the ratios are unaffected.
constexpr int kQueries = 16;

// The map and the graph must describe the same links with the same costs, because routes found in
// one are priced in the other.
struct Scene {
  kve::DCWorldMapMngr map;
  Graph graph;
  std::vector<std::pair<int, int>> queries;
};

// Builds the scene for a node count once and returns the cached one afterwards. CheckCosts asks
// for each scene first, so building it is never timed. At least four nodes are needed, as every
// node takes three neighbours.
Scene& SceneOf(int nodes) {
  static std::map<int, std::unique_ptr<Scene>> scenes;
  std::unique_ptr<Scene>& slot = scenes[nodes];
  if (slot) return *slot;
  slot = std::make_unique<Scene>();
  Scene* scene = slot.get();
  std::mt19937 random(static_cast<std::uint32_t>(nodes));
  scene->map.InitMap(static_cast<std::uint32_t>(nodes), 2);
  scene->graph = Graph(static_cast<std::size_t>(nodes));
  std::vector<std::pair<float, float>> at(nodes);
  for (int i = 0; i < nodes; ++i) {
    // Braces evaluate from left to right, so x is drawn before y and a seed gives the same map
    // with any compiler.
    at[i] = {static_cast<float>(random() % 10000), static_cast<float>(random() % 10000)};
    const float position[4] = {at[i].first, at[i].second, 0, 0};
    scene->map.SetMapNode(i, position);
  }
  std::vector<std::vector<std::pair<int, float>>> links(nodes);
  // Adds a one-way link unless it exists. When 5 and 9 are each among the other's nearest, the
  // turn of 5 makes both directions and the turn of 9 finds them present. A repeat would give the
  // graph parallel edges of different weights, and RouteCost could not tell which was meant.
  auto link = [&](int a, int b) {
    for (const auto& [to, m] : links[a]) {
      if (to == b) return;
    }
    const float multiplier = 1 + static_cast<float>(random() % 3);
    const float kind_multiplier = 1 + static_cast<float>(random() % 3);
    scene->map.SetMapLink(a, b, multiplier, {{kKind, kind_multiplier}});
    // Just the override is kept for the graph, since every query is for kKind. The costs therefore
    // agree only if the map's search uses the override in place of the general multiplier.
    links[a].push_back({b, kind_multiplier});
  };
  for (int i = 0; i < nodes; ++i) {
    std::vector<std::pair<float, int>> by_distance;
    for (int j = 0; j < nodes; ++j) {
      if (j != i) {
        by_distance.push_back(
            {std::hypot(at[i].first - at[j].first, at[i].second - at[j].second), j});
      }
    }
    // Only the first three places need sorting. Equal distances fall back to the lower node
    // number, which keeps the choice repeatable.
    std::partial_sort(by_distance.begin(), by_distance.begin() + 3, by_distance.end());
    for (int k = 0; k < 3; ++k) {
      link(i, by_distance[k].second);
      link(by_distance[k].second, i);
    }
  }
  for (int a = 0; a < nodes; ++a) {
    for (const auto& [b, m] : links[a]) {
      // The weight is the distance times the override: nodes 3000 and 4000 apart on the axes with
      // override 2 give 10000. The distance is computed in float, one reason CheckCosts allows a
      // tolerance.
      const double length = std::hypot(at[a].first - at[b].first, at[a].second - at[b].second);
      boost::add_edge(a, b, m * length, scene->graph);
    }
  }
  // A query may start and end on the same node or ask for an unreachable one. CheckCosts handles
  // both cases.
  for (int q = 0; q < kQueries; ++q) {
    scene->queries.push_back(
        {static_cast<int>(random() % nodes), static_cast<int>(random() % nodes)});
  }
  return *scene;
}

// Prices a route with the graph's weights. The route lists the nodes after the start, so the first
// step goes from `from` to its first entry. Returns -1 if two successive nodes have no link.
double RouteCost(const Graph& g, const std::vector<std::int32_t>& route, int from) {
  double cost = 0;
  int at = from;
  const auto weights = boost::get(boost::edge_weight, g);
  for (const int node : route) {
    const auto [edge, found] = boost::edge(at, node, g);
    if (!found) return -1;
    cost += weights[edge];
    at = node;
  }
  return cost;
}

std::vector<double> BellmanFordCosts(const Graph& g, int from) {
  const std::size_t n = boost::num_vertices(g);
  // Called without a root vertex, Boost's Bellman-Ford leaves the initial state to its caller: 0
  // at the start, the maximum elsewhere and each node its own predecessor. Unreached nodes keep
  // the maximum, which CheckCosts relies on.
  std::vector<double> distance(n, std::numeric_limits<double>::max());
  std::vector<std::size_t> previous(n);
  for (std::size_t i = 0; i < n; ++i) previous[i] = i;
  distance[from] = 0;
  boost::bellman_ford_shortest_paths(g, static_cast<int>(n),
                                     boost::weight_map(boost::get(boost::edge_weight, g))
                                         .distance_map(distance.data())
                                         .predecessor_map(previous.data()));
  return distance;
}

std::vector<double> DijkstraCosts(const Graph& g, int from) {
  // Dijkstra's named-parameter form initialises the distances itself, so no preparation is needed
  // here.
  std::vector<double> distance(boost::num_vertices(g));
  boost::dijkstra_shortest_paths(g, from, boost::distance_map(distance.data()));
  return distance;
}

// Every query's route cost against both yardsticks; a mismatch ends the run.
void CheckCosts(int nodes) {
  Scene& scene = SceneOf(nodes);
  for (const auto& [from, to] : scene.queries) {
    std::vector<std::int32_t> route;
    const std::uint32_t code = scene.map.FindMapRoute(route, from, to, kKind);
    const double bellman = BellmanFordCosts(scene.graph, from)[to];
    const double dijkstra = DijkstraCosts(scene.graph, from)[to];
    const bool unreachable = bellman == std::numeric_limits<double>::max();
    const double ours = code == 0 ? RouteCost(scene.graph, route, from) : -1;
    // Where there is nothing to find, the search must return a nonzero code. Otherwise the cost
    // may differ by one part in 10000, so 2 on a route of 20000. A search that wrongly fails is
    // caught too, as its cost of -1 lies outside that range.
    const bool agree = (from == to || unreachable)
                           ? code != 0
                           : std::fabs(ours - bellman) <= 1e-4 * bellman &&
                                 std::fabs(ours - dijkstra) <= 1e-4 * dijkstra;
    if (!agree) {
      std::fprintf(stderr, "route costs differ on %d nodes, %d to %d: %f, %f, %f\n", nodes, from,
                   to, ours, bellman, dijkstra);
      std::exit(1);
    }
  }
}

void BM_FindMapRoute(benchmark::State& state) {
  Scene& scene = SceneOf(static_cast<int>(state.range(0)));
  std::vector<std::int32_t> route;
  for (auto _ : state) {
    for (const auto& [from, to] : scene.queries) {
      benchmark::DoNotOptimize(scene.map.FindMapRoute(route, from, to, kKind));
    }
  }
}

void BM_BoostBellmanFord(benchmark::State& state) {
  Scene& scene = SceneOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Only the start matters to Boost here, because one run yields the costs to every node.
    for (const auto& query : scene.queries) {
      benchmark::DoNotOptimize(BellmanFordCosts(scene.graph, query.first));
    }
  }
}

void BM_BoostDijkstra(benchmark::State& state) {
  Scene& scene = SceneOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (const auto& query : scene.queries) {
      benchmark::DoNotOptimize(DijkstraCosts(scene.graph, query.first));
    }
  }
}

// The mover at the origin, the target 30 to the right, 400 objects scattered between.
kve::DCTELgclSpcMngr& Crowd() {
  static kve::DCTELgclSpcMngr space;
  // Fills the space on the first call. That happens in main's comparison of the two plans, before
  // anything is timed.
  static bool made = false;
  if (made) return space;
  made = true;
  std::mt19937 random(400);
  space.CreateObject(0, {0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0});
  space.CreateObject(1, {30, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0});
  for (std::uint32_t i = 2; i < 402; ++i) {
    const float x = static_cast<float>(random() % 700) / 10 - 20;
    const float y = static_cast<float>(random() % 700) / 10 - 35;
    // Keeps a clear circle of radius 3 around the mover and the target. A skipped place still uses
    // up its number, so the numbers have gaps and slightly fewer than 400 objects may be created.
    // Positions span -20 to 49.9 across and -35 to 34.9 along y.
    if (std::hypot(x, y) < 3 || std::hypot(x - 30, y) < 3) continue;
    space.CreateObject(i, {x, y, 0, 1, 0, 0, 1, 0, 0, 1, 0});
  }
  return space;
}

// Plans from object 0 to object 1 with settings that differ only in the last value, 0 for serial
// and 1 for parallel. An empty result means no route.
std::vector<std::array<std::uint32_t, 4>> PlanCrowd(std::uint32_t parallel) {
  std::vector<std::array<std::uint32_t, 4>> points;
  Crowd().PlanPath(points, {0, 1, 36, 1, 0, 1, 2, parallel});
  return points;
}

void BM_PlanPath(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(PlanCrowd(static_cast<std::uint32_t>(state.range(0))));
}

// Real time is needed because the parallel plan works on pool threads, which the calling thread's
// CPU time would leave out. It also appends /real_time to the names, which the comparison in main
// has to include.
BENCHMARK(BM_PlanPath)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindMapRoute)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoostBellmanFord)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoostDijkstra)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  CheckCosts(256);
  CheckCosts(1024);
  // The processor count must be set before the pool is created for the pool to have 4 workers on
  // any machine.
  kve::SetLogicalProcessorCountForTesting(4);
  kve::CreateEngineWorkerPool();
  const auto serial = PlanCrowd(0);
  if (serial.empty() || PlanCrowd(1) != serial) {
    std::fprintf(stderr, "the planned routes differ, or there is none\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  kve::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::vector<kve::bench::Comparison> comparisons;
  // The names must match the registered ones exactly, as PrintRatios silently leaves out a
  // comparison whose benchmark it cannot find. That also covers benchmarks removed by a filter.
  for (const std::string n : {"256", "1024"}) {
    comparisons.push_back({"world map route, " + n + " nodes, to Bellman-Ford (goal < 1)",
                           "BM_FindMapRoute/" + n, "BM_BoostBellmanFord/" + n});
    comparisons.push_back({"world map route, " + n + " nodes, to Dijkstra (no goal)",
                           "BM_FindMapRoute/" + n, "BM_BoostDijkstra/" + n});
  }
  comparisons.push_back({"planned route, 400 objects, 4 workers to serial (goal < 0.67)",
                         "BM_PlanPath/1/real_time", "BM_PlanPath/0/real_time"});
  reporter.PrintRatios(comparisons);
  // The pool has to outlive the benchmark runs, since BM_PlanPath/1 works on it.
  kve::DeleteEngineWorkerPool();
  benchmark::Shutdown();
  return 0;
}
