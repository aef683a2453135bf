// The line heights of finished layouts, kept for scripts to take: when size-aware line heights
// are on, a layout stores the height of each of its lines as a result under a new id (from 1)
// and reports the id instead of its line count. At most 16 results wait; a 17th drops the
// oldest. The results live among the engine-wide objects (EngineObject::kPendingTextLayouts).
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

namespace kve {
class EngineObjects;
}

namespace kve::layout {

class LayoutResults {
 public:
  static constexpr std::size_t kCapacity = 16;

  // Stores the heights under the next id and returns it.
  std::uint32_t Store(std::vector<std::uint32_t> heights);
  // The number of lines of the result; with out, its heights are copied and the result removed.
  // 0 for an unknown id.
  std::uint32_t Take(std::vector<std::uint32_t>* out, std::uint32_t id);
  void Clear() { results_.clear(); }

 private:
  struct Result {
    std::uint32_t id;
    std::vector<std::uint32_t> heights;
  };
  std::uint32_t last_id_ = 0;
  std::deque<Result> results_;
};

// Registers the engine-wide place of the results.
void RegisterLayoutResults(EngineObjects& objects);
// The engine's results; null while the engine-wide objects are not built.
LayoutResults* GetLayoutResults();
// Take on the engine's results (0 without them).
std::uint32_t TakeLayoutResult(std::vector<std::uint32_t>* out, std::uint32_t id);
// Drops every stored result (shutdown).
void FreeLayoutResults();

}  // namespace kve::layout
