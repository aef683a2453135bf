// The setup launcher: the program the user starts on the installation medium. It first goes on as
// a copy of itself in a private program folder, so that the medium holds no running program of
// ours while the engine installs (a disc can then be changed). It finds the engine file beside
// itself on the medium or in a direct sub-folder, copies it into the private folder, runs the
// copy as a launcher on the engine's folder of the medium, waits for it, and removes the copy
// and the folder.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace kve {

inline constexpr const char* kSetupEngineName = "KVEForInstalling";
inline constexpr const char* kLauncherArgument = "Execute as a launcher.";
inline constexpr int kSetupCopyNumbers = 100000;
// The launcher's own copy in its private folder, and how it learns the medium folder.
inline constexpr const char* kSetupCopyName = "setup";
inline constexpr const char* kMediumVariable = "KVE_SETUP_MEDIUM";

// Copies the program file source into folder under name; false when that fails.
using SetupCopier = std::function<bool(const std::string& source, const std::string& folder,
                                       const std::string& name)>;

// The first name "KVE_%06d" (0 to 99999) under which the engine file at candidate (a Linux path)
// could be copied into folder, whatever stood there removed first; the copy's path, or nullopt
// when the candidate is no file or no number worked.
std::optional<std::string> CopyToTemp(const std::string& candidate, const std::string& folder,
                                      const SetupCopier& copier);

// The launcher's work in the private folder (Linux paths): 0 once the engine ran, 1 when no
// engine file was found on the medium, or none could be copied or started. The private folder
// is removed with everything in it at the end.
int RunSetup(const std::string& medium_folder, const std::string& private_folder,
             const SetupCopier& copier);

// For the running launcher at module_path: the medium folder when it is the private copy that
// RestartFromPrivateCopy started (the variable given, absolute, and the copy alone in its
// folder); nullopt when it is not. The variable is removed from the environment either way.
std::optional<std::string> MediumOfPrivateCopy(const std::string& module_path);

// Copies the launcher at module_path into a new private folder and replaces the running program
// by that copy, telling it the medium folder. Returns only when that could not be done, with the
// folder removed again.
void RestartFromPrivateCopy(const std::string& module_path, const SetupCopier& copier);

// The whole program at module_path: the private copy runs the launcher for its medium; a
// launcher started on the medium restarts from a private copy, or, when it cannot, runs it from
// where it is. The exit code of RunSetup.
int RunSetupProgram(const std::string& module_path, const SetupCopier& copier);

}  // namespace kve
