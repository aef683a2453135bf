/*
 * Parses a serialised block into a process-wide map from group name to a key and value map, then
 * answers lookups from it. Names and keys pass through the same UTF-8 conversion when loading and
 * when searching, while values keep their stored bytes. Nothing here locks the shared map.
 */
#include "foundation/text/group_text.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/text/key_value_map.h"
#include "foundation/text/text_conversion.h"

namespace kve {
namespace {

std::map<std::string, CKeyValueMap>& Groups() {
  static std::map<std::string, CKeyValueMap> groups;
  return groups;
}

// Names and keys are compared in UTF-8; text that does not convert is kept as it is.
std::string Utf8Key(const char* text) {
  // Storing and searching must both use this helper, or equal names in different encodings would
  // miss each other.
  std::optional<std::string> converted = ConvertToCodePage(text, kEncodingUtf8);
  return converted ? std::move(*converted) : std::string(text);
}

// Reads the block front to back; every read checks the bytes that are left.
class BlockReader {
 public:
  BlockReader(const void* block, std::size_t size)
      : p_(static_cast<const char*>(block)), left_(size) {}

  std::optional<std::uint32_t> U32() {
    if (left_ < 4) return std::nullopt;
    const auto* b = reinterpret_cast<const unsigned char*>(p_);
    // Bytes 02 01 00 00 give 258. The top byte is widened to unsigned before its shift, so a value
    // of 0x80 or more does not shift into an int's sign bit.
    const std::uint32_t value = b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t{b[3]} << 24);
    Skip(4);
    return value;
  }
  // A string whose terminator lies inside the block; the result includes the terminator.
  const char* String() {
    // The search is bounded by the bytes left, so an unterminated string gives null.
    const void* end = std::memchr(p_, '\0', left_);
    if (end == nullptr) return nullptr;
    const char* text = p_;
    Skip(static_cast<const char*>(end) - p_ + 1);
    return text;
  }
  bool AtEnd() const { return left_ == 0; }

 private:
  void Skip(std::size_t n) {
    p_ += n;
    left_ -= n;
  }

  const char* p_;
  std::size_t left_;
};

}  // namespace

bool LoadGroupTextTable(const void* block, std::size_t size) {
  if (block == nullptr) {
    FreeGroupTextTable();
    return true;
  }
  BlockReader reader(block, size);
  const std::optional<std::uint32_t> group_count = reader.U32();
  if (!group_count) return false;
  for (std::uint32_t g = 0; g < *group_count; ++g) {
    const char* name = reader.String();
    const std::optional<std::uint32_t> entry_count = name ? reader.U32() : std::nullopt;
    if (!entry_count) return false;
    // Value size 0 makes Set copy each value as a NUL-terminated string.
    CKeyValueMap texts(0);
    for (std::uint32_t e = 0; e < *entry_count; ++e) {
      const char* key = reader.String();
      const char* value = key ? reader.String() : nullptr;
      if (value == nullptr) return false;
      // A key repeated within a group keeps its last value.
      texts.Set(Utf8Key(key), value);
    }
    // The group is stored only once all its entries are read, so a fault inside it leaves any
    // older group of that name in place.
    Groups().insert_or_assign(Utf8Key(name), std::move(texts));
  }
  return reader.AtEnd();
}

const char* FindGroupText(const char* group, const char* key) {
  if (group == nullptr || key == nullptr) return nullptr;
  const auto found = Groups().find(Utf8Key(group));
  if (found == Groups().end()) return nullptr;
  return static_cast<const char*>(found->second.FindValue(Utf8Key(key)));
}

void FreeGroupTextTable() { Groups().clear(); }

}  // namespace kve
