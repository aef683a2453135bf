// The route search on the half-step lattice and the search for the point where object weight
// crowds.
#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <map>

#include "foundation/numeric/rounding.h"
#include "foundation/threads/worker_pool.h"
#include "interpreter/run/parallel_script_run.h"
#include "platform/system/sync.h"
#include "strategy/space/space_manager.h"

namespace kve {

using namespace space_codes;

namespace {

// The lattice may hold at most 1025 x 1025 cells (about 33 MB of records).
constexpr double kLatticeSideLimit = 1025;

struct Offset {
  std::int32_t dx, dy;
};
// The entries run counter-clockwise from +x, so the difference of two indices measures a turn: 4
// is a right angle, 8 a reversal. Every 2nd entry gives the axes and diagonals, every 4th the axes
// alone. PlanPath relies on both, so the order has to stay.
constexpr Offset kDirections[16] = {{2, 0},  {2, 1},  {2, 2},  {1, 2},   {0, 2},   {-1, 2},
                                    {-2, 2}, {-2, 1}, {-2, 0}, {-2, -1}, {-2, -2}, {-1, -2},
                                    {0, -2}, {1, -2}, {2, -2}, {2, -1}};

// How the search last entered a cell. arrival is the kDirections index of the move that led here;
// the walk back from the goal subtracts that offset. The start cell keeps -1.
struct LatticeCell {
  std::int32_t arrival = -1;
  float cost = 0;
  bool entered = false;
  Float4 position{};
  float step_length = 0;
};

struct Job {
  std::int32_t x, y;
  Float4 previous, next;
  std::int32_t direction;
  float cost;
};

float Distance3(const Float4& a, const Float4& b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Job states. Worker 0 takes a job off the list as it takes it, tested or not.
constexpr std::uint8_t kQueued = 0;
constexpr std::uint8_t kTesting = 1;
constexpr std::uint8_t kClear = 2;
constexpr std::uint8_t kBlocked = 3;

// The FIFO of jobs. Worker 0 takes the jobs in order and does everything the search does with
// them; with a pool the other workers run the sweeps of queued jobs nobody has tested yet, in
// advance. The job list and the states are touched only under the pool's lock.
struct PathSearch {
  // Called without the lock and by several workers at once, so it may only read data that stays
  // unchanged during the search.
  std::function<bool(const Job&)> test;  // whether the move is clear
  // Takes the next job in order with its sweep result; answers the jobs to queue.
  std::function<std::vector<Job>(const Job&, bool)> take_in_order;
  DCDstrbtdPrcssng* pool = nullptr;
  std::deque<Job> jobs;
  std::deque<std::uint8_t> states;
  std::uint64_t first = 0;     // the index of jobs.front()
  std::uint64_t untested = 0;  // no job before it is queued
  bool found = false;
  bool done = false;

  std::uint32_t Lock() { return pool != nullptr ? pool->Lock() : 0; }
  void Unlock(std::uint32_t entered) {
    if (pool != nullptr) pool->Unlock(entered);
  }

  // Under the lock: marks the first queued job as being tested and copies it.
  bool TakeQueued(std::uint64_t& index, Job& job) {
    // Worker 0 may have popped jobs beyond untested. With first at 5 and untested at 3, the
    // unsigned difference would wrap around, so the scan resumes at 5.
    untested = std::max(untested, first);
    while (untested < first + states.size() && states[untested - first] != kQueued) ++untested;
    if (untested == first + states.size()) return false;
    index = untested++;
    states[index - first] = kTesting;
    job = jobs[index - first];
    return true;
  }

  // Tests one queued job ahead; false when none was queued.
  bool TestAhead() {
    std::uint64_t index = 0;
    Job job{};
    std::uint32_t entered = Lock();
    const bool taken = TakeQueued(index, job);
    Unlock(entered);
    if (!taken) return false;
    const bool clear = test(job);
    // The sweep ran unlocked on a copy, so first may have grown meanwhile and the place is
    // computed anew: job 7 taken while first was 4 sat at 3, and sits at 1 once first is 6.
    entered = Lock();
    // Worker 0 waits for a job being tested, so it is still in the list.
    states[index - first] = clear ? kClear : kBlocked;
    Unlock(entered);
    return true;
  }

  // Takes jobs strictly in FIFO order and calls take_in_order on this one thread. The other
  // workers only have sweep results ready sooner, so the route found does not depend on their
  // number or timing.
  void RunInOrder() {
    for (;;) {
      std::uint32_t entered = Lock();
      // Only this worker queues jobs, so an empty list here means that no more can come.
      if (jobs.empty() || found) {
        done = true;
        Unlock(entered);
        break;
      }
      const std::uint8_t state = states.front();
      if (state == kTesting) {
        Unlock(entered);
        if (!TestAhead()) platform::SpinPause();
        continue;
      }
      const Job job = jobs.front();
      jobs.pop_front();
      states.pop_front();
      ++first;
      Unlock(entered);
      // A job popped while still queued is out of reach of the other workers, so it is swept here.
      const bool clear = state == kQueued ? test(job) : state == kClear;
      const std::vector<Job> queued = take_in_order(job, clear);
      if (queued.empty()) continue;
      entered = Lock();
      for (const Job& q : queued) {
        jobs.push_back(q);
        states.push_back(kQueued);
      }
      Unlock(entered);
      if (pool != nullptr) pool->WakeWaiting(static_cast<std::uint32_t>(queued.size()));
    }
    if (pool != nullptr) pool->WakeWaiting(0);
  }

  void RunAhead(std::uint32_t worker) {
    for (;;) {
      std::uint32_t entered = Lock();
      const bool finished = done;
      Unlock(entered);
      if (finished) return;
      if (!TestAhead() && pool->WaitForWake(worker) == 0) {
        entered = Lock();
        const bool over = done;
        Unlock(entered);
        if (over) return;
        platform::SpinPause();
      }
    }
  }

  static std::uint32_t RunWorker(void* context, std::uint32_t worker) {
    auto* search = static_cast<PathSearch*>(context);
    if (worker == 0) {
      search->RunInOrder();
    } else {
      search->RunAhead(worker);
    }
    return 0;
  }
};

}  // namespace

// Searches breadth-first over moves in the plane at the mover's height. It starts in the middle
// cell of the lattice, stops at the first goal cell taken in order, and follows the arrival
// directions back to the start. points is written only on success.
std::uint32_t DCTELgclSpcMngr::PlanPath(std::vector<std::array<std::uint32_t, 4>>& points,
                                        const PathRequest& r) {
  if (!InUse(r.mover)) return kBadIndex;
  if (!InUse(r.target)) return kBadValue;
  const SpaceObject& m = objects_[r.mover];
  const SpaceObject& t = objects_[r.target];
  const float step = r.step == 0 ? 1.0f : r.step;
  // The number of steps that covers extent, at least 1. Extent 10 and step 1 give n = 10, half =
  // 20 and side = 41, with the mover in cell (20, 20).
  const double n = std::max(1.0, std::fabs(std::ceil(static_cast<double>(r.extent) / step)));
  // Compared as a double before the casts, so a huge or infinite extent ends here and never
  // reaches an integer. The largest n accepted is 256, since 4 * 256 + 1 = 1025.
  if (!(4 * n + 1 <= kLatticeSideLimit)) return kNoRoute;
  const std::int32_t half = static_cast<std::int32_t>(2 * n);
  const std::int32_t side = 2 * half + 1;
  const auto target_cell = [&](int axis) {
    return static_cast<std::int64_t>(
               std::lround(2.0 * (t.position[axis] - m.position[axis]) / step)) +
           half;
  };
  const std::int64_t tx = target_cell(0);
  const std::int64_t ty = target_cell(1);
  if (tx >= side || ty >= side) return kNoRoute;

  // The sum of both radii in half steps, rounded up, so the goals lie about where the objects
  // touch. Radii of 0.5 each and step 1 give k = 2.
  const std::int32_t k =
      static_cast<std::int32_t>(std::fabs(std::ceil((m.radius + t.radius) * 2.0f / step)));
  // A diagonal goal needs a smaller offset per axis to lie at a similar distance. For k = 5, 5.7 *
  // 0.7071067 is about 4.03, so kd is 4 and the goal at (4, 4) is about 5.66 cells from the
  // target.
  const std::int32_t kd = k >= 4 ? static_cast<std::int32_t>((k + 0.7) * 0.7071067) : k;
  std::array<std::array<std::int64_t, 2>, 16> goals;
  for (std::int32_t ring = 0; ring < 2; ++ring) {
    const std::int64_t a = k + ring;
    const std::int64_t b = kd + ring;
    const std::int64_t ring_offsets[8][2] = {{a, 0},  {b, b},   {0, a},  {-b, b},
                                             {-a, 0}, {-b, -b}, {0, -a}, {b, -b}};
    for (int g = 0; g < 8; ++g) {
      goals[ring * 8 + g] = {tx + ring_offsets[g][0], ty + ring_offsets[g][1]};
    }
  }

  const std::int32_t every = r.direction_set >= 2 ? 1 : (r.direction_set == 1 ? 2 : 4);
  std::vector<LatticeCell> cells(static_cast<std::size_t>(side) * side);
  const auto cell_at = [&](std::int32_t x, std::int32_t y) -> LatticeCell& {
    return cells[static_cast<std::size_t>(y) * side + x];
  };
  // A cell is entered again only if the new cost is lower by at least a whole step. With step 1
  // and a cell entered at cost 5, a move arriving at 4.5 is dropped and one arriving at 4 is
  // accepted.
  const auto entered_below = [&](std::int32_t x, std::int32_t y, float cost) {
    const LatticeCell& c = cell_at(x, y);
    return c.entered && c.cost < cost + step;
  };

  PathSearch search;
  search.test = [&](const Job& job) {
    return Blockers({job.previous, job.next, m.radius, m.level, r.mover, r.mask, r.path_flag}, true)
        .empty();
  };
  // The start is a move of no length with direction -1. If its sweep finds a blocker, nothing more
  // is queued and the result is kNoRoute.
  search.jobs.push_back({half, half, m.position, m.position, -1, 0});
  search.states.push_back(kQueued);
  std::int32_t goal_x = -1, goal_y = -1;
  search.take_in_order = [&](const Job& job, bool clear) {
    if (!clear) return std::vector<Job>{};
    const bool start = job.direction < 0;
    // Tested again although it was tested before queueing, because another job may have entered
    // the cell in between.
    if (!start && entered_below(job.x, job.y, job.cost)) return std::vector<Job>{};
    LatticeCell& cell = cell_at(job.x, job.y);
    cell = {job.direction, job.cost, true, job.next, Distance3(job.previous, job.next)};
    for (const auto& goal : goals) {
      if (goal[0] == job.x && goal[1] == job.y) {
        goal_x = job.x;
        goal_y = job.y;
        search.found = true;
        return std::vector<Job>{};
      }
    }
    std::vector<Job> queued;
    for (std::int32_t d = 0; d < 16; d += every) {
      if (!start) {
        // The turn is counted in sixteenths of a circle, and turns beyond a right angle are
        // skipped. After arriving by direction 0, d = 4 and d = 12 are allowed, 5 to 11 are not.
        const std::int32_t turn = (d - job.direction + 16) % 16;
        if (turn > 4 && turn < 12) continue;
      }
      const std::int32_t nx = job.x + kDirections[d].dx;
      const std::int32_t ny = job.y + kDirections[d].dy;
      if (nx < 0 || ny < 0 || nx >= side || ny >= side) continue;
      const Float4 vector{kDirections[d].dx * step / 2, kDirections[d].dy * step / 2, 0, 0};
      const Float4 next{job.next[0] + vector[0], job.next[1] + vector[1], job.next[2], 0};
      const float cost = job.cost + std::hypot(vector[0], vector[1]);
      if (Distance3(next, m.position) > r.extent) continue;
      if (entered_below(nx, ny, cost)) continue;
      queued.push_back({nx, ny, job.next, next, d, cost});
    }
    return queued;
  };
  DCDstrbtdPrcssng* pool = r.parallel != 0 ? GetEngineWorkerPool() : nullptr;
  // A pool cannot run inside its own run, and a parallel script's worker is in one.
  if (pool != nullptr && pool->GetWorkerCount() > 1 && !pool->IsCallingThreadInRun() &&
      !IsParallelScriptWorker()) {
    search.pool = pool;
    pool->SetJob(nullptr, nullptr);
    pool->SetIndexedJob(&PathSearch::RunWorker, &search);
    pool->Run(1);
    // search lives in this stack frame, so the pool must drop its address before the function
    // returns.
    pool->SetIndexedJob(nullptr, nullptr);
  } else {
    search.RunInOrder();
  }
  if (goal_x < 0) return kNoRoute;

  std::deque<std::array<std::uint32_t, 4>> walk;
  // If the start cell is itself a goal, the loop does not run and points comes out empty with kOk.
  for (std::int32_t x = goal_x, y = goal_y; !(x == half && y == half);) {
    const LatticeCell& c = cell_at(x, y);
    walk.push_front({SnapFixed(c.position[0]), SnapFixed(c.position[1]), SnapFixed(c.position[2]),
                     SnapFixed(c.step_length)});
    x -= kDirections[c.arrival].dx;
    y -= kDirections[c.arrival].dy;
  }
  points.assign(walk.begin(), walk.end());
  return kOk;
}

// Works on x and y alone, in two stages. Object weights are summed per grid cell to find the
// heaviest cell; then sample points inside that cell are rated by the objects whose influence
// radius reaches them. out is written only on success.
std::uint32_t DCTELgclSpcMngr::FindDensestPoint(std::array<std::uint32_t, 2>& out,
                                                const DensityRequest& r) const {
  if (r.reserved != 0) return kReservedNotZero;
  if (r.cell_size == 0) return kZeroCellSize;
  if (r.columns == 0 || r.rows == 0) return kEmptyGrid;
  if (r.sub_grid == 0 || r.sub_grid > 256) return kBadSubGrid;
  const double c = r.cell_size;
  // The grid is centred on the origin. Four columns of size 2 span -4 to 4, and x = -1.5 falls in
  // column floor(2.5 / 2) = 1.
  const double left = -static_cast<double>(r.columns) * c / 2;
  const double bottom = -static_cast<double>(r.rows) * c / 2;
  // A mask without group bits selects all groups, but an object that has no group bit itself is
  // still left out.
  const std::uint32_t groups = (r.mask & 0xFF) == 0 ? 0xFF : r.mask & 0xFF;

  // Only cells holding an object can be positive, so the grid is kept sparse.
  std::map<std::int64_t, float> grid;
  std::vector<std::pair<std::uint32_t, std::int64_t>> placed;  // object, cell index
  for (std::uint32_t i = 0; i < objects_.size(); ++i) {
    const SpaceObject& o = objects_[i];
    if (o.in_use == 0 || i == r.self || (o.flags & groups) == 0) continue;
    const double column = std::floor((o.position[0] - left) / c);
    const double row = std::floor((o.position[1] - bottom) / c);
    // The negated form also skips an object with a NaN position, since NaN fails these
    // comparisons.
    if (!(column >= 0 && column < r.columns && row >= 0 && row < r.rows)) continue;
    const std::int64_t index =
        static_cast<std::int64_t>(row) * r.columns + static_cast<std::int64_t>(column);
    grid[index] += o.weight;
    placed.push_back({i, index});
  }
  const auto value_at = [&](std::int64_t column, std::int64_t row) -> float {
    if (column < 0 || row < 0 || column >= r.columns || row >= r.rows) return 0;
    const auto it = grid.find(row * r.columns + column);
    return it == grid.end() ? 0.0f : it->second;
  };
  const auto neighbours = [&](std::int64_t column, std::int64_t row) {
    return value_at(column - 1, row) + value_at(column + 1, row) + value_at(column, row - 1) +
           value_at(column, row + 1);
  };
  std::int64_t best = -1;
  float best_value = 0;
  for (const auto& [index, value] : grid) {
    const std::int64_t column = index % r.columns;
    const std::int64_t row = index / r.columns;
    if (!(value > 0)) continue;
    // Equal cells are decided by the sum of their four side neighbours. If that is equal too, the
    // lower index stays, because the map is walked in ascending order.
    if (best < 0 || value > best_value ||
        (value == best_value &&
         neighbours(column, row) > neighbours(best % r.columns, best / r.columns))) {
      best = index;
      best_value = value;
    }
  }
  if (best < 0) return kNothingFound;
  const double best_left = left + static_cast<double>(best % r.columns) * c;
  const double best_bottom = bottom + static_cast<double>(best / r.columns) * c;
  if (r.sub_grid < 2) {
    out = {SnapFixed(static_cast<float>(best_left + c / 2)),
           SnapFixed(static_cast<float>(best_bottom + c / 2))};
    return kOk;
  }

  const std::uint32_t n = r.sub_grid;
  const double spacing = c / n;
  std::vector<float> points(static_cast<std::size_t>(n) * n, 0.0f);
  for (const auto& [object, index] : placed) {
    const std::int64_t apart = index > best ? index - best : best - index;
    // With 10 columns and best = 25, objects from cells 15, 24, 25, 26 and 35 take part.
    if (apart != 0 && apart != 1 && apart != r.columns) continue;
    const SpaceObject& o = objects_[object];
    if (!(o.influence_radius > 0)) continue;
    for (std::uint32_t py = 0; py < n; ++py) {
      for (std::uint32_t px = 0; px < n; ++px) {
        const double x = best_left + (px + 0.5) * spacing;
        const double y = best_bottom + (py + 0.5) * spacing;
        const float d = static_cast<float>(std::hypot(x - o.position[0], y - o.position[1]));
        if (d > o.influence_radius) continue;
        // The share falls evenly from the full weight at the object's centre to two thirds at its
        // influence radius. Weight 3 and radius 2 at distance 1 give 0.5 + 2 = 2.5.
        points[py * n + px] +=
            o.weight * (o.influence_radius - d) * 0.333333f / o.influence_radius +
            o.weight * 0.666667f;
      }
    }
  }
  constexpr float kTolerance = 1.0f / 16384.0f;
  const auto point_at = [&](std::int64_t px, std::int64_t py) -> float {
    if (px < 0 || py < 0 || px >= n || py >= n) return 0;
    return RoundWithinTolerance(points[py * n + px], kTolerance);
  };
  const auto point_neighbours = [&](std::int64_t px, std::int64_t py) {
    return point_at(px - 1, py) + point_at(px + 1, py) + point_at(px, py - 1) +
           point_at(px, py + 1);
  };
  std::int64_t best_point = -1;
  float best_point_value = 0;
  for (std::int64_t p = 0; p < static_cast<std::int64_t>(points.size()); ++p) {
    const float value = point_at(p % n, p / n);
    if (!(value > 0)) continue;
    if (best_point < 0 || value > best_point_value ||
        (value == best_point_value &&
         point_neighbours(p % n, p / n) > point_neighbours(best_point % n, best_point / n))) {
      best_point = p;
      best_point_value = value;
    }
  }
  // This can happen even with a heaviest cell, for instance when no object taking part has an
  // influence radius above 0.
  if (best_point < 0) return kNothingFound;
  out = {SnapFixed(static_cast<float>(best_left + (best_point % n + 0.5) * spacing)),
         SnapFixed(static_cast<float>(best_bottom + (best_point / n + 0.5) * spacing))};
  return kOk;
}

}  // namespace kve
