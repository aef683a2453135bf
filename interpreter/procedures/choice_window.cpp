/*
 * Holds the pointer to the installed window services without owning it, so the installer manages
 * their lifetime.
 */
#include "interpreter/procedures/choice_window.h"

namespace kve {
namespace {

ChoiceWindowServices* installed = nullptr;

}  // namespace

ChoiceWindowServices* GetChoiceWindowServices() { return installed; }

void SetChoiceWindowServices(ChoiceWindowServices* services) { installed = services; }

}  // namespace kve
