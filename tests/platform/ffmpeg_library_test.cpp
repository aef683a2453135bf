// Loading FFmpeg's libraries when movies are first used: a library that is missing or lacks a
// function is a clear reason, never a crash, and the libraries built against give every function.
#include "platform/movies/ffmpeg_library.h"

#include <gtest/gtest.h>

namespace kve::platform {
namespace {

TEST(FfmpegLibrary, TheBuiltLibrariesGiveEveryFunction) {
  std::string error;
  const FfmpegFunctions* functions = LoadFfmpeg(error);
  ASSERT_NE(functions, nullptr) << error;
  EXPECT_EQ(functions, &Ffmpeg());
  std::size_t found = 0;
  std::size_t listed = 0;
#define KVE_FFMPEG_COUNT(library, name) \
  ++listed;                             \
  found += functions->name != nullptr;
  KVE_FFMPEG_FUNCTIONS(KVE_FFMPEG_COUNT)
#undef KVE_FFMPEG_COUNT
  EXPECT_EQ(found, listed);
}

TEST(FfmpegLibrary, AMissingLibraryOrFunctionIsAClearReason) {
  const FfmpegLibraryNames built = FfmpegLibraries::BuiltNames();
  const std::string util = built[static_cast<int>(FfmpegLibrary::kUtil)];
  struct Case {
    FfmpegLibrary replaced;
    std::string name;
    std::string reason;
  } cases[] = {
      {FfmpegLibrary::kFormat, "libkve_no_such_library.so.1",
       "cannot load FFmpeg's libkve_no_such_library.so.1: "},
      {FfmpegLibrary::kUtil, "libkve_no_such_library.so.1",
       "cannot load FFmpeg's libkve_no_such_library.so.1: "},
      // The utility library has none of the deinterlacing filter's functions.
      {FfmpegLibrary::kFilter, util, "FFmpeg's " + util + " lacks av_buffersink_get_frame"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    FfmpegLibraryNames names = built;
    names[static_cast<int>(c.replaced)] = c.name;
    std::string error;
    EXPECT_EQ(FfmpegLibraries::Load(names, error), nullptr);
    EXPECT_EQ(error.substr(0, c.reason.size()), c.reason);
  }
}

}  // namespace
}  // namespace kve::platform
