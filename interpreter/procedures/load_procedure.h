// CProcLoad: a procedure that has a data file loaded by the background loader (or taken from the
// file cache) while its thread waits, and then decodes it on the main thread. Subclasses say what
// decoding means and may hold the load back with PreCheck until something else is ready.
//
// The loader writes the size word when the load has ended: the byte count, or kLoadFailed. An
// optional load that fails ends the procedure with a status for the script; any other failed
// load is a fatal script error that names the file and whether it is missing or did not load.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/files/data_holder.h"
#include "interpreter/run/procedure.h"

namespace kve {

// Status values of a load for the script.
inline constexpr std::uint32_t kLoadStatusOk = 0;
inline constexpr std::uint32_t kLoadStatusMissing = 1;
inline constexpr std::uint32_t kLoadStatusFailed = 3;

class CProcLoad : public CProcUsingThread {
 public:
  ~CProcLoad() override;
  std::int32_t Step() override;

 protected:
  explicit CProcLoad(CThread* owner) : CProcUsingThread(owner) {}

  // offset and length 0 ask for the whole file. Loading is deferred when the subclass queues the
  // load itself. A null file name is a fatal script error.
  void Setup(const char* archive, const char* file, std::uint32_t offset, std::uint32_t length,
             bool check_exists, bool use_cache, bool defer_load);

  // 0 ready to decode, 1 not yet, anything else a failure status.
  virtual std::uint32_t PreCheck() { return 0; }
  // Non-zero when done; 0 asks to be called again in the next frame.
  virtual std::uint32_t Decode() = 0;

  // The fatal error's text for a file that is there but did not load or decode.
  virtual std::string LoadFailureText() const;
  // "[ archive : file ]", or "[ file ]" without an archive.
  std::string ShownName() const;

  const char* ArchiveOrNull() const { return has_archive_ ? archive_.c_str() : nullptr; }
  const std::string& FileName() const { return file_; }
  std::uint32_t LoadedSize() const;

  std::uint32_t setting_up_ = 1;
  DataHolder data_;
  // Written by the loader; read with LoadedSize.
  std::uint32_t size_ = 0;
  std::string archive_;
  bool has_archive_ = false;
  std::string file_;
  std::uint32_t optional_ = 0;
  std::uint32_t status_ = kLoadStatusOk;
  std::uint32_t use_cache_ = 0;
  std::uint32_t not_from_cache_ = 0;

 private:
  // 1 for an optional load; otherwise never returns.
  std::int32_t Fail(std::uint32_t status);
  bool counted_ = false;
};

// The variants of construction.
class CProcLoadPlain : public CProcLoad {
 protected:
  CProcLoadPlain(CThread* owner, const char* archive, const char* file, bool check_exists);
};

class CProcLoadDeferred : public CProcLoad {
 protected:
  CProcLoadDeferred(CThread* owner, const char* archive, const char* file, bool use_cache);
};

// Offset and length both 0 read the file's stored size, through the cache; otherwise the range.
class CProcLoadRanged : public CProcLoad {
 protected:
  CProcLoadRanged(CThread* owner, const char* archive, const char* file, std::uint32_t offset,
                  std::uint32_t length, bool check_exists);
};

}  // namespace kve
