/*
 * Replaces a holder's block only after the new allocation has succeeded, without throwing.
 */
#include "foundation/files/data_holder.h"

#include <new>

namespace kve {

bool DataHolder::Allocate(std::size_t size) {
  std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[size]);
  if (!block) return false;
  owned = std::move(block);
  buffer = owned.get();
  return true;
}

}  // namespace kve
