// Named mutexes that scripts take: system-wide locks under names that other programs (the
// uninstaller, another engine) can see, held by the engine until a script releases them or the
// engine ends. A mutex that exists already is never taken over. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kve {

// A game holds at most this many at once (each is a file in the runtime folder).
inline constexpr std::size_t kMaxNamedMutexes = 1024;

// Takes a new mutex of that name: its id (the first is 1), or 0 when it existed already (held by
// another program or by this engine), cannot be made, or the game holds kMaxNamedMutexes.
std::uint32_t CreateNamedMutex(std::string_view name);
// 1 when a mutex had the id (it is released), else 0.
std::uint32_t ReleaseNamedMutex(std::uint32_t id);
// Releases every mutex a script took (shutdown).
void ReleaseAllNamedMutexes();

}  // namespace kve
