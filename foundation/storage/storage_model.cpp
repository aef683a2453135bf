/*
 * Puts the access check in front of the raw operations and the inherited transfers. A transfer
 * checks this storage's flag up front, so a refusal returns kStreamFailed rather than a count of
 * 0.
 */
#include "foundation/storage/storage_model.h"

namespace kve {

std::uint32_t CStorageModel::TransferTo(COutputStreamModel* destination, std::uint32_t n) {
  if (!(access_ & kStorageReadable)) return kStreamFailed;
  // The inherited loop calls the virtual Read, which tests the flag again before reaching ReadRaw.
  return CInputStreamModel::TransferTo(destination, n);
}

std::uint32_t CStorageModel::Read(void* buffer, std::uint32_t n) {
  if (!(access_ & kStorageReadable)) return kStreamFailed;
  return ReadRaw(buffer, n);
}

std::uint32_t CStorageModel::SetAccess(std::uint32_t flags) {
  access_ = flags;
  return access_;
}

std::uint32_t CStorageModel::TransferFrom(CInputStreamModel* source, std::uint32_t n) {
  if (!(access_ & kStorageWritable)) return kStreamFailed;
  return COutputStreamModel::TransferFrom(source, n);
}

std::uint32_t CStorageModel::Write(const void* data, std::uint32_t n) {
  if (!(access_ & kStorageWritable)) return kStreamFailed;
  return WriteRaw(data, n);
}

}  // namespace kve
