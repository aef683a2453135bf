/*
 * Takes files loaded by the base load procedures and, in Decode, copies the bytes into script
 * memory or hashes them for comparison with the listed digest. Decode only sets the status; the
 * destructor pushes it.
 */
#include "interpreter/procedures/file_procedures.h"

#include <cstring>

#include "foundation/loader/background_loader.h"
#include "interpreter/memory/script_memory.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {

DCProcReadBinary::DCProcReadBinary(CThread* owner, std::uint32_t destination, const char* archive,
                                   const char* file, std::uint32_t offset, std::uint32_t length)
    : CProcLoadRanged(owner, archive, file, offset, length, true), destination_(destination) {}

DCProcReadBinary::~DCProcReadBinary() { GetOwner()->Push(status_); }

std::uint32_t DCProcReadBinary::Decode() {
  const std::uint32_t size = LoadedSize();
  std::memcpy(AccessScriptMemory(destination_, size, *GetOwner()), data_.buffer, size);
  status_ = kLoadStatusOk;
  return 1;
}

DCProcExamineHealthOfFile::DCProcExamineHealthOfFile(CThread* owner, const char* archive,
                                                     const char* file)
    : CProcLoadDeferred(owner, archive, file, false) {
  optional_ = 1;
  if (setting_up_ == 0) {
    // The loader fills listed_ through this pointer, so Decode needs no lookup of its own.
    QueueFileRequest(&data_, nullptr, &size_, &listed_, ArchiveOrNull(), FileName().c_str(), 0, 0);
  }
}

DCProcExamineHealthOfFile::~DCProcExamineHealthOfFile() {
  GetOwner()->Push(status_ == kLoadStatusFailed ? 0xFFFFFFFF : status_);
}

std::uint32_t DCProcExamineHealthOfFile::Decode() {
  // A digest still at its default means no entry. It is tested before hashing, as an unlisted file
  // would otherwise count as damaged.
  if (listed_ == FileHash{}) {
    status_ = kHealthNotListed;
    return 1;
  }
  FileHash computed{};
  UpdateFileHash(computed, data_.buffer, LoadedSize());
  status_ = computed == listed_ ? kHealthIntact : kHealthDamaged;
  return 1;
}

}  // namespace kve
