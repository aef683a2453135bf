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

std::int32_t ReadUrl(UrlSession* session, void* buffer, std::uint64_t* size, const char* url,
                     std::uint64_t offset, std::uint32_t length) {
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
  platform::UrlStatus status = reader->ReadRange(address, offset, buffer, length, &count);
  if (size != nullptr) *size = count;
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

}  // namespace kve
