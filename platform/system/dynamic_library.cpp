#include "platform/system/dynamic_library.h"

#include <dlfcn.h>

#include <string>

#include "platform/files/path.h"

namespace kve::platform {

std::unique_ptr<DynamicLibrary> DynamicLibrary::Open(std::string_view engine_path) {
  FileResult<std::string> path = ResolveEnginePath(engine_path);
  // An absolute path with a separator: the loader takes it as it is.
  if (!path || path->empty() || (*path)[0] != '/') return nullptr;
  void* handle = dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(handle));
}

DynamicLibrary::~DynamicLibrary() { dlclose(handle_); }

void* DynamicLibrary::FindSymbol(const char* name) const { return dlsym(handle_, name); }

}  // namespace kve::platform
