// LOAD_BITMAP's paths: a preloaded or cached picture at once, a plain name at once unless loading
// is being held, and otherwise (a composite name with "/", or a held load) through a loading
// procedure that the thread waits for.
#pragma once

#include <cstdint>

namespace kve {

class CThread;

// The handler result: kHandlerNext after a load at once, kHandlerReexamine when the thread waits.
// A failed load at once ends the script with a message naming the archive and the file.
std::uint32_t LoadBitmapForScript(CThread& thread, std::uint32_t bitmap, const char* archive,
                                  const char* file);

}  // namespace kve
