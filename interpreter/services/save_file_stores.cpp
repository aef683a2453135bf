/*
 * Fills the save-file hooks with lambdas that reach the system string list, the flag store and the
 * error box. They capture nothing and look up their target when called, so making the hooks
 * touches none of the stores.
 */
#include "interpreter/services/save_file_stores.h"

#include "foundation/saves/flag_store.h"
#include "interpreter/services/string_tables.h"
#include "interpreter/vm/fatal_error.h"

namespace kve {

SaveFileHooks MakeScriptSaveFileHooks() {
  SaveFileHooks hooks;
  hooks.show_error_box = [](const std::string& text) { ShowErrorBox(text); };
  hooks.system_strings = [] { return GetSystemStringList(); };
  hooks.clear_system_strings = [] { DeleteStringTable(kSystemStringListId); };
  hooks.load_system_string_list = [](std::uint32_t count, std::span<const std::uint8_t> packed) {
    const std::span<const char> texts(reinterpret_cast<const char*>(packed.data()), packed.size());
    return LoadSystemStringList(static_cast<std::int32_t>(count), texts) != 0;
  };
  hooks.flag_store = [] { return GetFlagStore(); };
  return hooks;
}

}  // namespace kve
