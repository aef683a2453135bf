/*
 * Keeps finished results in a queue with the oldest at the front, and finds them by id when they
 * are taken. The free functions reach the one shared queue through the engine objects and do
 * nothing while it is absent.
 */
#include "text/layout/layout_results.h"

#include <algorithm>
#include <utility>

#include "foundation/engine/engine_objects.h"

namespace kve::layout {

std::uint32_t LayoutResults::Store(std::vector<std::uint32_t> heights) {
  if (results_.size() >= kCapacity) results_.pop_front();
  // Incrementing first makes 1 the first id.
  results_.push_back(Result{++last_id_, std::move(heights)});
  return last_id_;
}

std::uint32_t LayoutResults::Take(std::vector<std::uint32_t>* out, std::uint32_t id) {
  const auto it = std::find_if(results_.begin(), results_.end(),
                               [id](const Result& result) { return result.id == id; });
  if (it == results_.end()) return 0;
  // The count is read before the move below empties the vector. Without out the result stays, so a
  // caller can ask for the size first and take the heights later.
  const auto count = static_cast<std::uint32_t>(it->heights.size());
  if (out != nullptr) {
    *out = std::move(it->heights);
    results_.erase(it);
  }
  return count;
}

void RegisterLayoutResults(EngineObjects& objects) {
  objects.Register<LayoutResults>(EngineObject::kPendingTextLayouts);
}

LayoutResults* GetLayoutResults() {
  return EngineObjects::Instance().Get<LayoutResults>(EngineObject::kPendingTextLayouts);
}

std::uint32_t TakeLayoutResult(std::vector<std::uint32_t>* out, std::uint32_t id) {
  LayoutResults* results = GetLayoutResults();
  return results != nullptr ? results->Take(out, id) : 0;
}

void FreeLayoutResults() {
  if (LayoutResults* results = GetLayoutResults()) results->Clear();
}

}  // namespace kve::layout
