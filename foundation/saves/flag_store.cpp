/*
 * Keeps the single DCFlag in a function-local static owner; freeing it leaves pointers from
 * earlier GetFlagStore calls dangling.
 */
#include "foundation/saves/flag_store.h"

#include <memory>

namespace kve {
namespace {

std::unique_ptr<DCFlag>& Store() {
  static std::unique_ptr<DCFlag> store;
  return store;
}

}  // namespace

void CreateFlagStore() {
  if (!Store()) Store() = std::make_unique<DCFlag>();
}

void FreeFlagStore() { Store().reset(); }

DCFlag* GetFlagStore() { return Store().get(); }

}  // namespace kve
