/*
 * Hooks the text subsystem's layout rules and drawing services into the engine at start-up, and
 * gives up its stored tables at shutdown.
 */
#include "text/messages/message_services.h"

#include "interpreter/services/instruction_services.h"
#include "text/layout/layout_results.h"
#include "text/layout/line_rules.h"
#include "text/layout/tag_fonts.h"
#include "text/messages/display_text_services.h"
#include "text/messages/one_shot_text.h"
#include "text/messages/ruby_dictionary.h"

namespace kve::messages {

void InstallMessageServices(EngineObjects& objects) {
  layout::RegisterLayoutResults(objects);
  SetLineStartRules([](std::uint32_t code) { return layout::IsLineStartForbidden(code); },
                    [](std::uint32_t code) { return layout::IsLineStartForbiddenSjis(code); });
  InstallDisplayTextServices();
  InstallOneShotText();
}

// Only the process-wide dictionary is emptied here; one built for a single text job ends with that
// job.
void FreeMessageTextTables() {
  ClearRubyDictionary();
  layout::FreeLayoutResults();
  layout::FreeTagFonts();
}

}  // namespace kve::messages
