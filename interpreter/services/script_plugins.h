// Script plug-in libraries: native libraries in the data folder that a script loads, calls
// through their one exported call function and unloads. Main thread only. A plug-in is native
// code with the user's rights, so only a plain file name is taken, and only a regular file (not
// a symbolic link) in a data folder inside the game folder is loaded.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/engine/result_code.h"

namespace kve {

// The exports a plug-in library provides.
inline constexpr const char* kPluginSetWindowHandleExport = "SetWindowHandleOfPalmivert";
inline constexpr const char* kPluginCallFunctionExport = "CallFunctionForPalmivert";
using PluginSetWindowHandle = void (*)(void* window);
using PluginCallFunction = std::uint64_t (*)(std::uint64_t a, std::uint64_t b, std::uint64_t c);

inline constexpr ResultCode kPluginOk = 0;
inline constexpr ResultCode kPluginLoadFailed = 1;
inline constexpr ResultCode kPluginNoCallFunction = 2;
inline constexpr ResultCode kPluginUnknownId = 3;
inline constexpr ResultCode kPluginCallReturnedNonZero = 4;

// Loads <data folder><name> (kPluginLoadFailed for any other name or file); on success writes the
// new id (the first is 1) and hands the library the main window's handle when it exports the
// setter.
ResultCode LoadScriptPlugin(std::uint32_t& id, std::string_view name);
// Calls the library's call function and stores its result.
ResultCode CallScriptPlugin(std::uint64_t& value, std::uint32_t id, std::uint64_t a,
                            std::uint64_t b, std::uint64_t c);
ResultCode UnloadScriptPlugin(std::uint32_t id);
void UnloadAllScriptPlugins();

}  // namespace kve
