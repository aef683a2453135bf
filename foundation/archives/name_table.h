// NameTable: the entries of an archive by lookup key (UTF-16 or, as Utf8NameTable, UTF-8; ASCII
// letters folded), built once and then only searched. It is an open-addressing table whose slots
// are one cache line each and hold the entry's value and its key (longer keys continue in a block
// of their own), so that a lookup usually touches a single line of memory and allocates nothing. A
// name asked for is folded as it is compared.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kve {

template <typename Unit>
class BasicNameTable {
 public:
  using Name = std::basic_string_view<Unit>;

  // Room for `count` names without growing.
  void Reserve(std::size_t count);
  // Adds a name (folded here) with its value; a name already present keeps the value it has, as
  // the first of an archive's entries of one name is the one its readers find.
  void Add(Name name, std::uint64_t value);
  // The value of the name, letter case of A-Z aside; nullopt when it is not there.
  std::optional<std::uint64_t> Find(Name name) const;
  std::size_t size() const { return count_; }

 private:
  struct alignas(64) Slot {
    std::uint64_t value;
    std::uint64_t hash;
    std::uint32_t length;         // key length + 1; 0 marks an empty slot
    std::uint32_t rest_start;     // where a key longer than the inline units goes on in long_keys_
    Unit key[40 / sizeof(Unit)];  // the key, or its first units
  };
  static_assert(sizeof(Slot) == 64);

  static std::uint64_t Hash(Name name);
  bool KeyEquals(const Slot& slot, std::uint64_t hash, Name name) const;
  void Place(const Slot& slot);

  std::vector<Slot> slots_;  // size a power of two, at most half full
  std::vector<Unit> long_keys_;
  std::size_t count_ = 0;
};

using NameTable = BasicNameTable<char16_t>;
using Utf8NameTable = BasicNameTable<char>;

extern template class BasicNameTable<char16_t>;
extern template class BasicNameTable<char>;

}  // namespace kve
