/*
 * Keeps the pointer to the stores in use, which is never null, as null selects the empty object.
 * Installed stores are not owned here.
 */
#include "interpreter/services/script_data_stores.h"

namespace kve {
namespace {

ScriptDataStores empty_stores;
ScriptDataStores* installed = &empty_stores;

}  // namespace

ScriptDataStores& DataStores() { return *installed; }

void SetScriptDataStores(ScriptDataStores* stores) {
  installed = stores != nullptr ? stores : &empty_stores;
}

void ResetScriptDataStores() {
  DataStores().ResetHistory(0);
  DataStores().DeleteAllDataQueues();
  DataStores().DeleteAllStringLists();
}

}  // namespace kve
