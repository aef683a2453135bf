// CStorageModel: a seekable store of bytes that is both an input and an output stream. Access
// flags decide which side works: reads and transfers out need the readable flag, writes and
// transfers in the writable flag; without it they answer kStreamFailed. The concrete storages
// provide the raw reads and writes, positions and sizes; the owner deletes a storage through
// its virtual destructor.
#pragma once

#include <cstdint>

#include "foundation/storage/stream_model.h"

namespace kve {

inline constexpr std::uint32_t kStorageReadable = 1;
inline constexpr std::uint32_t kStorageWritable = 2;

class CStorageModel : public CInputStreamModel, public COutputStreamModel {
 public:
  std::uint32_t TransferTo(COutputStreamModel* destination, std::uint32_t n) override;
  // ReadRaw when readable.
  std::uint32_t Read(void* buffer, std::uint32_t n) override;

  // Sets the access flags; returns the flags now in force. Storages with fixed access keep
  // theirs and only report them.
  virtual std::uint32_t SetAccess(std::uint32_t flags);
  virtual std::uint32_t Seek(std::uint32_t position) = 0;
  virtual std::uint32_t GetPosition() = 0;
  virtual std::uint32_t GetSize() = 0;
  virtual void Close() = 0;
  // Reads and writes at the position and move past what they moved, whatever the flags say.
  virtual std::uint32_t ReadRaw(void* buffer, std::uint32_t n) = 0;
  virtual std::uint32_t WriteRaw(const void* data, std::uint32_t n) = 0;

  std::uint32_t TransferFrom(CInputStreamModel* source, std::uint32_t n) override;
  // WriteRaw when writable.
  std::uint32_t Write(const void* data, std::uint32_t n) override;

 protected:
  std::uint32_t access_ = 0;
};

}  // namespace kve
