/*
 * Holds named bit arrays in a list whose order carries meaning: Find moves its hit to the front,
 * and Store counts on Resize leaving the array there. Serialise writes the list in that order.
 * Both restore calls first have ParseRecords check the whole block and collect views into it, and
 * only then change any array, so a damaged block has no partial effect.
 */
#include "foundation/saves/dc_flag.h"

#include <algorithm>
#include <cstring>

#include "foundation/numeric/little_endian.h"

namespace kve {
namespace {

constexpr std::uint32_t kMaxRun = 65536;

std::string_view UpToNul(std::string_view name) { return name.substr(0, name.find('\0')); }

// Widened to 64 bits so that adding 7 to a count near the 32-bit limit cannot wrap; 9 bits need 2
// bytes.
std::size_t ByteCount(std::uint32_t bit_count) {
  return static_cast<std::size_t>((std::uint64_t{bit_count} + 7) / 8);
}

// Index 10 is the third bit of its byte, so the mask is 0x20.
std::uint8_t Mask(std::uint32_t index) { return static_cast<std::uint8_t>(0x80 >> (index % 8)); }

}  // namespace

std::uint32_t DCFlag::HashName(std::string_view name) {
  std::uint32_t hash = 0;
  for (char c : UpToNul(name)) {
    // Bytes are sign-extended whether or not plain char is signed, so the hash is the same on
    // every platform: 0xFF adds -1, modulo 2^32. "AB" gives 65 * 233 + 66 = 15211.
    hash = hash * 233 + static_cast<std::uint32_t>(static_cast<std::int32_t>(
                            static_cast<std::int8_t>(static_cast<unsigned char>(c))));
  }
  return hash;
}

DCFlag::FlagArray* DCFlag::Find(std::string_view name) {
  name = UpToNul(name);
  const std::uint32_t hash = HashName(name);
  for (auto it = arrays_.begin(); it != arrays_.end(); ++it) {
    // The hash only rejects quickly; the name comparison decides when two names share a hash.
    if (it->hash == hash && it->name == name) {
      // Splicing relinks the node without copying it, so pointers to arrays stay valid.
      arrays_.splice(arrays_.begin(), arrays_, it);
      return &arrays_.front();
    }
  }
  return nullptr;
}

// On success the array is at the front, whether Find moved it there or it was just added. A count
// of 0 is refused before the lookup, so no stored array is ever given zero bits here.
ResultCode DCFlag::Resize(std::string_view name, std::uint32_t bit_count) {
  if (bit_count == 0) return kNoBits;
  FlagArray* array = Find(name);
  if (array == nullptr) {
    name = UpToNul(name);
    arrays_.push_front({HashName(name), std::string(name), 0, {}});
    array = &arrays_.front();
  }
  array->bit_count = bit_count;
  array->bits.resize(ByteCount(bit_count), 0);
  return kResultOk;
}

ResultCode DCFlag::Store(std::string_view name, std::uint32_t bit_count,
                         std::span<const std::uint8_t> bytes) {
  const ResultCode result = Resize(name, bit_count);
  if (result != kResultOk) return result;
  std::vector<std::uint8_t>& bits = arrays_.front().bits;
  // When the input is shorter than the array, an existing array keeps its old bytes beyond it.
  std::copy_n(bytes.begin(), std::min(bytes.size(), bits.size()), bits.begin());
  return kResultOk;
}

// Even a read moves the array to the front and so changes the serialised order. On an error the
// output bit is left untouched.
ResultCode DCFlag::GetBit(std::uint32_t& bit, std::string_view name, std::uint32_t index) {
  const FlagArray* array = Find(name);
  if (array == nullptr) return kNoSuchName;
  if (index >= array->bit_count) return kIndexOutOfRange;
  bit = (array->bits[index / 8] & Mask(index)) != 0 ? 1 : 0;
  return kResultOk;
}

ResultCode DCFlag::SetBit(std::string_view name, std::uint32_t index, std::uint32_t value) {
  FlagArray* array = Find(name);
  if (array == nullptr) return kNoSuchName;
  if (index >= array->bit_count) return kIndexOutOfRange;
  if (value != 0) {
    array->bits[index / 8] |= Mask(index);
  } else {
    array->bits[index / 8] &= static_cast<std::uint8_t>(~Mask(index));
  }
  return kResultOk;
}

ResultCode DCFlag::SetBits(std::string_view name, std::uint32_t first, std::uint32_t value,
                           std::uint32_t count) {
  FlagArray* array = Find(name);
  if (array == nullptr) return kNoSuchName;
  if (first >= array->bit_count) return kIndexOutOfRange;
  // The whole run is checked before any bit changes. The sum is taken in 64 bits because
  // 4294967290 + 10 would wrap to 4 in 32; once it passes, the loop's 32-bit end cannot wrap
  // either.
  if (count < 1 || count > kMaxRun || std::uint64_t{first} + count > array->bit_count) {
    return kBadRun;
  }
  for (std::uint32_t index = first; index < first + count; ++index) {
    if (value != 0) {
      array->bits[index / 8] |= Mask(index);
    } else {
      array->bits[index / 8] &= static_cast<std::uint8_t>(~Mask(index));
    }
  }
  return kResultOk;
}

std::vector<std::uint8_t> DCFlag::Serialise() const {
  std::size_t size = 4;
  // Must match the writes below byte for byte, since they advance without bounds checks. One array
  // "ab" of 9 bits makes 4 + 2 + 1 + 4 + 2 = 13 bytes.
  for (const FlagArray& array : arrays_) size += array.name.size() + 1 + 4 + array.bits.size();
  std::vector<std::uint8_t> out(size);
  std::uint8_t* p = out.data();
  WriteU32Le(p, static_cast<std::uint32_t>(arrays_.size()));
  p += 4;
  for (const FlagArray& array : arrays_) {
    std::memcpy(p, array.name.data(), array.name.size());
    p += array.name.size();
    *p++ = 0;
    WriteU32Le(p, array.bit_count);
    p += 4;
    std::memcpy(p, array.bits.data(), array.bits.size());
    p += array.bits.size();
  }
  return out;
}

// The offset never passes the end of the data, so the remaining length can be found by subtraction
// without underflow. On false, records may already hold the entries read before the damage.
bool DCFlag::ParseRecords(std::span<const std::uint8_t> data, std::vector<Record>& records) {
  if (data.size() < 4) return false;
  const std::uint32_t count = ReadU32Le(data.data());
  std::size_t at = 4;
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto* name_begin = reinterpret_cast<const char*>(data.data() + at);
    const auto* terminator =
        static_cast<const std::uint8_t*>(std::memchr(data.data() + at, 0, data.size() - at));
    if (terminator == nullptr) return false;
    const std::string_view name(name_begin,
                                static_cast<std::size_t>(terminator - data.data()) - at);
    at += name.size() + 1;
    if (data.size() - at < 4) return false;
    const std::uint32_t bit_count = ReadU32Le(data.data() + at);
    at += 4;
    const std::size_t bytes = ByteCount(bit_count);
    if (data.size() - at < bytes) return false;
    // The name and bytes are views, so data must outlive the records.
    records.push_back({name, bit_count, data.subspan(at, bytes)});
    at += bytes;
  }
  return true;
}

