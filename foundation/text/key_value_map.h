// CKeyValueMap: the engine's small dictionary. Keys are byte strings compared exactly (letter
// case matters); values are either NUL-terminated texts or blocks of one fixed size. Entries
// keep the order in which their keys were first set, which GetAt exposes.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <string_view>

#include "foundation/engine/result_code.h"

namespace kve {

class CKeyValueMap {
 public:
  static constexpr ResultCode kNoSuchKey = 0x80000001;
  static constexpr ResultCode kIndexPastEnd = 0x80000002;

  // value_size 0 makes a text dictionary; any other value a dictionary of blocks of exactly
  // that many bytes.
  explicit CKeyValueMap(std::uint32_t value_size = 0) : value_size_(value_size) {}

  // Empties the dictionary and sets its value size.
  void Init(std::uint32_t value_size);

  // A new key is appended at the end. Text dictionaries store a copy of the NUL-terminated text
  // (a null value stores an empty text), replacing the old text, so a pointer to the old one is
  // no longer valid. Fixed-size dictionaries copy value_size bytes over the old value in place
  // (a null value stores zeros).
  void Set(std::string_view key, const void* value);

  // The stored value itself (NUL-terminated for texts), valid until the entry is replaced,
  // removed or cleared; null when the key is absent.
  void* FindValue(std::string_view key);
  const void* FindValue(std::string_view key) const;

  // kNoSuchKey when absent. With out set, copies the value: value_size bytes, or the text with
  // its terminator (out must have room for it; FindValue gives its length).
  ResultCode Get(void* out, std::string_view key) const;
  // As Get for the index-th entry in list order; kIndexPastEnd past the last one.
  ResultCode GetAt(void* out, std::uint32_t index) const;

  ResultCode Remove(std::string_view key);
  void Clear();

  std::uint32_t value_size() const { return value_size_; }

 private:
  struct Entry {
    std::uint32_t hash;
    std::string key;
    std::string value;  // the text, or value_size_ bytes; std::string keeps a terminator after
  };

  std::list<Entry>::iterator Find(std::string_view key);
  std::list<Entry>::const_iterator Find(std::string_view key) const;
  void CopyOut(void* out, const Entry& entry) const;

  std::uint32_t value_size_;
  std::list<Entry> entries_;  // insertion order; nodes never move, so value pointers hold
};

}  // namespace kve
