// The user's special folders (documents, desktop, programs menu, program files, the engine's
// stand-in for the Windows folder, configuration and runtime objects), found the way the XDG base
// directory and user-dirs conventions say.
#pragma once

#include <string>

#include "platform/files/file_error.h"

namespace kve::platform {

enum class SpecialFolder {
  kDocuments,     // XDG_DOCUMENTS_DIR of $XDG_CONFIG_HOME/user-dirs.dirs, else ~/Documents
  kDesktop,       // XDG_DESKTOP_DIR of the same file, else ~/Desktop
  kProgramsMenu,  // $XDG_DATA_HOME/applications, where desktop entries go
  kProgramFiles,  // $XDG_DATA_HOME (default ~/.local/share)
  kWindows,       // $XDG_DATA_HOME/kve/windows, a folder of the engine's own
  kConfig,        // $XDG_CONFIG_HOME (default ~/.config)
  kRuntime,       // $XDG_RUNTIME_DIR, else the folder kve-runtime-<uid> in the temp folder
                  // when it is the user's own (0700), else $XDG_CACHE_HOME/kve-runtime
  kHome,          // the user's home folder
};

// The folder in engine form with a closing "\", read from the environment on every call.
// Variables that hold no absolute path count as unset; the home folder is $HOME, else the
// password database's entry for the user (kNotFound when neither gives one). Only the runtime
// folder is created (with access for the owner alone, when it is the fallback): an existing
// fallback folder that belongs to another user or that others may enter gives kAccessDenied.
// The other folders may not exist.
FileResult<std::string> GetSpecialFolder(SpecialFolder folder);

}  // namespace kve::platform
