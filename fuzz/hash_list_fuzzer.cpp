// Feeds arbitrary bytes as the hash list "KVE.hvl" of an installation medium: the list is read
// or refused, and a table it gives holds only names ended inside their field.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "foundation/containers/hash_list.h"
#include "platform/files/path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/kve-hash-list-fuzz-" + std::to_string(getpid()) + ".hvl";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  kve::FreeHashList();
  const kve::ResultCode result = kve::ReadHashList(kve::platform::PosixToEnginePath(path).c_str());
  const auto table = kve::GetHashList();
  if (result != 0 && !table.empty()) std::abort();
  for (const kve::HashListRecord& record : table) {
    if (std::memchr(record.name, 0, sizeof record.name) == nullptr) std::abort();
  }
  kve::FreeHashList();
  return 0;
}
