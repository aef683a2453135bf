// DCProcReadFileFromInternet: a read of a URL on a job thread while the script thread waits.
// Length 0 measures the resource and writes its size (4 bytes) to the destination; otherwise the
// bytes read go there. The destination is translated only when the read has ended, with the
// size of what arrived. When waits stop being permitted (the engine is closing) the transfer is
// cancelled, and the procedure ends once the job has.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/loader/loader_jobs.h"
#include "interpreter/run/procedure.h"

namespace kve {

// Pushes the read's code (url_read.h), or -1 when it never ended.
class DCProcReadFileFromInternet : public CProcUsingThread {
 public:
  DCProcReadFileFromInternet(CThread* owner, std::uint32_t destination, std::string url,
                             std::uint32_t offset, std::uint32_t length);
  ~DCProcReadFileFromInternet() override;
  std::int32_t Step() override;

 private:
  std::uint32_t destination_;
  std::string url_;
  std::uint32_t offset_;
  std::uint32_t length_;
  std::shared_ptr<LoaderJob> job_;
  bool cancelled_ = false;
  std::uint32_t result_ = 0xFFFFFFFF;
};

}  // namespace kve
