/*
 * Keeps a process-wide list of loaded native libraries, each with its call function and the number
 * that scripts use to name it. Loading checks the name and the file, opens the library and finds
 * its exports, and only then registers it, so a failed load leaves the list as it was. Calls and
 * unloads search the list by that number.
 */
#include "interpreter/services/script_plugins.h"

#include <list>
#include <memory>
#include <string>

#include "foundation/files/path_confinement.h"
#include "interpreter/services/service_hooks.h"
#include "platform/files/file_system.h"
#include "platform/system/dynamic_library.h"

namespace kve {
namespace {

struct Plugin {
  std::uint32_t id = 0;
  std::unique_ptr<platform::DynamicLibrary> library;
  PluginCallFunction call = nullptr;
};

struct Plugins {
  std::uint32_t last_id = 0;
  std::list<Plugin> loaded;  // newest first
};

Plugins& State() {
  static Plugins plugins;
  return plugins;
}

}  // namespace

ResultCode LoadScriptPlugin(std::uint32_t& id, std::string_view name) {
  // Native code runs with the user's rights: only a regular file named plainly, in a data folder
  // inside the game's folder, is ever loaded.
  const std::string folder = GetDataFolder(0);
  const std::string game_folder = GetDataFolder(kGameFolderNumber);
  if (!IsPlainFileName(name) || folder.empty() || game_folder.empty() ||
      !IsInsideFolder(folder, game_folder)) {
    return kPluginLoadFailed;
  }
  const std::string path = folder + std::string(name);
  const platform::FileResult<platform::FileInfo> info = platform::GetFileInfo(path);
  if (!info || info->kind != platform::EntryKind::kFile || info->link) return kPluginLoadFailed;
  std::unique_ptr<platform::DynamicLibrary> library = platform::DynamicLibrary::Open(path);
  if (!library) return kPluginLoadFailed;
  const auto call =
      reinterpret_cast<PluginCallFunction>(library->FindSymbol(kPluginCallFunctionExport));
  // A library without the call export is not registered; its object is destroyed on return.
  if (call == nullptr) return kPluginNoCallFunction;
  const auto set_window =
      reinterpret_cast<PluginSetWindowHandle>(library->FindSymbol(kPluginSetWindowHandleExport));
  Plugins& plugins = State();
  // The counter moves only here, so a failed load uses up no id, and unloading does not free one:
  // load, unload, load gives 1, then 2.
  plugins.loaded.push_front({++plugins.last_id, std::move(library), call});
  id = plugins.last_id;
  // Runs once the entry is registered and the id written. Without a window the handle is 0 and the
  // setter receives a null pointer.
  if (set_window != nullptr) set_window(reinterpret_cast<void*>(GetMainWindowHandle()));
  return kPluginOk;
}

ResultCode CallScriptPlugin(std::uint64_t& value, std::uint32_t id, std::uint64_t a,
                            std::uint64_t b, std::uint64_t c) {
  for (const Plugin& plugin : State().loaded) {
    if (plugin.id != id) continue;
    // The result is stored even when it is reported as kPluginCallReturnedNonZero; an unknown id
    // leaves value untouched.
    value = plugin.call(a, b, c);
    return value == 0 ? kPluginOk : kPluginCallReturnedNonZero;
  }
  return kPluginUnknownId;
}

ResultCode UnloadScriptPlugin(std::uint32_t id) {
  std::list<Plugin>& loaded = State().loaded;
  for (auto it = loaded.begin(); it != loaded.end(); ++it) {
    if (it->id == id) {
      loaded.erase(it);
      return kPluginOk;
    }
  }
  return kPluginUnknownId;
}

void UnloadAllScriptPlugins() { State().loaded.clear(); }

}  // namespace kve
