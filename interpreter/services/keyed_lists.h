// The keyed-list registry: lists of fixed-size records under text keys that scripts create by
// id, fill, read by key or by position (oldest key first) and delete. The first list after start
// or after DeleteAllKeyedLists gets id 1. Main thread only; no lock.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "foundation/engine/result_code.h"

namespace kve {

inline constexpr ResultCode kKeyedListRecordSizeRefused = 0x80000001;
inline constexpr ResultCode kNoSuchKeyedList = 0x80000002;
inline constexpr ResultCode kNoSuchKeyedListEntry = 0x80000003;
// The smallest record size a list takes.
inline constexpr std::uint32_t kMinKeyedListRecordSize = 2;

// A new list of records of record_size bytes (2 or more); its id goes to id.
ResultCode CreateKeyedList(std::uint32_t& id, std::uint32_t record_size);
ResultCode DeleteKeyedList(std::uint32_t id);
// The list's record size, or kNoSuchKeyedList.
ResultCode GetKeyedListRecordSize(std::uint32_t& size, std::uint32_t id);
// Stores the record (record-size bytes) under the key; a new key goes last.
ResultCode SetKeyedListEntry(std::uint32_t id, std::string_view key,
                             std::span<const std::uint8_t> record);
ResultCode RemoveKeyedListEntry(std::uint32_t id, std::string_view key);
// The record of the key, or without a key (nullptr) the record at position index; out holds the
// record size.
ResultCode GetKeyedListEntry(std::span<std::uint8_t> out, std::uint32_t id, const char* key,
                             std::uint32_t index);
void DeleteAllKeyedLists();

}  // namespace kve
