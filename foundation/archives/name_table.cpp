/*
 * Keeps names, folded to lower case, with their values in an open-addressing table probed
 * linearly. Add and Find both start at the slot given by the hash's low bits and step on, wrapping
 * at the end, until KeyEquals matches or an empty slot ends the search; the table stays at least
 * half empty, so such a slot exists. When Reserve grows the table, Place puts the slots back by
 * their stored hash, while long_keys_ is left alone and their offsets into it stay valid.
 */
#include "foundation/archives/name_table.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace kve {
namespace {

template <typename Unit>
inline Unit Fold(Unit unit) {
  return unit >= Unit{'A'} && unit <= Unit{'Z'} ? static_cast<Unit>(unit - 'A' + 'a') : unit;
}

constexpr std::size_t kMinSlots = 16;

}  // namespace

template <typename Unit>
std::uint64_t BasicNameTable<Unit>::Hash(Name name) {
  // FNV-1a over the folded units, then mixed so that both halves are usable.
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (Unit unit : name) {
    // The unsigned type stops a negative char from sign-extending: 0xE9 enters as 233 and changes
    // just the low byte.
    hash ^= static_cast<std::make_unsigned_t<Unit>>(Fold(unit));
    hash *= 0x100000001B3ull;
  }
  hash ^= hash >> 29;
  hash *= 0xBF58476D1CE4E5B9ull;
  return hash ^ (hash >> 32);
}

template <typename Unit>
bool BasicNameTable<Unit>::KeyEquals(const Slot& slot, std::uint64_t hash, Name name) const {
  if (slot.hash != hash || slot.length != name.size() + 1) return false;
  const std::size_t inline_units = std::min(name.size(), std::size(slot.key));
  for (std::size_t i = 0; i < inline_units; ++i) {
    if (slot.key[i] != Fold(name[i])) return false;
  }
  // A UTF-16 slot holds 20 units inline, so a name of 25 has its last 5 compared here.
  const Unit* rest = long_keys_.data() + slot.rest_start;
  for (std::size_t i = inline_units; i < name.size(); ++i) {
    if (rest[i - inline_units] != Fold(name[i])) return false;
  }
  return true;
}

template <typename Unit>
void BasicNameTable<Unit>::Reserve(std::size_t count) {
  // Doubling keeps the size a power of two, which the index masks rely on; 20 names need 40 slots
  // and get 64.
  std::size_t size = kMinSlots;
  while (size < count * 2) size *= 2;
  if (size <= slots_.size()) return;
  std::vector<Slot> old(size);
  old.swap(slots_);
  for (const Slot& slot : old) {
    if (slot.length != 0) Place(slot);
  }
}

template <typename Unit>
void BasicNameTable<Unit>::Place(const Slot& slot) {
  std::size_t at = slot.hash & (slots_.size() - 1);
  while (slots_[at].length != 0) at = (at + 1) & (slots_.size() - 1);
  slots_[at] = slot;
}

template <typename Unit>
void BasicNameTable<Unit>::Add(Name name, std::uint64_t value) {
  // Growing comes before the probe because it moves slots, which would leave an index found
  // earlier stale.
  if ((count_ + 1) * 2 > slots_.size()) Reserve(std::max(count_ + 1, slots_.size()));
  const std::uint64_t hash = Hash(name);
  std::size_t at = hash & (slots_.size() - 1);
  for (; slots_[at].length != 0; at = (at + 1) & (slots_.size() - 1)) {
    if (KeyEquals(slots_[at], hash, name)) return;
  }
  Slot& slot = slots_[at];
  std::memset(&slot, 0, sizeof slot);
  slot.value = value;
  slot.hash = hash;
  slot.length = static_cast<std::uint32_t>(name.size() + 1);
  const std::size_t inline_units = std::min(name.size(), std::size(slot.key));
  for (std::size_t i = 0; i < inline_units; ++i) slot.key[i] = Fold(name[i]);
  slot.rest_start = static_cast<std::uint32_t>(long_keys_.size());
  for (std::size_t i = inline_units; i < name.size(); ++i) long_keys_.push_back(Fold(name[i]));
  ++count_;
}

template <typename Unit>
std::optional<std::uint64_t> BasicNameTable<Unit>::Find(Name name) const {
  // Without slots the mask would be 0 - 1, all ones, and the probe would read outside the vector.
  if (slots_.empty()) return std::nullopt;
  const std::uint64_t hash = Hash(name);
  for (std::size_t at = hash & (slots_.size() - 1); slots_[at].length != 0;
       at = (at + 1) & (slots_.size() - 1)) {
    if (KeyEquals(slots_[at], hash, name)) return slots_[at].value;
  }
  return std::nullopt;
}

template class BasicNameTable<char16_t>;
template class BasicNameTable<char>;

}  // namespace kve
