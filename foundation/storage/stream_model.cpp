/*
 * Runs transfers in both directions through one shared loop; the two methods differ only in which
 * side's buffer they lend.
 */
#include "foundation/storage/stream_model.h"

#include <algorithm>

namespace kve {
namespace {

using TransferBuffer = std::array<std::uint8_t, kStreamTransferBufferSize>;

std::uint32_t TransferStreamBytes(CInputStreamModel* source, COutputStreamModel* destination,
                                  std::uint32_t n, TransferBuffer& buffer) {
  if (!source || !destination) return 0;
  std::uint32_t done = 0;
  while (done < n) {
    std::uint32_t chunk = std::min(n - done, kStreamTransferBufferSize);
    // Both sides are asked again on each pass, since the previous step changed what they can give
    // or take.
    std::uint32_t step = std::min({chunk, source->GetReadable(), destination->GetWritable()});
    if (step == 0) break;
    std::uint32_t read = source->Read(buffer.data(), step);
    // The failure value must be tested before the clamp below, which would turn 0xFFFFFFFF into a
    // full step.
    if (read == kStreamFailed || read == 0) break;
    read = std::min(read, step);
    std::uint32_t written = destination->Write(buffer.data(), read);
    if (written == kStreamFailed) break;
    written = std::min(written, read);
    done += written;
    // With 300 bytes readable and 2000 wanted, chunk is 1024, so the loop ends after moving 300.
    if (written < chunk) break;
  }
  return done;
}

}  // namespace

std::uint32_t CInputStreamModel::TransferTo(COutputStreamModel* destination, std::uint32_t n) {
  return TransferStreamBytes(this, destination, n, transfer_buffer_);
}

std::uint32_t COutputStreamModel::TransferFrom(CInputStreamModel* source, std::uint32_t n) {
  return TransferStreamBytes(source, this, n, transfer_buffer_);
}

}  // namespace kve
