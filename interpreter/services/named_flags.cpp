/*
 * Forwards script requests for named flag bits to the engine's flag store, and requests about
 * system names to the string table kSystemStringListId. The store is fetched anew on each call;
 * while there is none, reading and setting bits answer kNoSuchName, just as for an unknown array.
 */
#include "interpreter/services/named_flags.h"

#include "foundation/saves/flag_store.h"
#include "interpreter/services/string_tables.h"

namespace kve {

ResultCode GetNamedFlag(std::uint32_t& value, std::string_view name, std::uint32_t index) {
  DCFlag* store = GetFlagStore();
  return store != nullptr ? store->GetBit(value, name, index) : DCFlag::kNoSuchName;
}

ResultCode SetNamedFlag(std::string_view name, std::uint32_t index, std::uint32_t value) {
  DCFlag* store = GetFlagStore();
  return store != nullptr ? store->SetBit(name, index, value) : DCFlag::kNoSuchName;
}

ResultCode SetNamedFlagRange(std::string_view name, std::uint32_t first, std::uint32_t value,
                             std::uint32_t count) {
  DCFlag* store = GetFlagStore();
  return store != nullptr ? store->SetBits(name, first, value, count) : DCFlag::kNoSuchName;
}

std::uint32_t ResizeNamedFlagArray(std::string_view name, std::uint32_t bit_count) {
  DCFlag* store = GetFlagStore();
  // The null test comes first, so Resize never runs without a store; every code other than
  // kResultOk becomes 0.
  return store != nullptr && store->Resize(name, bit_count) == kResultOk ? 1 : 0;
}

std::uint32_t IsSystemNameRegistered(const char* name) {
  return FindInSystemStringList(name) == kResultOk ? 1 : 0;
}

std::uint32_t RegisterSystemName(const char* name) {
  AddToStringTable(kSystemStringListId, name);
  return 1;
}

}  // namespace kve
