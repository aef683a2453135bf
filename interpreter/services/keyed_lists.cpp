/*
 * Keeps the keyed lists, each a map of fixed-size records, in one registry and reaches them by id.
 * An operation on a list first searches the registry for the id and returns kNoSuchKeyedList
 * before touching any map. The registry has no lock, so calls must not overlap between threads.
 */
#include "interpreter/services/keyed_lists.h"

#include <list>

#include "foundation/text/key_value_map.h"

namespace kve {
namespace {

struct KeyedList {
  std::uint32_t id;
  CKeyValueMap map;
};

struct Registry {
  std::uint32_t last_id = 0;
  std::list<KeyedList> lists;  // newest first
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

CKeyValueMap* FindList(std::uint32_t id) {
  for (KeyedList& list : TheRegistry().lists) {
    if (list.id == id) return &list.map;
  }
  return nullptr;
}

}  // namespace

ResultCode CreateKeyedList(std::uint32_t& id, std::uint32_t record_size) {
  if (record_size < kMinKeyedListRecordSize) return kKeyedListRecordSizeRefused;
  Registry& registry = TheRegistry();
  // The counter is raised before use, so the first id is 1, and deleting a list does not free its
  // id for the next one.
  registry.lists.push_front({++registry.last_id, CKeyValueMap(record_size)});
  id = registry.last_id;
  return kResultOk;
}

ResultCode DeleteKeyedList(std::uint32_t id) {
  std::list<KeyedList>& lists = TheRegistry().lists;
  for (auto it = lists.begin(); it != lists.end(); ++it) {
    if (it->id == id) {
      // The erase invalidates the iterator, so the loop must be left at once.
      lists.erase(it);
      return kResultOk;
    }
  }
  return kNoSuchKeyedList;
}

ResultCode GetKeyedListRecordSize(std::uint32_t& size, std::uint32_t id) {
  const CKeyValueMap* map = FindList(id);
  if (map == nullptr) return kNoSuchKeyedList;
  size = map->value_size();
  return kResultOk;
}

ResultCode SetKeyedListEntry(std::uint32_t id, std::string_view key,
                             std::span<const std::uint8_t> record) {
  CKeyValueMap* map = FindList(id);
  if (map == nullptr) return kNoSuchKeyedList;
  // The span's length is not passed on, so the caller has to match the record to the list's record
  // size beforehand.
  map->Set(key, record.data());
  return kResultOk;
}

ResultCode RemoveKeyedListEntry(std::uint32_t id, std::string_view key) {
  CKeyValueMap* map = FindList(id);
  if (map == nullptr) return kNoSuchKeyedList;
  return map->Remove(key) == kResultOk ? kResultOk : kNoSuchKeyedListEntry;
}

ResultCode GetKeyedListEntry(std::span<std::uint8_t> out, std::uint32_t id, const char* key,
                             std::uint32_t index) {
  const CKeyValueMap* map = FindList(id);
  if (map == nullptr) return kNoSuchKeyedList;
  // A null key selects the entry by index; with a key the index is ignored.
  const ResultCode code =
      key != nullptr ? map->Get(out.data(), key) : map->GetAt(out.data(), index);
  return code == kResultOk ? kResultOk : kNoSuchKeyedListEntry;
}

void DeleteAllKeyedLists() {
  TheRegistry().lists.clear();
  // Numbering starts over, so an id kept from before this call can later name a different list.
  TheRegistry().last_id = 0;
}

}  // namespace kve
