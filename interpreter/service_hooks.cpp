/*
 * Lets the interpreter use engine facilities without depending on the modules that provide them.
 * Each setter stores a callable in one shared record, and the matching function forwards to it or
 * returns a neutral value while none is set. A later setter call replaces the earlier callable,
 * and an empty one brings the neutral value back. Nothing here locks the record, so a setter must
 * not run alongside calls from other threads.
 */
#include "interpreter/service_hooks.h"

#include <utility>

#include "foundation/engine_clock.h"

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
  // A caller cannot tell a missing loader from one that itself returned nullopt.
  if (!TheHooks().loader) return std::nullopt;
  return TheHooks().loader(archive, name, prompt_for_media);
}

void SetSaveFilePathMaker(SaveFilePathMaker maker) { TheHooks().save_path = std::move(maker); }

std::string MakeSaveFilePath(std::string_view file_name) {
  if (!TheHooks().save_path) return {};
  return TheHooks().save_path(file_name);
}

void SetMessageBoxHandler(MessageBoxHandler handler) {
  TheHooks().message_box = std::move(handler);
}

std::int32_t ShowMessageBox(std::string_view text, std::string_view caption, std::uint32_t flags) {
  // Without a handler no box appears and each question counts as answered with OK.
  if (!TheHooks().message_box) return kBoxAnswerOk;
  return TheHooks().message_box(text, caption, flags);
}

void SetDataFolderSource(DataFolderSource source) { TheHooks().data_folder = std::move(source); }

std::string GetDataFolder(std::uint32_t folder) {
  if (!TheHooks().data_folder) return {};
  return TheHooks().data_folder(folder);
}

void SetMainWindowHandleSource(MainWindowHandleSource source) {
  TheHooks().main_window = std::move(source);
}

std::uintptr_t GetMainWindowHandle() {
  if (!TheHooks().main_window) return 0;
  return TheHooks().main_window();
}

// Keeps the low 32 bits, so the value starts again from 0 after 2^32 ms, about 49.7 days.
std::uint32_t GetEngineMilliseconds() { return static_cast<std::uint32_t>(GetMilliseconds()); }

void SetFontFaceNameSource(FontFaceNameSource source) { TheHooks().font_face = std::move(source); }

std::optional<std::string> GetFontFaceName(std::int32_t font) {
  if (!TheHooks().font_face) return std::nullopt;
  return TheHooks().font_face(font);
}

}  // namespace kve
