/*
 * Brings a data file into memory for a waiting script thread and hands it to the subclass's
 * Decode. Setup takes the data from the file cache, queues a background load or leaves the queuing
 * to the subclass. Step then polls the size word until it is non-zero, so a cache hit and a
 * finished load continue the same way. Failures meet in Fail, which either ends the procedure with
 * a status or raises a fatal script error.
 */
#include "interpreter/procedures/load_procedure.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "foundation/engine/result_word.h"
#include "foundation/files/data_files.h"
#include "foundation/files/file_cache.h"
#include "foundation/loader/background_loader.h"
#include "interpreter/run/script_exit.h"
#include "interpreter/vm/fatal_error.h"

namespace kve {
namespace {

// Only bytes below 0x80 are lowered; higher ones pass unchanged.
std::string LowerCased(const char* text) {
  std::string copy(text);
  std::transform(copy.begin(), copy.end(), copy.begin(),
                 [](unsigned char c) { return static_cast<char>(c < 0x80 ? std::tolower(c) : c); });
  return copy;
}

}  // namespace

CProcLoad::~CProcLoad() {
  // The loader must write nothing into this procedure once its buffers go.
  CancelLoaderRequests(&size_);
  // Taken back only if Setup got as far as counting this procedure.
  if (counted_) DecrementThreadedProcedureCount();
}

void CProcLoad::Setup(const char* archive, const char* file, std::uint32_t offset,
                      std::uint32_t length, bool check_exists, bool use_cache, bool defer_load) {
  size_ = 0;
  // Stays 1 on the early returns below, which makes Step end at once with status_ already set.
  setting_up_ = 1;
  if (file == nullptr) {
    size_ = kLoadFailed;
    status_ = kLoadStatusMissing;
    ReportFatalScriptError("ファイル名へのポインタにNULLが指定されています", *GetOwner());
  }
  IncrementThreadedProcedureCount();
  counted_ = true;
  if (check_exists && DataFileExists(archive, file) == 0) {
    status_ = kLoadStatusMissing;
    return;
  }
  // An offset needs an explicit length; only 0 and 0 mean the whole file.
  if (offset != 0 && length == 0) {
    status_ = kLoadStatusFailed;
    return;
  }
  has_archive_ = archive != nullptr;
  if (has_archive_) archive_ = LowerCased(archive);
  file_ = LowerCased(file);
  use_cache_ = use_cache ? 1 : 0;
  std::uint32_t cached_size = 0;
  not_from_cache_ = 1;
  if (use_cache_ != 0 && FetchFromFileCache(&data_, &cached_size, ArchiveOrNull(), file_.c_str())) {
    // With the size set here, Step need not wait for the loader.
    size_ = cached_size;
    not_from_cache_ = 0;
  }
  // A deferred load leaves size_ at 0, so Step keeps waiting until the subclass has queued it.
  if (not_from_cache_ != 0 && !defer_load) {
    QueueDataFileLoad(&data_, &size_, ArchiveOrNull(), file_.c_str(), offset, length);
  }
  setting_up_ = 0;
}

std::uint32_t CProcLoad::LoadedSize() const { return LoadResultWord(&size_); }

std::string CProcLoad::LoadFailureText() const {
  return "指定されたファイル " + ShownName() + " の読み込みに失敗しました";
}

std::string CProcLoad::ShownName() const {
  return has_archive_ ? "[ " + archive_ + " : " + file_ + " ]" : "[ " + file_ + " ]";
}

// A load the script cannot do without ends the engine as every fatal error does: shown, logged
// and, headless, on standard error. A file that is not there says so; one that is there did not
// load or decode.
std::int32_t CProcLoad::Fail(std::uint32_t status) {
  status_ = status;
  if (optional_ != 0) return 1;
  const bool exists = DataFileExists(ArchiveOrNull(), file_.c_str()) != 0;
  ReportFatalScriptError(
      exists ? LoadFailureText() : "指定されたファイル " + ShownName() + " は存在しません",
      *GetOwner());
}

std::int32_t CProcLoad::Step() {
  if (setting_up_ != 0) return 1;
  ProcessMessages();
  const std::uint32_t ready = PreCheck();
  if (ready == 1) return 0;
  if (ready != 0) return Fail(ready);
  const std::uint32_t size = LoadedSize();
  // 0 means the load has not ended yet.
  if (size == 0) return 0;
  if (size == kLoadFailed) return Fail(kLoadStatusFailed);
  try {
    if (use_cache_ != 0 && not_from_cache_ != 0) {
      StoreInFileCache(ArchiveOrNull(), file_.c_str(), data_.buffer, size);
      // Cleared so that a Decode spread over several frames does not store the file again each
      // time.
      not_from_cache_ = 0;
    }
    return Decode() != 0 ? 1 : 0;
  } catch (const FatalScriptExit&) {
    // These two exceptions must reach the engine; any other one from Decode becomes -1.
    throw;
  } catch (const UserQuitRequest&) {
    throw;
  } catch (...) {
    return -1;
  }
}

CProcLoadPlain::CProcLoadPlain(CThread* owner, const char* archive, const char* file,
                               bool check_exists)
    : CProcLoad(owner) {
  Setup(archive, file, 0, 0, check_exists, false, false);
}

CProcLoadDeferred::CProcLoadDeferred(CThread* owner, const char* archive, const char* file,
                                     bool use_cache)
    : CProcLoad(owner) {
  Setup(archive, file, 0, 0, false, use_cache, true);
}

CProcLoadRanged::CProcLoadRanged(CThread* owner, const char* archive, const char* file,
                                 std::uint32_t offset, std::uint32_t length, bool check_exists)
    : CProcLoad(owner) {
  optional_ = 1;
  const bool whole = offset == 0 && length == 0;
  // A null name is left for Setup to report.
  if (whole && file != nullptr) length = GetDataFileSize(archive, file);
  // Only whole files use the cache: its entries are named by archive and file alone, so a stored
  // range would later pass for the full file.
  Setup(archive, file, offset, length, check_exists, whole, false);
}

}  // namespace kve
