/*
 * Keeps the last dropped path and the on/off switch in one function-local store, and passes the
 * switch on to the platform layer.
 */
#include "shell/windows/file_drop.h"

#include "platform/window/window.h"
#include "shell/main_window.h"

namespace kve {
namespace {

struct Store {
  bool enabled = false;
  std::string path;
};

Store& S() {
  static Store store;
  return store;
}

}  // namespace

void EnableFileDrop(bool on) {
  S().enabled = on;
  S().path.clear();
  platform::SetFileDropEnabled(on);
}

bool IsFileDropEnabled() { return S().enabled; }

std::uint32_t StoreDroppedPath(std::string_view path) {
  if (path.size() >= kDroppedPathSize) {
    S().path.clear();
    return 0;
  }
  S().path = std::string(path);
  return 1;
}

std::uint32_t GetDroppedPath(std::string& out) {
  // An empty path stands for none stored, so storing an empty one returns 1 yet reads back as 0.
  if (!S().enabled || S().path.empty()) return 0;
  out = S().path;
  return 1;
}

void ResetFileDrop() {
  S() = Store{};
  platform::SetFileDropEnabled(false);
}

}  // namespace kve
