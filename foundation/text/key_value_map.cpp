/*
 * Keeps key and value entries in a list, in the order their keys were first set, and finds them by
 * walking it. The value size chosen in Init decides how Set and CopyOut treat a value: 0 means a
 * NUL-terminated string, any other size a block of exactly that many bytes. Setting an existing
 * key changes its value but not its place.
 */
#include "foundation/text/key_value_map.h"

#include <algorithm>
#include <cstring>

namespace kve {
namespace {

// h := h * 233 + c over the key's bytes taken as signed; the stored hash makes most mismatches
// cheap before the keys are compared.
std::uint32_t KeyHash(std::string_view key) {
  std::uint32_t hash = 0;
  for (const char c : key) {
    // The key "ab" gives 97 * 233 + 98 = 22699. A byte of 0x80 or more adds a negative number, and
    // the unsigned sum wraps.
    hash = hash * 233u +
           static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
  }
  return hash;
}

}  // namespace

void CKeyValueMap::Init(std::uint32_t value_size) {
  // Entries must go before the size changes, since existing values were laid out for the old one.
  entries_.clear();
  value_size_ = value_size;
}

void CKeyValueMap::Set(std::string_view key, const void* value) {
  auto entry = Find(key);
  if (entry == entries_.end()) {
    entries_.push_back(Entry{KeyHash(key), std::string(key), std::string()});
    entry = std::prev(entries_.end());
    // A fixed-size value gets its full length once, so later Sets copy into it without resizing.
    if (value_size_ != 0) entry->value.resize(value_size_);
  }
  if (value_size_ == 0) {
    entry->value = value ? static_cast<const char*>(value) : "";
  } else if (value) {
    std::memcpy(entry->value.data(), value, value_size_);
  } else {
    // A null value zeroes the block, so no bytes of an earlier value remain.
    std::fill(entry->value.begin(), entry->value.end(), '\0');
  }
}

void* CKeyValueMap::FindValue(std::string_view key) {
  auto entry = Find(key);
  // The pointer leads into the entry itself. Adding other keys leaves it valid, as list nodes do
  // not move; removing this key ends it.
  return entry == entries_.end() ? nullptr : entry->value.data();
}

const void* CKeyValueMap::FindValue(std::string_view key) const {
  auto entry = Find(key);
  return entry == entries_.end() ? nullptr : entry->value.data();
}

ResultCode CKeyValueMap::Get(void* out, std::string_view key) const {
  auto entry = Find(key);
  if (entry == entries_.end()) return kNoSuchKey;
  CopyOut(out, *entry);
  return kResultOk;
}

ResultCode CKeyValueMap::GetAt(void* out, std::uint32_t index) const {
  if (index >= entries_.size()) return kIndexPastEnd;
  // The index counts from the oldest entry and is reached step by step; a removal shifts the later
  // ones down.
  CopyOut(out, *std::next(entries_.begin(), index));
  return kResultOk;
}

ResultCode CKeyValueMap::Remove(std::string_view key) {
  auto entry = Find(key);
  if (entry == entries_.end()) return kNoSuchKey;
  entries_.erase(entry);
  return kResultOk;
}

void CKeyValueMap::Clear() { entries_.clear(); }

std::list<CKeyValueMap::Entry>::iterator CKeyValueMap::Find(std::string_view key) {
  const std::uint32_t hash = KeyHash(key);
  // The key comparison still decides, because different keys can share a hash.
  return std::find_if(entries_.begin(), entries_.end(),
                      [&](const Entry& e) { return e.hash == hash && e.key == key; });
}

std::list<CKeyValueMap::Entry>::const_iterator CKeyValueMap::Find(std::string_view key) const {
  const std::uint32_t hash = KeyHash(key);
  return std::find_if(entries_.begin(), entries_.end(),
                      [&](const Entry& e) { return e.hash == hash && e.key == key; });
}

void CKeyValueMap::CopyOut(void* out, const Entry& entry) const {
  if (out == nullptr) return;
  // The string form copies its terminator too, so "abc" needs 4 bytes at out.
  const std::size_t size = value_size_ != 0 ? value_size_ : entry.value.size() + 1;
  std::memcpy(out, entry.value.c_str(), size);
}

}  // namespace kve
