/*
 * Fetches web resources with libcurl, one easy handle per call. The public calls differ in how
 * they fill a Transfer: with a fixed buffer, with a vector to grow, or with neither, which means
 * the body is only counted. Run configures the handle and blocks while libcurl hands body bytes to
 * WriteBody and progress ticks to CheckCancel, both working on that same Transfer. Either callback
 * can end the transfer early, which libcurl reports as an error, so Run weighs the Transfer's
 * state before libcurl's own result code.
 */
#include "platform/files/url_reader.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "platform/system/quit_signal.h"

namespace kve::platform {

struct UrlReader::Transfer {
  // Points at the reader's own flag, so a Cancel from another thread shows up in the middle of a
  // transfer.
  const std::atomic<bool>* cancelled = nullptr;
  CURL* handle = nullptr;
  std::uint64_t skip = 0;      // bytes before the offset when the server sent everything
  bool range_checked = false;  // whether the answer to the range request was looked at
  std::uint64_t offset = 0;
  std::uint8_t* buffer = nullptr;  // null when only counting or growing
  std::vector<std::uint8_t>* grown = nullptr;
  // The most bytes a read may store. WriteBody never lets received pass it, so capacity minus
  // received cannot wrap round.
  std::size_t capacity = 0;
  std::uint64_t measure_cap = 0;
  std::uint64_t received = 0;
  // Set when a callback stopped the transfer because it had enough, which tells that stop apart
  // from a real failure.
  bool full = false;
};

namespace {

// Only text is folded to lower case, so prefix must be given in lower case already.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

bool Stopped(const UrlReader::Transfer& transfer) {
  return transfer.cancelled->load() || IsQuitSignalled();
}

// Counting: the length the server states, else the bytes up to the cap.
std::size_t CountBody(UrlReader::Transfer& transfer, std::size_t size) {
  // Nothing has been counted before the first piece of the body, and by then the headers are in. A
  // length that was not stated comes back as -1 and leaves the counting below to do the work.
  if (transfer.received == 0) {
    curl_off_t stated = -1;
    curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &stated);
    if (stated >= 0) {
      transfer.received =
          std::min<std::uint64_t>(static_cast<std::uint64_t>(stated), transfer.measure_cap);
      transfer.full = true;
      return 0;
    }
  }
  transfer.received += size;
  // With a cap of 1000, 900 bytes counted and a piece of 200, the sum of 1100 is cut back to 1000
  // and the transfer ends.
  if (transfer.received >= transfer.measure_cap) {
    transfer.received = transfer.measure_cap;
    transfer.full = true;
    return 0;
  }
  return size;
}

// libcurl passes 1 as the element size, so the third argument is the byte count. Returning
// anything other than that count makes libcurl abort the transfer.
std::size_t WriteBody(char* data, std::size_t, std::size_t size, void* context) {
  auto& transfer = *static_cast<UrlReader::Transfer*>(context);
  if (Stopped(transfer)) return 0;
  if (transfer.buffer == nullptr && transfer.grown == nullptr) return CountBody(transfer, size);
  if (!transfer.range_checked) {
    transfer.range_checked = true;
    long status = 0;
    curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
    // Status 206 means the body starts at the offset. With any other status it starts at byte 0,
    // so the bytes before the offset have to be dropped here.
    if (status != 206) transfer.skip = transfer.offset;
  }
  std::size_t used = 0;
  if (transfer.skip > 0) {
    // With an offset of 100 and pieces of 60 bytes, the first piece is dropped whole and leaves 40
    // to skip; the second drops 40 and offers its last 20.
    used = static_cast<std::size_t>(std::min<std::uint64_t>(transfer.skip, size));
    transfer.skip -= used;
  }
  const std::size_t take =
      std::min(size - used, transfer.capacity - static_cast<std::size_t>(transfer.received));
  if (transfer.grown != nullptr) {
    try {
      transfer.grown->insert(transfer.grown->end(), data + used, data + used + take);
    } catch (const std::bad_alloc&) {
      // An exception must not pass through libcurl's C code, so running out of memory ends the
      // transfer as a write error.
      return 0;
    }
  } else {
    std::memcpy(transfer.buffer + transfer.received, data + used, take);
  }
  transfer.received += take;
  if (transfer.received == transfer.capacity) {
    // Everything asked for is here: stop the transfer rather than read the rest.
    transfer.full = true;
    return 0;
  }
  return size;
}

// libcurl calls this about once a second even when no data moves, so a cancel also takes effect
// while connecting or waiting. A nonzero result aborts the transfer.
int CheckCancel(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return Stopped(*static_cast<UrlReader::Transfer*>(context)) ? 1 : 0;
}

std::string WithoutControlCharacters(std::string text) {
  std::erase_if(text, [](char c) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
    // removed as well.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
  return text;
}

// Global setup has to be complete before a handle is made; threads arriving together wait here
// until the first has finished it.
void InitialiseOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

UrlReader::UrlReader(std::string agent, UrlLimits limits)
    : agent_(WithoutControlCharacters(std::move(agent))), limits_(limits) {}

bool IsWebUrl(std::string_view url) {
  return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://");
}

UrlStatus UrlReader::Run(std::string_view url, std::uint64_t offset, std::size_t length,
                         Transfer& transfer) {
  // A NUL inside the URL would cut it short at c_str(), and a different address from the one given
  // would be fetched.
  if (!IsWebUrl(url) || url.find('\0') != std::string_view::npos) {
    return UrlStatus::kRefusedScheme;
  }
  if (cancelled() || IsQuitSignalled()) return UrlStatus::kCancelled;
  InitialiseOnce();
  CURL* handle = curl_easy_init();
  if (handle == nullptr) return UrlStatus::kNoSession;
  transfer.cancelled = &cancelled_;
  transfer.handle = handle;
  transfer.offset = offset;
  transfer.measure_cap = limits_.measure_cap;
  std::string address(url);
  std::string range;
  // Both ends of an HTTP range are inclusive: offset 100 and length 50 give "100-149". Length 0,
  // as Measure passes, asks for the whole resource.
  if (length > 0) range = std::to_string(offset) + "-" + std::to_string(offset + length - 1);
  curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
  headers = curl_slist_append(headers, "Pragma: no-cache");

  curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are held to the same two schemes, so a server cannot send the reader on to a local
  // file.
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  // An error status of 400 or above fails the transfer, so an error page is not stored as if it
  // were the content.
  curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(handle, CURLOPT_FRESH_CONNECT, 1L);
  // Keeps libcurl from using signals for its timeouts, which would not suit a process with several
  // threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(limits_.connect_timeout_ms));
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits_.stall_seconds));
  curl_easy_setopt(handle, CURLOPT_USERAGENT, agent_.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
  if (!range.empty()) curl_easy_setopt(handle, CURLOPT_RANGE, range.c_str());
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  // Progress calls are off by default; without this CheckCancel would not run.
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, CheckCancel);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);

  CURLcode code = curl_easy_perform(handle);
  curl_off_t body_bytes = 0;
  curl_easy_getinfo(handle, CURLINFO_SIZE_DOWNLOAD_T, &body_bytes);
  curl_easy_cleanup(handle);
  // libcurl keeps a pointer to this list rather than a copy, so it is freed after the handle.
  curl_slist_free_all(headers);

  // This comes first because a callback that had enough made libcurl report a write error. It also
  // lets a read that was already complete succeed when a cancel arrives just afterwards.
  if (transfer.full) return UrlStatus::kOk;
  if (cancelled() || IsQuitSignalled()) return UrlStatus::kCancelled;
  if (code == CURLE_OK) return UrlStatus::kOk;
  if (code == CURLE_UNSUPPORTED_PROTOCOL) return UrlStatus::kRefusedScheme;
  // A failure once body bytes arrived broke the read; any earlier one kept it from opening.
  return body_bytes > 0 ? UrlStatus::kReadFailed : UrlStatus::kOpenFailed;
}

