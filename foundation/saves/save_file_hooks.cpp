/*
 * Keeps one process-wide hook set; setting replaces it whole, so hooks not supplied again become
 * empty.
 */
#include "foundation/saves/save_file_hooks.h"

#include <utility>

namespace kve {
namespace {

SaveFileHooks& Hooks() {
  static SaveFileHooks hooks;
  return hooks;
}

}  // namespace

void SetSaveFileHooks(SaveFileHooks hooks) { Hooks() = std::move(hooks); }

const SaveFileHooks& GetSaveFileHooks() { return Hooks(); }

}  // namespace kve
