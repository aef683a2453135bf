/*
 * Creates the set of stores on the first call and registers it.
 */
#include "instructions/data_stores/script_data_services.h"

namespace kve {

void InstallScriptDataServices() {
  static ScriptDataServices services;
  SetScriptDataStores(&services);
}

}  // namespace kve
