/*
 * Routes the interpreter's requests to replaceable functions held in one process-wide set. A
 * request goes to the installed function if there is one; otherwise data files, save paths and
 * data folders come from the engine's own loader and folders, while the message box, window handle
 * and font name give a fixed answer. Installing an empty function brings that fallback back. The
 * engine clock has no hook.
 */
#include "interpreter/services/service_hooks.h"

#include <utility>

#include "foundation/engine/engine_clock.h"
#include "foundation/files/data_files.h"
#include "foundation/files/data_holder.h"
#include "foundation/files/engine_folders.h"
#include "foundation/threads/main_thread.h"

namespace kve {
namespace {

struct Hooks {
  DataFileLoader loader;
  SaveFilePathMaker save_path;
  MessageBoxHandler message_box;
  DataFolderSource data_folder;
  MainWindowHandleSource main_window;
  FontFaceNameSource font_face;
};

Hooks& TheHooks() {
  static Hooks hooks;
  return hooks;
}

}  // namespace

void SetDataFileLoader(DataFileLoader loader) { TheHooks().loader = std::move(loader); }

std::optional<std::vector<std::uint8_t>> LoadScriptDataFile(std::string_view archive,
                                                            std::string_view name,
                                                            bool prompt_for_media) {
  if (TheHooks().loader) return TheHooks().loader(archive, name, prompt_for_media);
  const std::string archive_text(archive);
  const std::string name_text(name);
  DataHolder holder;
  // The loader takes C strings, so the views were copied above to gain a closing NUL; an empty
  // archive name is passed as null.
  const std::uint32_t size =
      LoadDataFile(&holder, archive_text.empty() ? nullptr : archive_text.c_str(),
                   name_text.c_str(), prompt_for_media);
  // 0 is a missing file; codes from 0x80000000 up are files that would not load.
  if (size == 0 || size >= 0x80000000u || holder.buffer == nullptr) return std::nullopt;
  // The bytes are copied out because the holder is a local that ends with this call.
  return std::vector<std::uint8_t>(holder.buffer, holder.buffer + size);
}

void SetSaveFilePathMaker(SaveFilePathMaker maker) { TheHooks().save_path = std::move(maker); }

std::string MakeSaveFilePath(std::string_view file_name) {
  if (TheHooks().save_path) return TheHooks().save_path(file_name);
  std::string folder = GetSaveFolder();
  // Stays empty without a save folder; joining anyway would give a bare file name, a path relative
  // to the current folder.
  if (folder.empty()) return {};
  return folder + std::string(file_name);
}

void SetMessageBoxHandler(MessageBoxHandler handler) {
  TheHooks().message_box = std::move(handler);
}

std::int32_t ShowMessageBox(std::string_view text, std::string_view caption, std::uint32_t flags) {
  // Comes before the hook test, so the thread requirement holds even when no box would be shown.
  RequireMainThreadServices();
  if (!TheHooks().message_box) return kBoxAnswerOk;
  return TheHooks().message_box(text, caption, flags);
}

void SetDataFolderSource(DataFolderSource source) { TheHooks().data_folder = std::move(source); }

std::string GetDataFolder(std::uint32_t folder) {
  if (TheHooks().data_folder) return TheHooks().data_folder(folder);
  if (folder == kGameFolderNumber) return GetGameFolder();
  std::string path;
  // This is the two-argument overload, not a recursion; a result other than 1 gives an empty path.
  return GetDataFolder(&path, folder) == 1 ? path : std::string();
}

void SetMainWindowHandleSource(MainWindowHandleSource source) {
  TheHooks().main_window = std::move(source);
}

std::uintptr_t GetMainWindowHandle() {
  if (!TheHooks().main_window) return 0;
  return TheHooks().main_window();
}

// 32 bits of milliseconds wrap after about 49.7 days; the unsigned difference of two readings
// stays right across one wrap.
std::uint32_t GetEngineMilliseconds() { return static_cast<std::uint32_t>(GetMilliseconds()); }

void SetFontFaceNameSource(FontFaceNameSource source) { TheHooks().font_face = std::move(source); }

std::optional<std::string> GetFontFaceName(std::int32_t font) {
  if (!TheHooks().font_face) return std::nullopt;
  return TheHooks().font_face(font);
}

}  // namespace kve
