// Job threads: short-lived threads, one per request, that encode and decode SDC containers,
// compress arrays of structures (DCFS, then SDC) and read from URLs, so that the main thread
// only polls. Encoding, decoding and compression run at the highest priority, URL reads at
// normal priority.
//
// A job works on its own copy of its input and keeps its output in its record, which the
// starting procedure and the thread share: a procedure that goes away while its job runs just
// drops its reference, and nothing is written into freed memory. Errors the engine reports in a
// box are left in the record as text for the owner to show on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "foundation/files/url_read.h"

namespace kve {

struct LoaderJob {
  // Set last, with release order, once result and output are final.
  std::atomic<bool> done{false};
  std::uint32_t result = 0;
  std::vector<std::uint8_t> output;
  // Text for the "Error!!" box, or empty.
  std::string error_message;
  // URL reads: the read's session, and the size measured by a read of length 0 (the bytes got
  // by a ranged read).
  UrlSession internet_session;
  std::uint64_t measured_size = 0;

  bool IsDone() const { return done.load(std::memory_order_acquire); }
  // Cancels the URL read, which then ends with its cancellation code; a read that has not
  // started yet ends at once.
  void CancelInternetRead();
};

// Each copies its input, starts the thread and returns the shared record; null when the thread
// cannot be started.
// result := the container size in output (0 when encoding fails).
std::shared_ptr<LoaderJob> StartEncodeDataJob(std::span<const std::uint8_t> source);
// SDC containers are read back, anything else goes through the loaded-file decoder; result :=
// the decoded size in output (0 on failure).
std::shared_ptr<LoaderJob> StartDecodeDataJob(std::span<const std::uint8_t> container);
// frame_count frames of frame_size bytes (frames holds at least their product, else null):
// DCFS-encoded, then SDC-encoded into output; result := the container size (0 on failure). A
// structure larger than the working space fails with the error text for the box.
std::shared_ptr<LoaderJob> StartStructureCompressionJob(std::span<const std::uint8_t> frames,
                                                        std::uint32_t frame_count,
                                                        std::uint32_t frame_size);
// result := the URL read's code (-1 when it throws); output holds the bytes that arrived (at most
// length), growing as they come.
std::shared_ptr<LoaderJob> StartInternetReadJob(const std::string& url, std::uint32_t offset,
                                                std::uint32_t length);

// The working space structure compression is limited to.
inline constexpr std::uint64_t kStructureCompressionSpace = 0x6000000;
// The working space a structure needs: the DCFS bound of its frames.
std::uint64_t StructureCompressionSize(std::uint32_t frame_count, std::uint32_t frame_size);

// Start-up and shutdown of structure compression; a job before the start or after the end
// fails for want of working space.
void InitStructureCompression();
void ShutdownStructureCompression();

// Waits for every job thread to end (shutdown).
void WaitForJobThreads();

}  // namespace kve
