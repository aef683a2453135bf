// Loading a compiled program image into a new VM thread: the start program and the threads that
// scripts create. An image is {u32 header size H, u32 code size C, header bytes, C code bytes};
// one whose header and code run past the loaded data counts as missing.
#pragma once

#include <cstdint>
#include <string_view>

namespace kve {

class CThread;

// Loads [archive : name] (without asking for media) into a new thread at the end of the caller's
// list and returns the new thread's id. A missing program is a fatal script error of the caller,
// except when the caller is the list head or box_when_missing is set: then the "Error!!" box
// shows the message and the result is 0. A program too large for the new thread's code area
// removes that thread and is a fatal script error of the caller.
std::uint32_t LoadProgramIntoThread(std::string_view archive, std::string_view name,
                                    std::uint32_t evaluation_words, std::uint32_t code_size,
                                    std::uint32_t stack_size, CThread& caller,
                                    bool box_when_missing = false);

}  // namespace kve