ResultCode DCFlag::RestoreMerge(std::span<const std::uint8_t> data) {
  std::vector<Record> records;
  if (!ParseRecords(data, records)) return kDamagedData;
  for (auto record = records.rbegin(); record != records.rend(); ++record) {
    FlagArray* array = Find(record->name);
    if (array == nullptr) {
      // A record of 0 bits adds nothing here, because Store refuses it.
      Store(record->name, record->bit_count, record->bytes);
      continue;
    }
    // The larger count guarantees room for every byte of the record. The pointer survives the
    // resize because only the byte buffer inside the list node may move.
    Resize(record->name, std::max(array->bit_count, record->bit_count));
    // Merging only ever sets bits: 0x80 with 0x40 gives 0xC0.
    for (std::size_t i = 0; i < record->bytes.size(); ++i) array->bits[i] |= record->bytes[i];
  }
  return kResultOk;
}

ResultCode DCFlag::RestoreReplace(std::span<const std::uint8_t> data) {
  std::vector<Record> records;
  if (!ParseRecords(data, records)) return kDamagedData;
  for (auto record = records.rbegin(); record != records.rend(); ++record) {
    // Arrays the block does not name are kept and end up behind the restored ones.
    Store(record->name, record->bit_count, record->bytes);
  }
  return kResultOk;
}

}  // namespace kve
