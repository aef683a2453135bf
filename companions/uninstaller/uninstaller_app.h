// The uninstaller's start-up. The program never uninstalls from where it was started: the
// starter copies itself into a private folder, starts the copy (the clone) with "main" and the
// installation folder, waits until the clone shows that it runs, and ends; the clone shows the
// uninstall dialog. Three named locks coordinate the uninstaller with the engine and with its
// clone; the hand-over keeps the engine-running and uninstaller-running locks held throughout:
// the starter lets go of them only once the clone started, and the clone takes them then.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/named_objects.h"
#include "platform/window/window.h"

namespace kve {

inline constexpr char kUninstallerRunningLock[] = "Uninstaller for Brindlecove is executing.";
inline constexpr char kCloneSynchronisationLock[] =
    "Syncronization with uninstaller for Brindlecove.";
// The engine file that lies beside an uninstaller on the installation medium.
inline constexpr char kEngineFileForInstalling[] = "KVEForInstalling";
inline constexpr char kCloneFileName[] = "uninstaller";

// Loads the uninstaller's texts (TEXT 134) into the localised text table, in the user's
// interface language. False when the program holds none.
bool LoadUninstallerTexts();

// The text of a key in the text table, or the key itself when the table does not hold it.
std::string TextByKey(std::string_view key);
// The folder of a Linux path ("." for a bare name).
std::string FolderOfPath(const std::string& path);

inline constexpr std::uint32_t kBoxIconStop = 0x10;

// A box with an OK button; text and caption are keys of the text table, shown as they stand when
// the table does not hold them. kBoxIconStop in flags gives the stop icon. The pressed button.
int MessageBoxByKey(platform::WindowId owner, std::string_view text_key,
                    std::string_view caption_key, std::uint32_t flags);

// What the start-up does to the world, replaceable in tests.
struct UninstallerOperations {
  std::function<bool(const std::string& path)> file_exists;
  // Copies the running program into a private folder; the clone's path (Linux) on success.
  std::function<bool(std::string& clone_path)> clone_to_temp;
  // Starts the clone with "main" and the installation folder, in the clone's folder.
  std::function<bool(const std::string& clone_path, const std::string& install_folder)> start_clone;
  // 1 when the clone's synchronisation lock appears within 10 probes 500 ms apart.
  std::function<bool()> wait_for_clone_ready;
  // The clone's dialog for the installation folder; returns when it closed.
  std::function<void(const std::string& install_folder)> run_dialog;
  std::function<void(std::string_view text_key)> show_failure;
};

// The operations of the real program.
UninstallerOperations RealUninstallerOperations();

class CUnInstallerApp {
 public:
  // The start-up on the arguments after the program path; module_path is the running program's
  // Linux path. Always false: the program ends without a message loop.
  bool InitInstance(const std::vector<std::string>& arguments, const std::string& module_path,
                    const UninstallerOperations& operations);
  // Lets go of the locks still held.
  void ExitInstance();

 private:
  std::unique_ptr<platform::NamedLock> engine_running_;
  std::unique_ptr<platform::NamedLock> uninstaller_running_;
  std::unique_ptr<platform::NamedLock> synchronisation_;
};

}  // namespace kve
