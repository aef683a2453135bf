/*
 * Opens FFmpeg's shared libraries with dlopen and fills a table of function pointers from them.
 * LoadFfmpeg triggers the one shared load and reports its outcome; Ffmpeg hands out the table
 * afterwards. A failed load is kept too, with its reason, so later calls repeat the same error
 * instead of trying again.
 */
#include "platform/movies/ffmpeg_library.h"

#include <dlfcn.h>

namespace kve::platform {
namespace {

// Base "libx" and major 7 give "libx.so.7", the name the dynamic loader looks up.
std::string LibraryName(const char* base, int major) {
  return std::string(base) + ".so." + std::to_string(major);
}

// The set every decoder and encoder uses, never destroyed: they may run until the process ends.
struct Shared {
  std::unique_ptr<FfmpegLibraries> libraries;
  std::string error;
};

const Shared& TheShared() {
  // The initialiser of a function-local static runs once even when several threads arrive
  // together, and the object is just read afterwards, so no lock is needed.
  static const Shared* const shared = [] {
    auto* made = new Shared;
    made->libraries = FfmpegLibraries::Load(FfmpegLibraries::BuiltNames(), made->error);
    return made;
  }();
  return *shared;
}

}  // namespace

FfmpegLibraryNames FfmpegLibraries::BuiltNames() {
  return {LibraryName("libavutil", LIBAVUTIL_VERSION_MAJOR),
          LibraryName("libswresample", LIBSWRESAMPLE_VERSION_MAJOR),
          LibraryName("libswscale", LIBSWSCALE_VERSION_MAJOR),
          LibraryName("libavcodec", LIBAVCODEC_VERSION_MAJOR),
          LibraryName("libavformat", LIBAVFORMAT_VERSION_MAJOR),
          LibraryName("libavfilter", LIBAVFILTER_VERSION_MAJOR)};
}

std::unique_ptr<FfmpegLibraries> FfmpegLibraries::Load(const FfmpegLibraryNames& names,
                                                       std::string& error) {
  // An early return destroys this set, which closes the handles opened so far; the others are
  // still null and are skipped.
  std::unique_ptr<FfmpegLibraries> loaded(new FfmpegLibraries);
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Never unloaded, not even when a later one fails: FFmpeg and the libraries it loads keep
    // allocations in their own data that would otherwise be lost (and reported as leaks).
    loaded->handles_[i] = dlopen(names[i].c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (loaded->handles_[i] == nullptr) {
      const char* reason = dlerror();
      error = "cannot load FFmpeg's " + names[i] +
              (reason != nullptr ? ": " + std::string(reason) : "");
      return nullptr;
    }
  }
  FfmpegFunctions& f = loaded->functions_;
// Looks a function up by its header name in the library its entry gives, and casts it to the type
// the header declares. The first one missing ends the load.
#define KVE_FFMPEG_FIND(library, name)                                                       \
  f.name = reinterpret_cast<decltype(f.name)>(                                               \
      dlsym(loaded->handles_[static_cast<int>(FfmpegLibrary::library)], #name));             \
  if (f.name == nullptr) {                                                                   \
    error = "FFmpeg's " + names[static_cast<int>(FfmpegLibrary::library)] + " lacks " #name; \
    return nullptr;                                                                          \
  }
  KVE_FFMPEG_FUNCTIONS(KVE_FFMPEG_FIND)
#undef KVE_FFMPEG_FIND
  return loaded;
}

FfmpegLibraries::~FfmpegLibraries() {
  for (void* handle : handles_) {
    if (handle != nullptr) dlclose(handle);
  }
}

const FfmpegFunctions* LoadFfmpeg(std::string& error) {
  const Shared& shared = TheShared();
  if (!shared.libraries) {
    error = shared.error;
    return nullptr;
  }
  return &shared.libraries->Functions();
}

// Dereferences the set without a test, so a LoadFfmpeg call must have succeeded before.
const FfmpegFunctions& Ffmpeg() { return TheShared().libraries->Functions(); }

}  // namespace kve::platform
