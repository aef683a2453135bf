// Feeds arbitrary bytes as a part name of an installation: a name the installer accepts names a
// path strictly below the installation folder, and one that would leave it is refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "installer/install_paths.h"
#include "platform/files/path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string base = "\\srv\\installed\\Game";
  static const std::string posix_base = "/srv/installed/Game/";
  const std::string name(reinterpret_cast<const char*>(data), size);
  if (!kve::IsConfinedName(base, name)) return 0;
  if (base.size() + 1 + name.size() >= kve::kInstallPathSize) std::abort();
  const kve::platform::FileResult<std::string> path =
      kve::platform::EngineToPosixPath(base + "\\" + name);
  if (!path) std::abort();
  if (path->compare(0, posix_base.size(), posix_base) != 0) std::abort();
  if (path->size() == posix_base.size()) std::abort();
  // The leaf and folder parts the copy works with are plain names.
  const std::string leaf = kve::NameLeaf(name);
  if (leaf.empty() || leaf == "." || leaf == ".." ||
      leaf.find_first_of("\\/") != std::string::npos) {
    std::abort();
  }
  return 0;
}
