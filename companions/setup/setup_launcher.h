// The setup launcher: the program the user starts on the installation medium. It finds the engine
// file beside itself or in a direct sub-folder, copies it into a private program folder, runs the
// copy as a launcher on the engine's folder of the medium, waits for it, and removes the copy
// and the folder, so the medium holds no running program of ours while the engine installs.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace kve {

inline constexpr const char* kSetupEngineName = "KVEForInstalling";
inline constexpr const char* kLauncherArgument = "Execute as a launcher.";
inline constexpr int kSetupCopyNumbers = 100000;

// Copies the program file source into folder under name; false when that fails.
using SetupCopier = std::function<bool(const std::string& source, const std::string& folder,
                                       const std::string& name)>;

// The first name "KVE_%06d" (0 to 99999) under which the engine file at candidate (a Linux path)
// could be copied into folder, whatever stood there removed first; the copy's path, or nullopt
// when the candidate is no file or no number worked.
std::optional<std::string> CopyToTemp(const std::string& candidate, const std::string& folder,
                                      const SetupCopier& copier);

// The whole launcher for the program at module_path (a Linux path): 0 once the engine ran, 1
// when no engine file was found, or none could be copied or started.
int RunSetup(const std::string& module_path, const SetupCopier& copier);

}  // namespace kve
