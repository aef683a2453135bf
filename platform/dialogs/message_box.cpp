#include "platform/dialogs/message_box.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/dialogs/dialogs.h"
#include "platform/presentation/imgui_host.h"
#include "platform/system/forked_children.h"
#include "platform/system/quit_signal.h"

namespace kve::platform {
namespace {

std::mutex responder_mutex;
MessageBoxResponder responder;
bool scripted = false;

int DefaultAnswer(const MessageBoxRequest& request) {
  if (request.buttons.empty()) return request.escape_id;
  std::size_t index = request.default_button < request.buttons.size() ? request.default_button : 0;
  return request.buttons[index].id;
}

int Respond(const MessageBoxRequest& request) {
  std::fprintf(stderr, "[%s] %s\n", request.caption.c_str(), request.text.c_str());
  MessageBoxResponder answer;
  {
    std::lock_guard lock(responder_mutex);
    answer = responder;
  }
  return answer ? answer(request) : DefaultAnswer(request);
}

std::uint32_t IconFlags(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::kError:
      return SDL_MESSAGEBOX_ERROR;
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

DialogSpec MessageBoxSpec(const MessageBoxRequest& request) {
  constexpr int kMargin = 16;
  constexpr int kButtonWidth = 96;
  constexpr int kButtonHeight = 28;
  constexpr int kButtonGap = 8;
  constexpr int kMaxTextWidth = 640;
  int text_width = 0;
  int text_height = 0;
  MeasureDialogText(request.text, kMaxTextWidth, text_width, text_height);
  // The dialogs draw with their own rasteriser, whose lines may come out wider than measured
  // here: a character's width of room absorbs small differences, and a text that still takes
  // more rows makes the dialog grow as it is drawn.
  text_width += static_cast<int>(kDialogFontSize);
  const int buttons = static_cast<int>(request.buttons.size());
  const int row_width = buttons * kButtonWidth + std::max(buttons - 1, 0) * kButtonGap;
  const int width = std::max(text_width, row_width) + 2 * kMargin;
  DialogSpec spec;
  spec.title = request.caption;
  spec.owner = request.owner;
  spec.width = width;
  spec.height = kMargin + text_height + kMargin + kButtonHeight + kMargin;
  DialogControl text;
  text.kind = ControlKind::kLabel;
  text.x = kMargin;
  text.y = kMargin;
  text.width = width - 2 * kMargin;
  text.height = text_height;
  text.text = request.text;
  spec.controls.push_back(text);
  const std::size_t default_index =
      request.default_button < request.buttons.size() ? request.default_button : 0;
  int x = width - kMargin - row_width;
  for (std::size_t i = 0; i < request.buttons.size(); ++i) {
    DialogControl button;
    button.id = static_cast<int>(i) + 1;
    button.kind = ControlKind::kButton;
    button.x = x;
    button.y = spec.height - kMargin - kButtonHeight;
    button.width = kButtonWidth;
    button.height = kButtonHeight;
    button.text = request.buttons[i].text;
    button.default_button = i == default_index;
    button.cancel_button = request.buttons[i].id == request.escape_id;
    spec.controls.push_back(button);
    x += kButtonWidth + kButtonGap;
  }
  return spec;
}

namespace {

// The box as one of our dialogs, so that any text shows in the dialogs' Japanese face: the text
// above a row of buttons on the right; Enter presses the default button, Escape and the close
// box give escape_id. nullopt when its window cannot be made.
std::optional<int> ShowDialogBox(const MessageBoxRequest& request) {
  const DialogSpec spec = MessageBoxSpec(request);
  const int buttons = static_cast<int>(request.buttons.size());
  const std::size_t default_index =
      request.default_button < request.buttons.size() ? request.default_button : 0;
  return RunModalDialogWindow(spec, [&](WindowId box, const WindowMessage& message) {
    if (message.message == kMsgInitDialog && !request.buttons.empty()) {
      SetControlFocus(box, static_cast<int>(default_index) + 1);
    } else if (message.message == kMsgCommand && NotificationOf(message) == kClicked) {
      const int index = ControlOf(message) - 1;
      if (index >= 0 && index < buttons) EndDialog(box, request.buttons[index].id);
    } else if (message.message == kMsgClose) {
      EndDialog(box, request.escape_id);
    }
  });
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

bool AreMessageBoxesAnsweredByDefault() {
  std::lock_guard lock(responder_mutex);
  return (scripted || IsHeadless()) && !responder;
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
  if (std::optional<int> answer = ShowDialogBox(request)) {
    return *answer == kDialogAborted ? request.escape_id : *answer;
  }

  std::vector<SDL_MessageBoxButtonData> buttons;
  for (std::size_t i = 0; i < request.buttons.size(); ++i) {
    SDL_MessageBoxButtonData b{};
    if (i == request.default_button) b.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (request.buttons[i].id == request.escape_id)
      b.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    b.buttonid = request.buttons[i].id;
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
  if (IsQuitSignalled()) return request.escape_id;
  if (shown != 0) return Respond(request);
  return pressed < 0 ? request.escape_id : pressed;
}

}  // namespace kve::platform
