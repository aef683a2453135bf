// Procedures that wait for an encoder or decoder running on a job thread of its own: SDC
// encoding of script memory, structure compression, and the decoding of a container or a packed
// data file. The output is written to script memory when the job has finished; the destination
// is translated only then, with the output's size, so a block that moved or shrank meanwhile is
// the invalid-pointer error rather than a stray write.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "foundation/loader/loader_jobs.h"
#include "interpreter/run/procedure.h"

namespace kve {

class CProcCodingJob : public CProcUsingThread {
 public:
  ~CProcCodingJob() override;
  // Waits for the job, then writes the output and hands the result to Finish.
  std::int32_t Step() override;

 protected:
  // A null job (its thread could not be created) is the fatal error with the message.
  CProcCodingJob(CThread* owner, std::shared_ptr<LoaderJob> job, std::uint32_t destination,
                 const char* start_failure);
  // Pushes the result.
  virtual void Finish(std::uint32_t result);
  LoaderJob& Job() { return *job_; }

 private:
  std::shared_ptr<LoaderJob> job_;
  std::uint32_t destination_;
};

// Packs size bytes into an SDC container at the destination; pushes its size, 0 on failure.
class CProcEncodeData : public CProcCodingJob {
 public:
  CProcEncodeData(CThread* owner, std::uint32_t destination, std::span<const std::uint8_t> source);
};

// Compresses frame_count frames of frame_size bytes; pushes the container size, 0 on failure.
class CProcEncodeStruct : public CProcCodingJob {
 public:
  CProcEncodeStruct(CThread* owner, std::uint32_t destination, std::span<const std::uint8_t> frames,
                    std::uint32_t frame_count, std::uint32_t frame_size);
};

// Decodes the data into the destination (or only measures it without one); pushes the decoded
// size, 0 on failure, when it goes.
class DCProcDecodeData : public CProcCodingJob {
 public:
  DCProcDecodeData(CThread* owner, std::uint32_t destination, std::span<const std::uint8_t> data);
  ~DCProcDecodeData() override;

 protected:
  void Finish(std::uint32_t result) override { result_ = result; }

 private:
  std::uint32_t result_ = 0;
};

}  // namespace kve
