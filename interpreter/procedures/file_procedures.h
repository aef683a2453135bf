// The load procedures that hand a data file's bytes to the script: a read of a file (or a range
// of it) into script memory, and the health check of an installed file against its digest in the
// hash list. Both push their status when they go.
#pragma once

#include <cstdint>

#include "foundation/containers/hash_list.h"
#include "interpreter/procedures/load_procedure.h"

namespace kve {

// Reads length bytes at offset (both 0: the whole file as stored) into script memory at the
// destination. Pushes 0, 1 when the file does not exist, or 3 when the read failed or the range
// is empty.
class DCProcReadBinary : public CProcLoadRanged {
 public:
  DCProcReadBinary(CThread* owner, std::uint32_t destination, const char* archive, const char* file,
                   std::uint32_t offset, std::uint32_t length);
  ~DCProcReadBinary() override;

 protected:
  std::uint32_t Decode() override;

 private:
  // A script pointer: the block behind it may move while the load runs.
  std::uint32_t destination_;
};

// Health statuses.
inline constexpr std::uint32_t kHealthIntact = 0;
inline constexpr std::uint32_t kHealthNotListed = 10;
inline constexpr std::uint32_t kHealthDamaged = 11;

// Loads the file as stored together with its listed digest and compares. Pushes 0 intact, 10 not
// in the hash list, 11 different, or -1 when the file did not load.
class DCProcExamineHealthOfFile : public CProcLoadDeferred {
 public:
  DCProcExamineHealthOfFile(CThread* owner, const char* archive, const char* file);
  ~DCProcExamineHealthOfFile() override;

 protected:
  std::uint32_t Decode() override;

 private:
  // Written by the loader before the size word.
  FileHash listed_{};
};

}  // namespace kve
