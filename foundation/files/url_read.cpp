#include "foundation/files/url_read.h"

#include <string>

#include "foundation/files/file_service_host.h"
#include "platform/files/url_reader.h"

namespace kve {

void UrlSession::Cancel() {
  std::lock_guard lock(lock_);
  cancelled_ = true;
  if (reader_) reader_->Cancel();
}

void UrlSession::Attach(std::shared_ptr<platform::UrlReader> reader) {
  std::lock_guard lock(lock_);
  reader_ = std::move(reader);
  if (cancelled_) reader_->Cancel();
}

namespace {

// The read's code for the status and the bytes it stored.
std::int32_t RangeCode(platform::UrlStatus status, std::size_t count, std::uint32_t length) {
  switch (status) {
    case platform::UrlStatus::kOk:
      break;
    case platform::UrlStatus::kNoSession:
      return -1;
    case platform::UrlStatus::kRefusedScheme:
    case platform::UrlStatus::kOpenFailed:
      return 1;
    case platform::UrlStatus::kCancelled:
      return 12;
    default:
      return 2;
  }
  if (count == 0) return 2;
  return count < length ? 3 : 0;
}

// Checks the address, makes the session's reader and measures; a read of a range is left to
// read_range (count gets the bytes it stored).
template <typename ReadRange>
std::int32_t Read(UrlSession* session, std::uint64_t* size, const char* url, std::uint64_t offset,
                  std::uint32_t length, ReadRange read_range) {
  std::string address = url != nullptr ? url : "";
  // Only web addresses are handed to the transfer library: file:, ftp: and the like could
  // read local files or reach other services.
  if (!platform::IsWebUrl(address)) return 1;
  if (length == 0 && offset != 0) return 3;
  auto reader = std::make_shared<platform::UrlReader>(GetFileServiceHost().WindowTitle());
  if (session != nullptr) session->Attach(reader);

  if (length == 0) {
    std::uint64_t total = 0;
    switch (reader->Measure(address, &total)) {
      case platform::UrlStatus::kOk:
        *size = total;
        return 0;
      case platform::UrlStatus::kNoSession:
        return -1;
      case platform::UrlStatus::kRefusedScheme:
      case platform::UrlStatus::kOpenFailed:
        return 1;
      default:
        return 12;
    }
  }
  std::size_t count = 0;
  const platform::UrlStatus status = read_range(*reader, address, count);
  if (size != nullptr) *size = count;
  return RangeCode(status, count, length);
}

}  // namespace

std::int32_t ReadUrl(UrlSession* session, void* buffer, std::uint64_t* size, const char* url,
                     std::uint64_t offset, std::uint32_t length) {
  return Read(session, size, url, offset, length,
              [&](platform::UrlReader& reader, const std::string& address, std::size_t& count) {
                return reader.ReadRange(address, offset, buffer, length, &count);
              });
}

std::int32_t ReadUrlGrowing(UrlSession* session, std::vector<std::uint8_t>& out,
                            std::uint64_t* size, const char* url, std::uint64_t offset,
                            std::uint32_t length) {
  return Read(session, size, url, offset, length,
              [&](platform::UrlReader& reader, const std::string& address, std::size_t& count) {
                const platform::UrlStatus status = reader.ReadRange(address, offset, length, out);
                count = out.size();
                return status;
              });
}

}  // namespace kve
