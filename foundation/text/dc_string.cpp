/*
 * Supplies the program identifier from a function-local static, whose initialisation is
 * thread-safe.
 */
#include "foundation/text/dc_string.h"

namespace kve {

const DCString& ProgramIdentifier() {
  static const DCString identifier("Brindlecove");
  return identifier;
}

}  // namespace kve
