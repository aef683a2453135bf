// Native shared libraries loaded at run time from a given file: open, look up an exported
// function, close. The file is always opened by its full path, never through a library search
// path.
#pragma once

#include <memory>
#include <string_view>

namespace kve::platform {

class DynamicLibrary {
 public:
  // Opens the library at an engine path (letter case of components resolved as for data files);
  // null when the file is missing or is no loadable library.
  static std::unique_ptr<DynamicLibrary> Open(std::string_view engine_path);
  ~DynamicLibrary();
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // The address of an exported symbol, or null.
  void* FindSymbol(const char* name) const;

 private:
  explicit DynamicLibrary(void* handle) : handle_(handle) {}
  void* handle_;
};

}  // namespace kve::platform
