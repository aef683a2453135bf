/*
 * Shows modal message boxes through SDL, or answers them without a screen. ShowMessageBox picks
 * the path: scripted and headless runs go to Respond, a signalled quit returns the escape id, and
 * otherwise SDL shows the box, with Respond as the fallback when that fails. One mutex guards the
 * responder and the scripted flag.
 */
#include "platform/message_box.h"

#include <SDL.h>

#include <cstdio>
#include <mutex>
#include <utility>

#include "platform/forked_children.h"
#include "platform/quit_signal.h"

namespace kve::platform {
namespace {

std::mutex responder_mutex;
MessageBoxResponder responder;
bool scripted = false;

// An index past the end falls back to the first button, and a request without buttons gives its
// escape id.
int DefaultAnswer(const MessageBoxRequest& request) {
  if (request.buttons.empty()) return request.escape_id;
  std::size_t index = request.default_button < request.buttons.size() ? request.default_button : 0;
  return request.buttons[index].id;
}

int Respond(const MessageBoxRequest& request) {
  std::fprintf(stderr, "[%s] %s\n", request.caption.c_str(), request.text.c_str());
  MessageBoxResponder answer;
  {
    // The responder is copied under the lock and called after its release, so it may itself set a
    // responder or show a box without deadlocking.
    std::lock_guard lock(responder_mutex);
    answer = responder;
  }
  return answer ? answer(request) : DefaultAnswer(request);
}

std::uint32_t IconFlags(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::kError:
      return SDL_MESSAGEBOX_ERROR;
    // SDL has no question icon, so a question shares the warning one.
    case BoxIcon::kWarning:
    case BoxIcon::kQuestion:
      return SDL_MESSAGEBOX_WARNING;
    case BoxIcon::kInformation:
      return SDL_MESSAGEBOX_INFORMATION;
    case BoxIcon::kNone:
      return 0;
  }
  return 0;
}

}  // namespace

void SetMessageBoxResponder(MessageBoxResponder new_responder) {
  std::lock_guard lock(responder_mutex);
  responder = std::move(new_responder);
}

void SetMessageBoxesScripted(bool on) {
  std::lock_guard lock(responder_mutex);
  scripted = on;
}

int ShowMessageBox(const MessageBoxRequest& request) {
  bool use_responder;
  {
    std::lock_guard lock(responder_mutex);
    use_responder = scripted;
  }
  if (use_responder || IsHeadless()) return Respond(request);
  // The user asked the engine to quit: the box counts as dismissed, unseen.
  if (IsQuitSignalled()) return request.escape_id;

  std::vector<SDL_MessageBoxButtonData> buttons;
  for (std::size_t i = 0; i < request.buttons.size(); ++i) {
    SDL_MessageBoxButtonData b{};
    if (i == request.default_button) b.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (request.buttons[i].id == request.escape_id)
      b.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    b.buttonid = request.buttons[i].id;
    // SDL borrows this pointer; the string belongs to the request, which outlives the blocking
    // call.
    b.text = request.buttons[i].text.c_str();
    buttons.push_back(b);
  }
  SDL_MessageBoxData data{};
  data.flags = IconFlags(request.icon) | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
  data.window = request.owner != 0 ? SDL_GetWindowFromID(request.owner) : nullptr;
  data.title = request.caption.c_str();
  data.message = request.text.c_str();
  data.numbuttons = static_cast<int>(buttons.size());
  data.buttons = buttons.data();
  int pressed = 0;
  int shown;
  {
    // The system's box may run in a forked child; a quit signal closes it.
    MessageBoxChildScope child;
    shown = SDL_ShowMessageBox(&data, &pressed);
  }
  // Tested before the result, since a box closed by the signal may report a failure or a button
  // the user did not choose.
  if (IsQuitSignalled()) return request.escape_id;
  if (shown != 0) return Respond(request);
  // SDL reports -1 when the box was closed without a button.
  return pressed < 0 ? request.escape_id : pressed;
}

}  // namespace kve::platform
