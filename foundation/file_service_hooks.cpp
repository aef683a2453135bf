/*
 * Holds the program's one set of file hooks and builds save paths from its folder hook.
 */
#include "foundation/file_service_hooks.h"

#include <utility>

namespace kve {
namespace {

FileServiceHooks& Hooks() {
  static FileServiceHooks hooks;
  return hooks;
}

}  // namespace

void SetFileServiceHooks(FileServiceHooks hooks) { Hooks() = std::move(hooks); }

const FileServiceHooks& GetFileServiceHooks() { return Hooks(); }

std::string SaveFolderPath(std::string_view name) {
  const FileServiceHooks& hooks = Hooks();
  std::string folder = hooks.save_folder ? hooks.save_folder() : std::string();
  if (folder.empty()) return {};
  // The folder saves with the name a.dat gives saves\a.dat; a closing / is kept as it is.
  if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
  folder += name;
  return folder;
}

}  // namespace kve
