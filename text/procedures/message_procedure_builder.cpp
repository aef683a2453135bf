/*
 * Turns a message request into a procedure that a script thread waits on. The window handle is
 * resolved first, then the window's font is checked, and only then is a procedure built, so both
 * failures return with the thread untouched. The request's kind picks the class and the SetText
 * overload. The input flags are set afterwards through the base class, and ownership then moves to
 * the thread.
 */
#include "text/procedures/message_procedure_builder.h"

#include <memory>

#include "display/manager/display_object_functions.h"
#include "display/manager/dsp_obj_mngr.h"
#include "display/objects/window/dsp_obj_window.h"
#include "graphics/graphic_mngr.h"
#include "interpreter/vm/vm_thread.h"
#include "text/procedures/message_procedure.h"
#include "text/procedures/message_procedure_ex.h"
#include "text/procedures/message_procedure_vertical.h"

namespace kve {
namespace {

// Only the result of GetFontInfo counts; the filled record is dropped. Font id 0 is refused before
// any lookup.
bool HasFont(const CDspObjWindow& window) {
  DCGraphicMngr* graphics = GetGraphicMngr();
  FontRecord font;
  return window.GetFontId() != 0 && graphics != nullptr &&
         graphics->GetFontInfo(&font, window.GetFontId()) != 0;
}

std::unique_ptr<CProcDspMsg> MakeProcedure(CThread& thread, CDspObjWindow* window,
                                           const MessageRequest& request) {
  if (request.kind == kMessagePlain) {
    auto procedure = std::make_unique<CProcDspMsg>(&thread, window);
    procedure->SetTextColor(request.colour);
    procedure->SetText(request.text);
    return procedure;
  }
  std::unique_ptr<CProcDspMsgEx> procedure;
  if (request.kind == kMessageStyled && window->GetDrawingStyle() != 0) {
    procedure = std::make_unique<CProcDspMsgExVE>(&thread, window);
  } else {
    procedure = std::make_unique<CProcDspMsgEx>(&thread, window);
  }
  if (request.kind == kMessageStyled) {
    // Colours and shadow go in before SetText, which copies them into the layout request and the
    // readings; set later, they would not reach records already laid out.
    procedure->SetTextColors(request.colour, request.ruby_colour);
    const messages::TextShadowStyle& shadow = request.shadow;
    procedure->SetShadowStyle(shadow.mode, shadow.x, shadow.y, shadow.colour, shadow.density);
    procedure->SetText(request.text, request.show_ruby, request.line_rules, false);
  } else {
    // No shadow style is set here: the procedure keeps the one it read from the message settings
    // when constructed, unless no_shadow leaves it out.
    procedure->SetTextColors(request.colour, request.colour);
    procedure->SetText(request.text, request.show_ruby, request.line_rules, request.no_shadow);
  }
  return procedure;
}

}  // namespace

std::uint32_t CreateMessageProcedure(CThread& thread, const MessageRequest& request) {
  DCDspObjMngr* manager = GetDspObjMngr();
  CDspObj* object = manager != nullptr ? manager->FindWindow(request.window) : nullptr;
  if (object == nullptr) return kMessageNoWindow;
  // The cast is unchecked and relies on FindWindow returning nothing but window objects.
  auto* window = static_cast<CDspObjWindow*>(object);
  if (!HasFont(*window)) return kMessageNoFont;
  std::unique_ptr<CProcDspMsg> procedure = MakeProcedure(thread, window, request);
  procedure->SetNoWait(request.no_wait);
  procedure->SetWaitAtEnd(request.wait_at_end);
  procedure->SetAcceptSkip(request.accept_skip);
  procedure->SetAcceptClick(request.accept_click);
  thread.SetProcedure(std::move(procedure));
  return kMessageCreated;
}

}  // namespace kve
