/*
 * Installs fonts from game data and remembers them so that they can be removed again.
 * LoadPrivateFont checks the registry, picks the archive or folder route and records the id only
 * on success. The registry holds what must still be removed: UnloadPrivateFonts empties it during
 * the run, and the destructor deals with whatever remains at the end.
 */
#include "text/fonts/private_fonts.h"

#include <string_view>

#include "foundation/archives/lookup_key.h"
#include "foundation/engine/engine_objects.h"
#include "foundation/files/data_files.h"
#include "foundation/files/data_holder.h"
#include "foundation/files/engine_folders.h"
#include "foundation/files/path_confinement.h"
#include "text/fonts/font_table.h"

namespace kve::fonts {
namespace {

PrivateFontRegistry* Registry() {
  return EngineObjects::Instance().Get<PrivateFontRegistry>(EngineObject::kPrivateFonts);
}

std::uint32_t InstallFromArchive(const char* archive, const char* file_name,
                                 std::optional<platform::PrivateFontId>* id) {
  // One load gives the decoded bytes and their size: 0 when the file is missing or empty, an
  // archive-level code when an entry was found but could not be read whole.
  DataHolder holder;
  const std::uint32_t size = LoadDataFile(&holder, archive, file_name, false);
  if (size == 0) return kFontDataMissing;
  // Sizes above the limit are error codes, not lengths, so they must not reach the span below.
  if (size > kMaxDataFileSize) return kFontDataShort;
  *id = platform::AddPrivateFontMemory({holder.buffer, size});
  return *id ? 0 : kFontRefused;
}

std::uint32_t InstallFromDataFolder(const char* file_name,
                                    std::optional<platform::PrivateFontId>* id) {
  // The name is appended to the folder path as it stands, so it is checked before the path is
  // built.
  if (!StaysInFolder(file_name)) return kFontDataMissing;
  std::string folder;
  GetDataFolder(&folder, 0);
  *id = platform::AddPrivateFontFile(folder + file_name);
  return *id ? 0 : kFontRefused;
}

}  // namespace

PrivateFontRegistry::~PrivateFontRegistry() {
  for (const auto& [key, id] : fonts) platform::RemovePrivateFont(id);
}

std::uint32_t LoadPrivateFont(const char* archive, const char* file_name) {
  PrivateFontRegistry* registry = Registry();
  if (registry == nullptr || file_name == nullptr) return kFontDataMissing;
  const std::optional<std::u16string> key = WideLookupKey(file_name);
  if (!key || key->empty()) return kFontDataMissing;
  // Only the file name is compared: the same name from another archive counts as installed, and
  // its data is not loaded.
  if (registry->fonts.contains(*key)) return 0;
  std::optional<platform::PrivateFontId> id;
  const std::uint32_t result = archive != nullptr ? InstallFromArchive(archive, file_name, &id)
                                                  : InstallFromDataFolder(file_name, &id);
  // A result of 0 comes only with a filled id, so the dereference is valid.
  if (result == 0) registry->fonts.emplace(*key, *id);
  return result;
}

void UnloadPrivateFonts() {
  // The table is cleared even when there is no registry; ResetFonts relies on that.
  ClearFontTable();
  PrivateFontRegistry* registry = Registry();
  if (registry == nullptr) return;
  for (const auto& [key, id] : registry->fonts) platform::RemovePrivateFont(id);
  // Forgetting the ids keeps the destructor from removing the same fonts again and lets their
  // names be loaded anew.
  registry->fonts.clear();
}

}  // namespace kve::fonts
