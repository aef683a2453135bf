/*
 * Holds one shared pointer to the views in use; it starts at the empty ones and is never null.
 */
#include "interpreter/services/debug_views.h"

namespace kve {
namespace {

DebugViews empty_views;
DebugViews* installed = &empty_views;

}  // namespace

DebugViews& GetDebugViews() { return *installed; }

void SetDebugViews(DebugViews* views) { installed = views != nullptr ? views : &empty_views; }

}  // namespace kve