UrlStatus UrlReader::Measure(std::string_view url, std::uint64_t* size) {
  Transfer transfer;
  UrlStatus status = Run(url, 0, 0, transfer);
  // size is left untouched unless the measuring succeeded.
  if (status == UrlStatus::kOk) *size = transfer.received;
  return status;
}

UrlStatus UrlReader::ReadRange(std::string_view url, std::uint64_t offset, void* buffer,
                               std::size_t length, std::size_t* count) {
  Transfer transfer;
  transfer.buffer = static_cast<std::uint8_t*>(buffer);
  transfer.capacity = length;
  // A read of no bytes succeeds without looking at the URL or the cancel flag. In every case count
  // is set afterwards, so a broken read still tells how much was stored.
  UrlStatus status = length == 0 ? UrlStatus::kOk : Run(url, offset, length, transfer);
  *count = static_cast<std::size_t>(transfer.received);
  return status;
}

UrlStatus UrlReader::ReadRange(std::string_view url, std::uint64_t offset, std::size_t length,
                               std::vector<std::uint8_t>& out) {
  // Old contents go even when the read then fails; after a failure out holds whatever arrived
  // before it.
  out.clear();
  Transfer transfer;
  transfer.grown = &out;
  transfer.capacity = length;
  return length == 0 ? UrlStatus::kOk : Run(url, offset, length, transfer);
}

}  // namespace kve::platform
