/*
 * Runs modal and modeless dialogs described by a DialogSpec, either in an ImGui window of their
 * own or scripted, without a window, where a responder plays the user. What the user does, through
 * drawn controls or through DialogUser, goes to the User methods of Dialog, which change the
 * control and queue a message; Deliver then hands the queue to the modal procedure or, for a
 * modeless dialog, to the window message queue. Functions that take a dialog id look it up in one
 * global map, so the id of a dialog that has gone finds nothing. Messages posted from other
 * threads wait in a separate locked list until a modal loop takes them.
 */
#include "platform/dialogs/dialogs.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/fonts/font.h"
#include "platform/presentation/imgui_host.h"
#include "platform/system/quit_signal.h"
#include "platform/system/text.h"
#include "platform/window/sdl_window_access.h"
#include "platform/window/ui_windows.h"
#include "platform/window/window_system_wait.h"

namespace kve::platform {
namespace {

// Pseudo ids of dialogs without a window (scripted): far above any id the window system gives.
constexpr WindowId kFirstScriptedDialog = 0x40000000;
// Frames drawn after a change, so that hover and activation settle.
constexpr int kSettleFrames = 3;
// Caps one wait of a modal loop, so that a quit signal is noticed even when no input or message
// arrives.
constexpr std::uint32_t kModalWaitMs = 15;
constexpr ImU32 kGroupBorder = IM_COL32(160, 160, 160, 255);

// A control as it stands now. By its kind, value is a check mark, a tab index or the position of a
// slider or progress bar, while selection is the chosen entry of a list, combo or table, -1 for
// none. Of spec, only y and height change later, in GrowLabel.
struct Control {
  DialogControl spec;
  std::string text;
  std::vector<std::string> items;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> columns;
  std::vector<int> widths;
  int value = 0;
  int minimum = 0;
  int maximum = 100;
  int selection = -1;
  bool visible = true;
  bool enabled = true;
  // Edits.
  EditFilter filter;
  // In UTF-16 units, not characters; 0 means no limit.
  std::size_t limit = 0;
  EditState edit;  // as the filter sees it
  // The range below is in characters, with an end of -1 for the end of the text. It waits until
  // ImGui runs EditCallback for this edit, which happens only while the edit is active.
  bool select_pending = false;
  int select_start = 0;
  int select_end = 0;
  bool text_replaced = false;  // set by the engine while the edit may be active
  // Tabs chosen by the engine are shown on the next frame.
  bool tab_pending = true;
};

// A character above U+FFFF takes two units, so "a" followed by U+1F600 counts 3.
std::size_t Utf16Length(std::u32string_view text) {
  std::size_t units = 0;
  for (char32_t c : text) units += c > 0xFFFF ? 2 : 1;
  return units;
}

// Byte offset of a character index in UTF-8 text, and back.
int ByteOffset(const std::string& text, std::size_t characters) {
  // The lead byte tells how many bytes to step over: in "éab" character 2 lies at byte 2 + 1 = 3.
  // An index past the end, or a last character cut short, gives the size of the text.
  std::size_t i = 0;
  for (std::size_t n = 0; i < text.size() && n < characters; ++n) {
    const auto lead = static_cast<unsigned char>(text[i]);
    i += lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  }
  return static_cast<int>(std::min(i, text.size()));
}

std::size_t CharacterIndex(const char* text, int bytes) {
  std::size_t n = 0;
  for (int i = 0; i < bytes; ++i) {
    // Continuation bytes have the form 10xxxxxx, so counting the others counts the characters that
    // begin before the offset: 3 bytes of "éab" give 2.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++n;
  }
  return n;
}

class Dialog;

// No lock guards this state, unlike PostedMessages, which is the one part made for use from any
// thread.
struct Globals {
  std::map<WindowId, std::unique_ptr<Dialog>> dialogs;
  WindowId next_scripted = kFirstScriptedDialog;
  DialogResponder responder;
  BusyDialogResponder busy_responder;
  DialogDriving driving = DialogDriving::kAutomatic;
  std::function<void(WindowId)> place;
  std::function<void(WindowId)> frame_hook;
};

Globals& G() {
  static Globals globals;
  return globals;
}

// Messages posted to dialogs from any thread, waiting for the dialog's loop.
struct PostedMessages {
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<WindowMessage> messages;
};

PostedMessages& Posted() {
  static PostedMessages posted;
  return posted;
}

// One dialog, with or without a window. The User methods stand for the user's actions and queue
// messages, while the setters called by the engine change the state silently. All layout and
// drawing work on indexes into controls_, with -1 for a control that was not found.
class Dialog : public UiWindow {
 public:
  Dialog(WindowId id, const DialogSpec& spec, bool modal) : id_(id), spec_(spec), modal_(modal) {
    for (const DialogControl& c : spec.controls) {
      Control control;
      control.spec = c;
      control.text = c.text;
      control.edit.text = DecodeUtf8(c.text);
      controls_.push_back(std::move(control));
    }
  }
  ~Dialog() override { CloseWindow(); }

  WindowId id() const { return id_; }
  const std::string& title() const { return spec_.title; }
  bool modal() const { return modal_; }
  bool has_window() const { return window_ != 0; }
  bool ended() const { return ended_; }
  int result() const { return result_; }
  bool shown() const { return shown_; }
  const std::string& last_pressed() const { return last_pressed_; }

  // Makes the window, its renderer and its ImGui context; false when any is missing.
  bool OpenWindow() {
    // A failed step returns with window_ already set, so that the destructor, through CloseWindow,
    // gives back what was made so far.
    window_ = CreateTopWindow(spec_.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              std::max(spec_.width, 1), std::max(spec_.height, 1));
    SDL_Window* sdl = FindSdlWindow(window_);
    if (sdl == nullptr) return false;
    renderer_ = CreateWindowRenderer(sdl);
    if (renderer_ == nullptr) return false;
    if (spec_.owner != 0) {
      if (SDL_Window* owner = FindSdlWindow(spec_.owner)) SDL_SetWindowModalFor(sdl, owner);
    }
    // The id changes here, so a caller must read id() after this call when it files the dialog in
    // the map.
    id_ = window_;
    host_ = std::make_unique<ImGuiHost>(DialogFontFile(), kDialogFontSize);
    host_->Attach(renderer_);
    host_->SetKeyFilter([this](const SDL_KeyboardEvent& key) { return FilterKey(key); });
    RegisterUiWindow(window_, this);
    return true;
  }

  void CloseWindow() {
    if (window_ == 0) return;
    // The order matters: first events stop coming to this object, then the ImGui host lets go of
    // the renderer it was attached to, then the renderer goes, and the window last. Setting
    // window_ to 0 makes a second call harmless, as when CloseAllDialogWindows runs before the
    // destructor.
    UnregisterUiWindow(window_);
    host_.reset();
    if (renderer_ != nullptr && FindSdlWindow(window_) != nullptr) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    DestroyTopWindow(window_);
    window_ = 0;
  }

  void Show(bool show) {
    // Without a window the flag is all that changes, and IsDialogShown answers from it.
    shown_ = show;
    if (window_ != 0) {
      ShowTopWindow(window_, show);
      if (show) RaiseTopWindow(window_);
      frames_wanted_ = kSettleFrames;
    }
  }

  Control* Find(int control) {
    for (Control& c : controls_) {
      if (c.spec.id == control) return &c;
    }
    return nullptr;
  }
  int IndexOf(int control) const {
    for (std::size_t i = 0; i < controls_.size(); ++i) {
      if (controls_[i].spec.id == control) return static_cast<int>(i);
    }
    return -1;
  }
  std::vector<Control>& controls() { return controls_; }
  // Taking the larger count means that a call can lengthen the run of frames still to draw but
  // never shorten it.
  void Changed() { frames_wanted_ = std::max(frames_wanted_, kSettleFrames); }
  // focused_ moves at once, so that UserEnter already acts on the new control, even in a scripted
  // dialog where no frame will serve the request.
  void RequestFocus(int index) {
    focus_request_ = index;
    focused_ = index;
    Changed();
  }
  // Only marks the end. The modal loop sees the mark after the procedure has returned and removes
  // the dialog itself, so a procedure can end the dialog while one of its messages is being
  // handled.
  void End(int result) {
    ended_ = true;
    result_ = result;
  }

  // What the user does, from the window or from the responder.
  void Notify(const Control& c, std::uint32_t notification, std::int64_t value) {
    WindowMessage message;
    message.window = id_;
    message.message = kMsgCommand;
    // The notification sits above the low 16 bits, which hold the control's id: notification 2
    // from control 1001 (0x3E9) gives 0x203E9. An id wider than 16 bits loses its upper part here.
    message.wparam = (static_cast<std::uint64_t>(notification) << 16) |
                     (static_cast<std::uint32_t>(c.spec.id) & 0xFFFF);
    message.lparam = value;
    pending_.push_back(std::move(message));
    Changed();
  }
  void UserClose() {
    WindowMessage message;
    message.window = id_;
    message.message = kMsgClose;
    pending_.push_back(std::move(message));
  }
  void UserClick(int index) {
    // An index of -1 comes from IndexOf or DefaultButton when there is no such control, and is
    // ignored like a click on a disabled one.
    if (index < 0 || !controls_[index].enabled) return;
    Control& c = controls_[index];
    switch (c.spec.kind) {
      case ControlKind::kButton:
        // Kept for the line that Record prints when a scripted dialog ends.
        last_pressed_ = c.text;
        Notify(c, kClicked, 0);
        break;
      case ControlKind::kCheckBox:
        UserCheck(index, c.value == 0);
        break;
      case ControlKind::kRadio:
        UserCheck(index, true);
        break;
      default:
        break;
    }
  }
  void UserCheck(int index, bool checked) {
    Control& c = controls_[index];
    c.value = checked ? 1 : 0;
    // Checking a radio button clears the others of its group without a message for them; only the
    // clicked one notifies. Group 0 means no group, so such buttons leave each other alone.
    if (c.spec.kind == ControlKind::kRadio && c.spec.group != 0) {
      for (Control& other : controls_) {
        if (&other != &c && other.spec.kind == ControlKind::kRadio &&
            other.spec.group == c.spec.group)
          other.value = 0;
      }
    }
    Notify(c, kClicked, c.value);
  }
  void UserSelect(int index, int item, bool activate) {
    if (index < 0) return;
    Control& c = controls_[index];
    const int count =
        static_cast<int>(c.spec.kind == ControlKind::kTable ? c.rows.size() : c.items.size());
    // -1 is accepted and clears the selection; anything else outside the entries is ignored.
    if (item < -1 || item >= count) return;
    // A change is reported before an activation, so the procedure knows the new entry by the time
    // it hears of the double click. Activating the entry already selected sends the activation
    // alone.
    if (c.selection != item) {
      c.selection = item;
      Notify(c, kSelectionChanged, item);
    }
    if (activate && item >= 0) Notify(c, kActivated, item);
  }
  void UserType(int index, std::string_view text) {
    if (index < 0 || controls_[index].spec.kind != ControlKind::kEdit || !controls_[index].enabled)
      return;
    Control& c = controls_[index];
    // The whole old text is selected first, so the typed text replaces it, while each character
    // still passes the filter and the limit as keys do. One message follows for the whole text,
    // not one per character.
    EditState state;
    state.text = DecodeUtf8(c.text);
    state.selection_start = 0;
    state.selection_end = state.caret = state.text.size();
    TypeIntoEdit(state, DecodeUtf8(text), c.filter, c.limit);
    c.edit = state;
    c.text = EncodeUtf8(state.text);
    c.text_replaced = true;
    Notify(c, kTextChanged, 0);
  }
  void UserSlide(int index, int position, bool release) {
    if (index < 0) return;
    Control& c = controls_[index];
    c.value = std::clamp(position, c.minimum, c.maximum);
    Notify(c, release ? kSliderReleased : kSliderTracked, c.value);
  }
  void UserTab(int index, int tab) {
    if (index < 0) return;
    Control& c = controls_[index];
    // Choosing the tab that is already open sends nothing, which also keeps DrawTabs from
    // reporting the same tab on each frame.
    if (tab < 0 || tab >= static_cast<int>(c.items.size()) || tab == c.value) return;
    c.value = tab;
    c.tab_pending = true;
    Notify(c, kTabChanged, tab);
  }
  int DefaultButton() const {
    for (std::size_t i = 0; i < controls_.size(); ++i) {
      if (controls_[i].spec.default_button && controls_[i].visible && controls_[i].enabled)
        return static_cast<int>(i);
    }
    return -1;
  }
  void UserEnter() {
    // The focused control comes first: a table activates its selected row, and without one Enter
    // does nothing there; a button is pressed. From any other control Enter presses the default
    // button, if one is visible and enabled.
    if (focused_ >= 0 && focused_ < static_cast<int>(controls_.size())) {
      Control& c = controls_[focused_];
      if (c.spec.kind == ControlKind::kTable) {
        if (c.selection >= 0) UserSelect(focused_, c.selection, true);
        return;
      }
      if (c.spec.kind == ControlKind::kButton) {
        UserClick(focused_);
        return;
      }
    }
    UserClick(DefaultButton());
  }
  void UserEscape() {
    // The first usable cancel button is clicked so that the procedure hears an ordinary click;
    // without one, Escape counts as the close box.
    for (std::size_t i = 0; i < controls_.size(); ++i) {
      if (controls_[i].spec.cancel_button && controls_[i].visible && controls_[i].enabled) {
        UserClick(static_cast<int>(i));
        return;
      }
    }
    UserClose();
  }

  // A modal dialog's procedure hears its messages; a modeless dialog's go to the queue.
  void SetProcedure(const DialogProcedure* procedure) { procedure_ = procedure; }
  bool busy() const { return busy_; }
  void SetBusy(bool busy) { busy_ = busy; }
  // Moves the messages posted to this dialog (at most limit of them) behind those of the user;
  // the number moved.
  std::size_t TakePosted(std::size_t limit = SIZE_MAX) {
    // Messages for other dialogs stay in the list in their order. With a limit of 1, RunScripted
    // can let its responder look at the dialog after each message.
    std::lock_guard lock(Posted().mutex);
    std::vector<WindowMessage>& posted = Posted().messages;
    std::size_t moved = 0;
    for (auto it = posted.begin(); it != posted.end() && moved < limit;) {
      if (it->window == id_) {
        pending_.push_back(std::move(*it));
        it = posted.erase(it);
        ++moved;
      } else {
        ++it;
      }
    }
    return moved;
  }
  void Deliver() {
    while (!pending_.empty()) {
      // The message is taken out of the queue before it is handled, because the procedure may
      // itself act on the dialog and so add to pending_ or enter Deliver again. Messages added
      // meanwhile are delivered by this same loop.
      WindowMessage message = std::move(pending_.front());
      pending_.erase(pending_.begin());
      if (procedure_ != nullptr) {
        (*procedure_)(id_, message);
      } else {
        PostWindowMessage(std::move(message));
      }
    }
  }

  bool HandleEvent(const SDL_Event& event) override {
    if (event.type == SDL_WINDOWEVENT) {
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) UserClose();
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED) Changed();
    }
    if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) SDL_free(event.drop.file);
    if (host_ != nullptr) host_->QueueEvent(event);
    return true;
  }

  void Update() override {
    // A modal dialog is drawn by its own loop in RunModalDialogWindow, so drawing here as well
    // would run its procedure from outside that loop.
    if (modal_ || !shown_ || host_ == nullptr) return;
    // An idle dialog costs no frame. pending_ is tested too because a click on the close box
    // queues its message without asking for frames.
    if (!host_->HasQueuedInput() && frames_wanted_ == 0 && pending_.empty()) return;
    DrawFrame();
    Deliver();
  }

  bool HasQueuedInput() const { return host_ != nullptr && host_->HasQueuedInput(); }

  void DrawFrame();

  bool ReadFrame(std::vector<std::uint8_t>& pixels, int& width, int& height) const {
    // DrawFrame captures pixels only when headless, so there is nothing to read otherwise, nor
    // before the first frame.
    if (captured_.empty()) return false;
    pixels = captured_;
    width = captured_width_;
    height = captured_height_;
    return true;
  }
  ImGuiHost* host() { return host_.get(); }

  void GetPosition(int& x, int& y) const {
    if (window_ != 0) {
      GetTopWindowPosition(window_, x, y);
    } else {
      x = x_;
      y = y_;
    }
  }
  void Move(int x, int y) {
    // Remembered even without a window, since GetPosition answers from these for a scripted
    // dialog.
    x_ = x;
    y_ = y;
    if (window_ != 0) MoveTopWindow(window_, x, y);
  }
  void SetTitle(std::string_view title) {
    spec_.title = std::string(title);
    if (window_ != 0) SetTopWindowTitle(window_, title);
  }

  // The labels, for the record of a scripted dialog.
  std::string Labels() const {
    std::string labels;
    for (const Control& c : controls_) {
      if (c.spec.kind != ControlKind::kLabel || !c.visible || c.text.empty()) continue;
      labels += (labels.empty() ? "" : " ") + c.text;
    }
    return labels;
  }

 private:
  bool Focusable(const Control& c) const {
    if (!c.visible) return false;
    switch (c.spec.kind) {
      case ControlKind::kLabel:
      case ControlKind::kGroup:
      case ControlKind::kProgress:
        return false;
      default:
        return true;
    }
  }
  void MoveFocus(bool back) {
    const int count = static_cast<int>(controls_.size());
    int index = focused_;
    // At most one full round is made, so a dialog with nothing focusable ends the search
    // unchanged. With 5 controls and no focus yet (-1), Tab starts at 0 and Shift+Tab at 4; past
    // either end the search wraps.
    for (int step = 0; step < count; ++step) {
      index = back ? (index <= 0 ? count - 1 : index - 1) : (index + 1) % count;
      if (Focusable(controls_[index])) {
        RequestFocus(index);
        Control& c = controls_[index];
        // Coming into an edit by the keyboard selects its text.
        if (c.spec.kind == ControlKind::kEdit) {
          c.select_pending = true;
          c.select_start = 0;
          c.select_end = -1;
        }
        return;
      }
    }
  }
  Control* FocusedEdit() {
    if (focused_ < 0 || focused_ >= static_cast<int>(controls_.size())) return nullptr;
    Control& c = controls_[focused_];
    return c.spec.kind == ControlKind::kEdit ? &c : nullptr;
  }
  // True claims the key for the dialog. Tab, Enter and Escape are claimed on release as well as on
  // press, though only the press acts, so that no half of a keystroke goes further.
  bool FilterKey(const SDL_KeyboardEvent& key) {
    const SDL_Scancode code = key.keysym.scancode;
    const bool down = key.type == SDL_KEYDOWN;
    switch (code) {
      case SDL_SCANCODE_TAB:
        if (down) MoveFocus((key.keysym.mod & KMOD_SHIFT) != 0);
        return true;
      case SDL_SCANCODE_RETURN:
      case SDL_SCANCODE_KP_ENTER: {
        Control* edit = FocusedEdit();
        // In a multiline edit Enter belongs to the text and must not press the default button.
        if (edit != nullptr && edit->spec.multiline) return false;
        if (down) UserEnter();
        return true;
      }
      case SDL_SCANCODE_ESCAPE:
        if (down) UserEscape();
        return true;
      case SDL_SCANCODE_BACKSPACE:
      case SDL_SCANCODE_DELETE: {
        Control* edit = FocusedEdit();
        // Deleting does not go through the character callback of ImGui, so the edit's filter is
        // asked here; its answer of 0 claims the key and the text stays.
        if (edit == nullptr || !edit->filter || !down) return false;
        return edit->filter(edit->edit, code == SDL_SCANCODE_DELETE ? kDeleteKey : kBackspaceKey) ==
               0;
      }
      case SDL_SCANCODE_LEFT:
      case SDL_SCANCODE_RIGHT:
      case SDL_SCANCODE_UP:
      case SDL_SCANCODE_DOWN: {
        if (focused_ < 0 || controls_[focused_].spec.kind != ControlKind::kSlider) return false;
        if (down) {
          // Each press counts as a finished move, so the procedure gets the released notification
          // at once. At the ends of the range UserSlide holds the value.
          const int step = code == SDL_SCANCODE_LEFT || code == SDL_SCANCODE_UP ? -1 : 1;
          UserSlide(focused_, controls_[focused_].value + step, true);
        }
        return true;
      }
      default:
        return false;
    }
  }

  void DrawControl(int index);
  // Gives a label the rows its text took: what lies below it moves down and the window grows.
  void GrowLabel(int index, int extra);
  void DrawEdit(int index);
  void DrawList(int index);
  void DrawTable(int index);
  void DrawTabs(int index);
  void NoteFocus(int index) {
    if (ImGui::IsItemActivated() || ImGui::IsItemFocused()) focused_ = index;
  }
  // Serves a focus request on the item just drawn.
  void FocusItem(int index) {
    if (focus_request_ != index) return;
    ImGuiContext& g = *ImGui::GetCurrentContext();
    // Another active item, such as an edit being typed into, would hold on to the keyboard, so it
    // is released before the focus moves. This works on the last item submitted and must therefore
    // directly follow the drawing of that item.
    if (g.ActiveId != 0 && g.ActiveId != ImGui::GetItemID()) ImGui::ClearActiveID();
    ImGui::SetFocusID(ImGui::GetItemID(), ImGui::GetCurrentWindow());
    g.NavDisableHighlight = false;
    focus_request_ = -1;
  }

  WindowId id_;
  DialogSpec spec_;
  bool modal_;
  // Not owned: it points at the procedure given to the modal run, which outlives the dialog. Null
  // for a modeless dialog, whose messages Deliver posts instead.
  const DialogProcedure* procedure_ = nullptr;
  // Filled only in the constructor, so indexes and the pointers from Find stay valid for the life
  // of the dialog.
  std::vector<Control> controls_;
  // The user's actions and the posted messages taken over, in the order in which Deliver hands
  // them on.
  std::vector<WindowMessage> pending_;
  bool ended_ = false;
  bool busy_ = false;
  int result_ = 0;
  bool shown_ = false;
  // The dialog's laid-out size changed: the window takes it next frame.
  bool resize_pending_ = false;
  // The index of the control that has the keyboard as far as the dialog knows, -1 for none. The
  // drawing code updates it from ImGui; FilterKey and UserEnter read it.
  int focused_ = -1;
  // The index of a control still to be given the focus by ImGui, -1 once served.
  int focus_request_ = -1;
  // Counts down by one with each frame drawn; at 0 a modeless dialog rests until input or a
  // change.
  int frames_wanted_ = kSettleFrames;
  int x_ = 0;
  int y_ = 0;
  std::string last_pressed_;
  WindowId window_ = 0;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<ImGuiHost> host_;
  std::vector<std::uint8_t> captured_;
  int captured_width_ = 0;
  int captured_height_ = 0;
  // True only while text input is on because of this dialog, so that DrawFrame never switches off
  // what something else had switched on.
  bool started_text_input_ = false;
};

struct EditCallbackTarget {
  Dialog* dialog;
  Control* control;
};

int EditCallback(ImGuiInputTextCallbackData* data) {
  auto* target = static_cast<EditCallbackTarget*>(data->UserData);
  Control& c = *target->control;
  if (data->EventFlag == ImGuiInputTextFlags_CallbackCharFilter) {
    // The character is tried on a copy of the mirrored state, with the same rules that UserType
    // applies, and ImGui is then told the outcome. A return of 1 drops the character, 0 lets it
    // in.
    EditState state = c.edit;
    const std::size_t before = state.text.size();
    TypeIntoEdit(state, std::u32string(1, static_cast<char32_t>(data->EventChar)), c.filter,
                 c.limit);
    // Text left as it was, as when the filter answers 0 or the limit is reached, means that there
    // is nothing to put in.
    if (state.text.size() == before && state.text == c.edit.text) return 1;
    // The character that went in (the filter may have put another in its place).
    const char32_t put = state.text[state.caret - 1];
    // ImWchar holds 16 bits unless ImGui is built for wider ones, so a character beyond that is
    // refused rather than cut.
    if (put > 0xFFFF) return 1;
    data->EventChar = static_cast<ImWchar>(put);
    // Kept at once, so that a second character arriving in the same frame is judged against a text
    // that already holds the first. The callback below later sets the state again from ImGui's own
    // buffer.
    c.edit = state;
    return 0;
  }
  if (data->EventFlag == ImGuiInputTextFlags_CallbackAlways) {
    const std::string text(data->Buf, static_cast<std::size_t>(data->BufTextLen));
    if (c.select_pending) {
      const std::size_t length = DecodeUtf8(text).size();
      const std::size_t start = std::min<std::size_t>(c.select_start, length);
      const std::size_t end =
          c.select_end < 0 ? length : std::min<std::size_t>(c.select_end, length);
      // ImGui counts in bytes and EditState in characters, so positions are converted in both
      // directions here.
      data->SelectionStart = ByteOffset(text, start);
      data->SelectionEnd = data->CursorPos = ByteOffset(text, end);
      c.select_pending = false;
    }
    c.edit.text = DecodeUtf8(text);
    c.edit.caret = CharacterIndex(data->Buf, data->CursorPos);
    // ImGui leaves the start after the end when the selection was made backwards; TypeIntoEdit
    // needs them in order.
    const int low = std::min(data->SelectionStart, data->SelectionEnd);
    const int high = std::max(data->SelectionStart, data->SelectionEnd);
    c.edit.selection_start = CharacterIndex(data->Buf, low);
    c.edit.selection_end = CharacterIndex(data->Buf, high);
    // Typing goes in at selection_start, so with nothing selected both ends have to follow the
    // caret or the next character would be tried in the wrong place.
    if (c.edit.selection_start == c.edit.selection_end)
      c.edit.selection_start = c.edit.selection_end = c.edit.caret;
  }
  return 0;
}

void Dialog::DrawEdit(int index) {
  Control& c = controls_[index];
  ImGuiContext& g = *ImGui::GetCurrentContext();
  // Every edit uses this label; the ids differ because DrawControl pushes the control's own id
  // first.
  const ImGuiID id = ImGui::GetID("##edit");
  if (c.text_replaced) {
    // The engine replaced the text: an active edit lets go of its own copy.
    if (g.ActiveId == id) {
      ImGui::ClearActiveID();
      // Letting go also took the keyboard away, so it is asked back for this edit unless another
      // control is already waiting for it.
      if (focus_request_ < 0) focus_request_ = index;
    }
    c.text_replaced = false;
  }
  // SetKeyboardFocusHere takes effect on a later frame, so the request stays until the edit is
  // seen to be active.
  if (focus_request_ == index) {
    if (g.ActiveId == id) {
      focus_request_ = -1;
    } else {
      ImGui::SetKeyboardFocusHere();
    }
  }
  EditCallbackTarget target{this, &c};
  const ImGuiInputTextFlags flags =
      ImGuiInputTextFlags_CallbackCharFilter | ImGuiInputTextFlags_CallbackAlways;
  bool changed;
  if (c.spec.multiline) {
    changed = ImGui::InputTextMultiline(
        "##edit", &c.text,
        ImVec2(static_cast<float>(c.spec.width), static_cast<float>(c.spec.height)), flags,
        EditCallback, &target);
  } else {
    ImGui::SetNextItemWidth(static_cast<float>(c.spec.width));
    changed = ImGui::InputText("##edit", &c.text, flags, EditCallback, &target);
  }
  if (ImGui::IsItemActive()) focused_ = index;
  if (changed) Notify(c, kTextChanged, 0);
}

void Dialog::DrawList(int index) {
  Control& c = controls_[index];
  const ImVec2 size(static_cast<float>(c.spec.width), static_cast<float>(c.spec.height));
  if (!ImGui::BeginListBox("##list", size)) return;
  // Read before the loop because FocusItem clears the request as soon as one entry has served it.
  const bool focus_here = focus_request_ == index;
  for (int i = 0; i < static_cast<int>(c.items.size()); ++i) {
    ImGui::PushID(i);
    const bool selected = i == c.selection;
    if (ImGui::Selectable(c.items[i].c_str(), selected, ImGuiSelectableFlags_AllowDoubleClick)) {
      UserSelect(index, i, ImGui::IsMouseDoubleClicked(0));
    }
    // The focus goes to the selected entry, or to the first when none is selected.
    if (focus_here && (selected || (c.selection < 0 && i == 0))) {
      FocusItem(index);
      ImGui::SetScrollHereY();
    }
    // As in the system's lists, the selection follows the keyboard.
    if (ImGui::IsItemFocused()) {
      focused_ = index;
      if (!selected) UserSelect(index, i, false);
    }
    ImGui::PopID();
  }
  // An empty list has no entry to serve the request, which is dropped here so that it does not
  // linger.
  if (focus_here) focus_request_ = -1;
  ImGui::EndListBox();
}

void Dialog::DrawTable(int index) {
  Control& c = controls_[index];
  // ImGui needs at least one column, even when none has been set.
  const int columns = std::max<int>(1, static_cast<int>(c.columns.size()));
  const ImGuiTableFlags flags = ImGuiTableFlags_Borders | ImGuiTableFlags_RowBg |
                                ImGuiTableFlags_ScrollY | ImGuiTableFlags_Resizable |
                                ImGuiTableFlags_SizingFixedFit;
  const ImVec2 size(static_cast<float>(c.spec.width), static_cast<float>(c.spec.height));
  if (!ImGui::BeginTable("##table", columns, flags, size)) return;
  for (int column = 0; column < columns; ++column) {
    const std::string name = column < static_cast<int>(c.columns.size()) ? c.columns[column] : "";
    const float width =
        column < static_cast<int>(c.widths.size()) ? static_cast<float>(c.widths[column]) : 0.0f;
    ImGui::TableSetupColumn(name.c_str(), ImGuiTableColumnFlags_WidthFixed, width);
  }
  // Keeps the header row in sight while the rows scroll.
  ImGui::TableSetupScrollFreeze(0, 1);
  ImGui::TableHeadersRow();
  const bool focus_here = focus_request_ == index;
  for (int row = 0; row < static_cast<int>(c.rows.size()); ++row) {
    ImGui::TableNextRow();
    ImGui::PushID(row);
    for (int column = 0; column < columns; ++column) {
      ImGui::TableSetColumnIndex(column);
      // A row may have fewer cells than there are columns; the missing ones are drawn empty.
      const std::string& cell =
          column < static_cast<int>(c.rows[row].size()) ? c.rows[row][column] : std::string();
      if (column != 0) {
        ImGui::TextUnformatted(cell.c_str());
        continue;
      }
      // Only the first column holds a clickable item. It spans all columns, so a click anywhere in
      // the row selects it, and the other cells are plain text.
      const bool selected = row == c.selection;
      if (ImGui::Selectable(
              cell.empty() ? " " : cell.c_str(), selected,
              ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowDoubleClick)) {
        UserSelect(index, row, ImGui::IsMouseDoubleClicked(0));
      }
      if (focus_here && (selected || (c.selection < 0 && row == 0))) FocusItem(index);
      if (ImGui::IsItemFocused()) {
        focused_ = index;
        if (!selected) UserSelect(index, row, false);
      }
    }
    ImGui::PopID();
  }
  if (focus_here) focus_request_ = -1;
  ImGui::EndTable();
}

void Dialog::DrawTabs(int index) {
  Control& c = controls_[index];
  if (!ImGui::BeginTabBar("##tabs")) return;
  for (int i = 0; i < static_cast<int>(c.items.size()); ++i) {
    ImGui::PushID(i);
    const ImGuiTabItemFlags flags =
        c.tab_pending && i == c.value ? ImGuiTabItemFlags_SetSelected : 0;
    if (ImGui::BeginTabItem(c.items[i].c_str(), nullptr, flags)) {
      // BeginTabItem is true for the tab ImGui shows. While a choice of the engine is still
      // pending that may be the former tab, which must not be taken for a click of the user.
      if (!c.tab_pending && i != c.value) UserTab(index, i);
      ImGui::EndTabItem();
    }
    NoteFocus(index);
    ImGui::PopID();
  }
  // Cleared after the loop, which also undoes the mark that UserTab sets when the change came from
  // ImGui itself.
  c.tab_pending = false;
  ImGui::EndTabBar();
}

void Dialog::GrowLabel(int index, int extra) {
  // With a label at y 10 and height 20, the bottom is 30: for 15 extra pixels a control at y 30
  // moves to 45, while one beside the label at y 12 stays. Because the label's height grows as
  // well, the next frame finds it large enough and does not grow it again.
  const int bottom = controls_[index].spec.y + controls_[index].spec.height;
  for (Control& other : controls_) {
    if (other.spec.y >= bottom) other.spec.y += extra;
  }
  controls_[index].spec.height += extra;
  spec_.height += extra;
  // The window takes its new size before the next frame, not under this one.
  resize_pending_ = true;
}

void Dialog::DrawControl(int index) {
  Control& c = controls_[index];
  if (!c.visible) return;
  const DialogControl& s = c.spec;
  // Controls share labels such as "##edit" or may show the same text, so their ids come from the
  // control's id.
  ImGui::PushID(s.id);
  ImGui::BeginDisabled(!c.enabled);
  ImGui::SetCursorPos(ImVec2(static_cast<float>(s.x), static_cast<float>(s.y)));
  const ImVec2 size(static_cast<float>(s.width), static_cast<float>(s.height));
  switch (s.kind) {
    case ControlKind::kLabel: {
      ImGui::PushTextWrapPos(static_cast<float>(s.x + s.width));
      ImGui::TextUnformatted(c.text.c_str());
      ImGui::PopTextWrapPos();
      // The layout measured the text before the dialog's own face drew it; where the face wraps
      // it onto more rows, the dialog makes room rather than draw over what lies below.
      const int drawn = static_cast<int>(std::ceil(ImGui::GetItemRectSize().y));
      if (s.height > 0 && drawn > s.height) GrowLabel(index, drawn - s.height);
      break;
    }
    case ControlKind::kGroup: {
      const ImVec2 origin = ImGui::GetCursorScreenPos();
      // The frame starts half a text row down, so that its top edge runs through the middle of the
      // caption; the filled rectangle behind the caption then breaks the line, with 2 pixels to
      // spare on each side.
      const float half = ImGui::GetFontSize() / 2;
      ImGui::GetWindowDrawList()->AddRect(ImVec2(origin.x, origin.y + half),
                                          ImVec2(origin.x + size.x, origin.y + size.y),
                                          kGroupBorder);
      if (!c.text.empty()) {
        const ImVec2 caption = ImGui::CalcTextSize(c.text.c_str());
        const ImVec2 at(origin.x + 8, origin.y);
        ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(at.x - 2, at.y),
                                                  ImVec2(at.x + caption.x + 2, at.y + caption.y),
                                                  ImGui::GetColorU32(ImGuiCol_WindowBg));
        ImGui::SetCursorScreenPos(at);
        ImGui::TextUnformatted(c.text.c_str());
      }
      break;
    }
    case ControlKind::kButton: {
      if (s.default_button) ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 2.0f);
      if (ImGui::Button(c.text.c_str(), size)) UserClick(index);
      if (s.default_button) ImGui::PopStyleVar();
      FocusItem(index);
      NoteFocus(index);
      break;
    }
    case ControlKind::kCheckBox: {
      bool checked = c.value != 0;
      if (ImGui::Checkbox(c.text.c_str(), &checked)) UserCheck(index, checked);
      FocusItem(index);
      NoteFocus(index);
      break;
    }
    case ControlKind::kRadio:
      if (ImGui::RadioButton(c.text.c_str(), c.value != 0)) UserCheck(index, true);
      FocusItem(index);
      NoteFocus(index);
      break;
    case ControlKind::kEdit:
      DrawEdit(index);
      break;
    case ControlKind::kList:
      DrawList(index);
      break;
    case ControlKind::kCombo: {
      ImGui::SetNextItemWidth(size.x);
      // A selection of -1 shows an empty combo.
      const char* shown = c.selection >= 0 && c.selection < static_cast<int>(c.items.size())
                              ? c.items[c.selection].c_str()
                              : "";
      if (ImGui::BeginCombo("##combo", shown)) {
        for (int i = 0; i < static_cast<int>(c.items.size()); ++i) {
          ImGui::PushID(i);
          if (ImGui::Selectable(c.items[i].c_str(), i == c.selection)) UserSelect(index, i, false);
          ImGui::PopID();
        }
        ImGui::EndCombo();
      }
      FocusItem(index);
      NoteFocus(index);
      break;
    }
    case ControlKind::kTabs:
      DrawTabs(index);
      break;
    case ControlKind::kTable:
      DrawTable(index);
      break;
    case ControlKind::kSlider: {
      ImGui::SetNextItemWidth(size.x);
      // ImGui edits a copy, so that the control changes only through UserSlide, which clamps the
      // value and notifies.
      int value = c.value;
      if (ImGui::SliderInt("##slider", &value, c.minimum, c.maximum, "%d")) {
        UserSlide(index, value, false);
      }
      // Letting go after a change sends the final position once more, as released, for procedures
      // that act only on a finished move.
      if (ImGui::IsItemDeactivatedAfterEdit()) UserSlide(index, c.value, true);
      FocusItem(index);
      NoteFocus(index);
      break;
    }
    case ControlKind::kProgress: {
      // At least 1, so that a range with equal ends does not divide by zero. Value 50 in a range
      // of 0 to 200 fills a quarter of the bar.
      const int range = std::max(c.maximum - c.minimum, 1);
      ImGui::ProgressBar(static_cast<float>(c.value - c.minimum) / static_cast<float>(range), size,
                         "");
      break;
    }
  }
  ImGui::EndDisabled();
  ImGui::PopID();
}

void Dialog::DrawFrame() {
  if (host_ == nullptr) return;
  ImGuiHost::Scope scope(*host_);
  // All texts are announced before NewFrame, since ImGui wants its font atlas settled before a
  // frame begins. Hidden controls and closed combos are included.
  for (const Control& c : controls_) {
    host_->WantCharacters(c.text);
    for (const std::string& item : c.items) host_->WantCharacters(item);
    for (const std::string& name : c.columns) host_->WantCharacters(name);
    for (const auto& row : c.rows) {
      for (const std::string& cell : row) host_->WantCharacters(cell);
    }
  }
  host_->WantCharacters(spec_.title);
  if (resize_pending_) {
    if (SDL_Window* sdl = FindSdlWindow(window_)) SDL_SetWindowSize(sdl, spec_.width, spec_.height);
    resize_pending_ = false;
  }
  int width = 0;
  int height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  host_->NewFrame(static_cast<float>(width), static_cast<float>(height));
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(static_cast<float>(width), static_cast<float>(height)));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoBringToFrontOnFocus;
  ImGui::Begin("##dialog", nullptr, flags);
  for (int i = 0; i < static_cast<int>(controls_.size()); ++i) DrawControl(i);
  ImGui::End();
  const ImVec4 background = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
  SDL_SetRenderDrawColor(renderer_, static_cast<Uint8>(background.x * 255),
                         static_cast<Uint8>(background.y * 255),
                         static_cast<Uint8>(background.z * 255), 255);
  SDL_RenderClear(renderer_);
  host_->Render();
  // The pixels have to be read before the present, after which the contents of the back buffer are
  // no longer defined. They take 4 bytes each; a failed read empties the capture, so ReadFrame
  // answers false rather than give an old frame.
  if (IsHeadless() && width > 0 && height > 0) {
    captured_.resize(static_cast<std::size_t>(width) * height * 4);
    const SDL_Rect whole{0, 0, width, height};
    if (SDL_RenderReadPixels(renderer_, &whole, SDL_PIXELFORMAT_RGB888, captured_.data(),
                             width * 4) == 0) {
      captured_width_ = width;
      captured_height_ = height;
    } else {
      captured_.clear();
    }
  }
  SDL_RenderPresent(renderer_);
  // Text input, and the input method, while an edit has the keyboard.
  const bool typing = ImGui::GetIO().WantTextInput;
  // Input that is already on is left alone and not marked as ours; in that case the branch below
  // does not switch it off either.
  if (typing && !IsTextInputActive()) {
    SetTextInputActive(true);
    started_text_input_ = true;
  } else if (!typing && started_text_input_) {
    SetTextInputActive(false);
    started_text_input_ = false;
  }
  if (frames_wanted_ > 0) --frames_wanted_;
}

Dialog* FindDialog(WindowId dialog) {
  auto it = G().dialogs.find(dialog);
  return it == G().dialogs.end() ? nullptr : it->second.get();
}

Control* FindControl(WindowId dialog, int control) {
  Dialog* d = FindDialog(dialog);
  return d != nullptr ? d->Find(control) : nullptr;
}

// Prints one line to stderr: the title in brackets, the visible labels joined by spaces, then the
// last button pressed in parentheses, as in "[Save] Replace the file? (Yes)".
void Record(const Dialog& dialog) {
  std::string line = "[" + dialog.title() + "]";
  const std::string labels = dialog.Labels();
  if (!labels.empty()) line += " " + labels;
  if (!dialog.last_pressed().empty()) line += " (" + dialog.last_pressed() + ")";
  std::fprintf(stderr, "%s\n", line.c_str());
}

// Messages posted to a dialog that has gone are never delivered.
void DropPostedMessages(WindowId dialog) {
  std::lock_guard lock(Posted().mutex);
  std::erase_if(Posted().messages, [dialog](const WindowMessage& m) { return m.window == dialog; });
}

Dialog& AddScripted(const DialogSpec& spec, bool modal) {
  // Ids are counted upwards and not used again, so an old id cannot reach a newer scripted dialog.
  const WindowId id = G().next_scripted++;
  auto dialog = std::make_unique<Dialog>(id, spec, modal);
  Dialog& made = *dialog;
  G().dialogs[id] = std::move(dialog);
  return made;
}

// Plays a modal dialog through without a window: the procedure gets its init message, the
// responder acts (or Enter is pressed when there is none), and a dialog still open after that is
// either waited for, if busy, or cancelled.
int RunScripted(const DialogSpec& spec, const DialogProcedure& procedure) {
  Dialog& dialog = AddScripted(spec, true);
  dialog.SetProcedure(&procedure);
  const WindowId id = dialog.id();
  WindowMessage init;
  init.window = id;
  init.message = kMsgInitDialog;
  procedure(id, init);
  if (G().place) G().place(id);
  DialogUser user(id);
  // Messages posted during the initialisation are handled before the responder sees the dialog,
  // and may already end it.
  dialog.TakePosted();
  dialog.Deliver();
  if (!dialog.ended()) {
    if (G().responder) {
      // A copy is called, because the responder may set another one while it runs and so destroy
      // the stored function.
      DialogResponder responder = G().responder;
      responder(user);
    } else {
      user.PressEnter();
    }
  }
  // A busy dialog stays open, taking the messages posted to it, until it ends or a quit.
  bool quit = false;
  while (!dialog.ended() && dialog.busy()) {
    {
      // The lock is held only for the wait and freed before delivery, since the procedure may post
      // messages itself. The time limit lets the loop look at the quit signal even when nothing is
      // posted.
      std::unique_lock lock(Posted().mutex);
      Posted().arrived.wait_for(lock, std::chrono::milliseconds(kModalWaitMs), [id] {
        return std::any_of(Posted().messages.begin(), Posted().messages.end(),
                           [id](const WindowMessage& m) { return m.window == id; });
      });
    }
    if (IsQuitSignalled()) {
      quit = true;
      break;
    }
    // One message at a time, so that the busy responder sees the state after each.
    while (!dialog.ended() && dialog.TakePosted(1) != 0) {
      dialog.Deliver();
      if (G().busy_responder && !dialog.ended()) {
        const BusyDialogResponder responder = G().busy_responder;
        responder(user);
      }
    }
  }
  // A responder that leaves the dialog open cancels it, as Escape and then the close box would.
  if (!quit && !dialog.ended()) user.PressEscape();
  if (!quit && !dialog.ended()) user.Close();
  // A quit skips the cancelling above, so the dialog has not ended and the result is the aborted
  // one.
  const int result = dialog.ended() ? dialog.result() : kDialogAborted;
  Record(dialog);
  // This destroys the dialog, so the result and the record are taken from it beforehand.
  G().dialogs.erase(id);
  DropPostedMessages(id);
  return result;
}

// The messages of the user's actions are handed on at once.
template <typename Action>
void Act(WindowId dialog, Action action) {
  Dialog* d = FindDialog(dialog);
  if (d == nullptr) return;
  // The queue is delivered before the call returns, so a responder sees the procedure's reaction
  // to one action before it takes the next.
  action(*d);
  d->Deliver();
}

}  // namespace

void TypeIntoEdit(EditState& state, std::u32string_view text, const EditFilter& filter,
                  std::size_t limit_units) {
  for (char32_t typed : text) {
    // The bounds are brought into the text, so a selection left over from a longer text does no
    // harm. Typing "x" into "abcd" with 1 to 3 selected gives "axd" with the caret at 2.
    const std::size_t start = std::min(state.selection_start, state.text.size());
    const std::size_t end = std::clamp(state.selection_end, start, state.text.size());
    // The filter is asked while the selection is still in place. It may return another character
    // to put in, or 0 to swallow this one.
    const char32_t put = filter ? filter(state, typed) : typed;
    if (put == 0) continue;
    std::u32string changed = state.text.substr(0, start);
    changed += put;
    changed += state.text.substr(end);
    // Only the character that does not fit is skipped and the next is still tried: with a limit of
    // 3 and "ab" present, U+1F600 would make 4 units and is left out, but a following "c" goes in.
    if (limit_units != 0 && Utf16Length(changed) > limit_units) continue;
    state.text = std::move(changed);
    state.caret = state.selection_start = state.selection_end = start + 1;
  }
}

// An explicit setting decides; only the automatic one depends on whether the platform is headless.
bool AreDialogsScripted() {
  switch (G().driving) {
    case DialogDriving::kScripted:
      return true;
    case DialogDriving::kShown:
      return false;
    case DialogDriving::kAutomatic:
      break;
  }
  return IsHeadless();
}

void SetDialogDriving(DialogDriving driving) { G().driving = driving; }
void SetDialogResponder(DialogResponder responder) { G().responder = std::move(responder); }
void SetBusyDialogResponder(BusyDialogResponder responder) {
  G().busy_responder = std::move(responder);
}

void PostDialogMessage(WindowId dialog, WindowMessage message) {
  // The target overrides whatever window the caller's message carried, as TakePosted picks
  // messages by this field.
  message.window = dialog;
  {
    std::lock_guard lock(Posted().mutex);
    Posted().messages.push_back(std::move(message));
  }
  // Notified after the mutex is released, so that the woken loop can take it at once. Every waiter
  // is woken because each looks only for messages of its own dialog.
  Posted().arrived.notify_all();
}

// Only scripted runs look at this mark: it keeps a dialog open for posted messages after its
// responder has returned, where it would otherwise be cancelled.
void SetDialogBusy(WindowId dialog, bool busy) {
  if (Dialog* d = FindDialog(dialog)) d->SetBusy(busy);
}

void EnableControl(WindowId dialog, int control, bool enabled) {
  Dialog* d = FindDialog(dialog);
  Control* c = d != nullptr ? d->Find(control) : nullptr;
  if (c == nullptr) return;
  c->enabled = enabled;
  d->Changed();
}
void SetDialogPlacement(std::function<void(WindowId)> place) { G().place = std::move(place); }
void SetModalRepaint(std::function<void()> repaint) { SetModalRepaintHandler(std::move(repaint)); }
void SetDialogFrameHook(std::function<void(WindowId)> hook) { G().frame_hook = std::move(hook); }

int RunModalDialog(const DialogSpec& spec, const DialogProcedure& procedure) {
  if (AreDialogsScripted()) return RunScripted(spec, procedure);
  // No value means that the window could not be made, and the dialog is then run scripted so that
  // the caller still gets an answer.
  std::optional<int> result = RunModalDialogWindow(spec, procedure);
  return result ? *result : RunScripted(spec, procedure);
}

std::optional<int> RunModalDialogWindow(const DialogSpec& spec, const DialogProcedure& procedure) {
  // The checks that can fail come before the procedure is called, so after nullopt it has heard
  // nothing and the dialog can be run afresh by other means.
  if (!InitVideo() || !IsWindowThread()) return std::nullopt;
  auto made = std::make_unique<Dialog>(0, spec, true);
  if (!made->OpenWindow()) return std::nullopt;
  // The dialog's id is its window's.
  Dialog& dialog = *made;
  dialog.SetProcedure(&procedure);
  const WindowId id = dialog.id();
  G().dialogs[id] = std::move(made);
  PushModalWindow(id);
  // Saved before the dialog's edits can change it, and put back once the dialog is done, so that
  // the window behind keeps its text input state.
  const bool text_input = IsTextInputActive();
  WindowMessage init;
  init.window = id;
  init.message = kMsgInitDialog;
  procedure(id, init);
  if (G().place) G().place(id);
  dialog.Show(true);
  int result = kDialogAborted;
  while (!dialog.ended()) {
    DispatchPendingEvents();
    // A quit leaves the dialog unended and the result stays kDialogAborted.
    if (IsQuitSignalled() || IsQuitMessageQueued()) break;
    dialog.DrawFrame();
    // Posted messages are queued behind what the user did in the frame just drawn, and both are
    // then delivered together.
    dialog.TakePosted();
    dialog.Deliver();
    // The hook is not run for a dialog that has just ended.
    if (dialog.ended()) break;
    if (G().frame_hook) {
      const auto hook = G().frame_hook;
      hook(id);
    }
    // Input still queued in the host is drawn at once instead of after a wait.
    if (!dialog.HasQueuedInput()) {
      std::vector<pollfd> nothing_else;
      WaitForWindowSystem(FindSdlWindow(id), nothing_else, kModalWaitMs);
    }
  }
  // Everything needed from the dialog is read before the erase below destroys it and closes its
  // window.
  if (dialog.ended()) result = dialog.result();
  PopModalWindow(id);
  DropPostedMessages(id);
  SetTextInputActive(text_input);
  G().dialogs.erase(id);
  return result;
}

void CloseAllDialogWindows() {
  for (auto it = G().dialogs.begin(); it != G().dialogs.end();) {
    it->second->CloseWindow();
    // A modal dialog loses its window but stays in the map, because its loop further up the stack
    // still holds a reference and erases it on leaving. Erasing the others gives the next
    // iterator.
    it = it->second->modal() ? std::next(it) : G().dialogs.erase(it);
  }
}

void EndDialog(WindowId dialog, int result) {
  if (Dialog* d = FindDialog(dialog)) d->End(result);
}

WindowId CreateModelessDialog(const DialogSpec& spec) {
  // A scripted dialog is made without a window here, also when video cannot be started; a window
  // that fails to open later gives 0 instead.
  if (AreDialogsScripted() || !InitVideo()) {
    Dialog& dialog = AddScripted(spec, false);
    if (G().place) G().place(dialog.id());
    return dialog.id();
  }
  auto made = std::make_unique<Dialog>(0, spec, false);
  if (!made->OpenWindow()) return 0;
  const WindowId id = made->id();
  G().dialogs[id] = std::move(made);
  if (G().place) G().place(id);
  return id;
}

void DestroyDialog(WindowId dialog) {
  auto it = G().dialogs.find(dialog);
  // A modal dialog is left alone, as its running loop would be holding a destroyed object;
  // EndDialog is the way to close one.
  if (it == G().dialogs.end() || it->second->modal()) return;
  G().dialogs.erase(it);
}

bool IsDialog(WindowId dialog) { return FindDialog(dialog) != nullptr; }

void ShowDialog(WindowId dialog, bool show) {
  if (Dialog* d = FindDialog(dialog)) d->Show(show);
}

bool IsDialogShown(WindowId dialog) {
  Dialog* d = FindDialog(dialog);
  return d != nullptr && d->shown();
}

void SetDialogTitle(WindowId dialog, std::string_view title) {
  if (Dialog* d = FindDialog(dialog)) d->SetTitle(title);
}

void MoveDialog(WindowId dialog, int x, int y) {
  if (Dialog* d = FindDialog(dialog)) d->Move(x, y);
}

void GetDialogPosition(WindowId dialog, int& x, int& y) {
  x = y = 0;
  if (Dialog* d = FindDialog(dialog)) d->GetPosition(x, y);
}

void SetControlText(WindowId dialog, int control, std::string_view text) {
  Dialog* d = FindDialog(dialog);
  Control* c = d != nullptr ? d->Find(control) : nullptr;
  if (c == nullptr) return;
  c->text = std::string(text);
  // A fresh state drops the old selection and puts the caret at the end. The text is set silently,
  // without the text-changed message that typing sends.
  c->edit = EditState{};
  c->edit.text = DecodeUtf8(text);
  c->edit.caret = c->edit.selection_start = c->edit.selection_end = c->edit.text.size();
  c->text_replaced = true;
  d->Changed();
}

std::string GetControlText(WindowId dialog, int control) {
  Control* c = FindControl(dialog, control);
  return c != nullptr ? c->text : std::string();
}

void SetControlValue(WindowId dialog, int control, int value) {
  Dialog* d = FindDialog(dialog);
  Control* c = d != nullptr ? d->Find(control) : nullptr;
  if (c == nullptr) return;
  // The clamp uses the range in force now, 0 to 100 by default, so a larger range has to be set
  // before a value beyond it.
  c->value = c->spec.kind == ControlKind::kSlider || c->spec.kind == ControlKind::kProgress
                 ? std::clamp(value, c->minimum, c->maximum)
                 : value;
  // For tabs, this makes the next frame show the chosen one instead of reading ImGui's current tab
  // as a user's click.
  c->tab_pending = true;
  d->Changed();
}

int GetControlValue(WindowId dialog, int control) {
  Control* c = FindControl(dialog, control);
  return c != nullptr ? c->value : 0;
}

void SetControlRange(WindowId dialog, int control, int minimum, int maximum) {
  Dialog* d = FindDialog(dialog);
  Control* c = d != nullptr ? d->Find(control) : nullptr;
  // A reversed range is ignored, since std::clamp needs its lower bound not to exceed the upper.
  if (c == nullptr || maximum < minimum) return;
  c->minimum = minimum;
  c->maximum = maximum;
  c->value = std::clamp(c->value, minimum, maximum);
  d->Changed();
}

void SetControlItems(WindowId dialog, int control, std::vector<std::string> items) {
  Dialog* d = FindDialog(dialog);
  Control* c = d != nullptr ? d->Find(control) : nullptr;
  if (c == nullptr) return;
  c->items = std::move(items);
  // A selection that still fits is kept by index, even though the entry under it may be another;
  // one past the end becomes none, without a message.
  if (c->selection >= static_cast<int>(c->items.size())) c->selection = -1;
  c->tab_pending = true;
  d->Changed();
}

void SetControlSelection(WindowId dialog, int control, int index) {
  Dialog* d = FindDialog(dialog);
  Control* c = d != nullptr ? d->Find(control) : nullptr;
  if (c == nullptr) return;
  const int count =
      static_cast<int>(c->spec.kind == ControlKind::kTable ? c->rows.size() : c->items.size());
  // An index outside the entries clears the selection. Unlike UserSelect, this sends no message.
  c->selection = index >= 0 && index < count ? index : -1;
  d->Changed();
}

int GetControlSelection(WindowId dialog, int control) {
  Control* c = FindControl(dialog, control);
  return c != nullptr ? c->selection : -1;
}

void ShowControl(WindowId dialog, int control, bool show) {
  Dialog* d = FindDialog(dialog);
  Control* c = d != nullptr ? d->Find(control) : nullptr;
  if (c == nullptr) return;
  c->visible = show;
  d->Changed();
}

void SetControlFocus(WindowId dialog, int control) {
  Dialog* d = FindDialog(dialog);
  if (d == nullptr) return;
  const int index = d->IndexOf(control);
  if (index >= 0) d->RequestFocus(index);
}

void SetTableColumns(WindowId dialog, int control, std::vector<std::string> names,
                     std::vector<int> widths) {
  Dialog* d = FindDialog(dialog);
  Control* c = d != nullptr ? d->Find(control) : nullptr;
  if (c == nullptr) return;
  c->columns = std::move(names);
  c->widths = std::move(widths);
  d->Changed();
}

void SetTableRows(WindowId dialog, int control, std::vector<std::vector<std::string>> rows) {
  Dialog* d = FindDialog(dialog);
  Control* c = d != nullptr ? d->Find(control) : nullptr;
  if (c == nullptr) return;
  c->rows = std::move(rows);
  if (c->selection >= static_cast<int>(c->rows.size())) c->selection = -1;
  d->Changed();
}

void SetTableCell(WindowId dialog, int control, int row, int column, std::string_view text) {
  Dialog* d = FindDialog(dialog);
  Control* c = d != nullptr ? d->Find(control) : nullptr;
  if (c == nullptr || row < 0 || column < 0 || row >= static_cast<int>(c->rows.size())) return;
  std::vector<std::string>& cells = c->rows[row];
  // A short row is widened with empty cells: writing column 4 of a row with 2 cells makes 5. Rows
  // are not added this way.
  if (column >= static_cast<int>(cells.size())) cells.resize(column + 1);
  // An unchanged text asks for no frames, so a table refreshed often with the same values does not
  // keep the dialog drawing.
  if (cells[column] == text) return;
  cells[column] = std::string(text);
  d->Changed();
}

void SetEditFilter(WindowId dialog, int control, EditFilter filter) {
  if (Control* c = FindControl(dialog, control)) c->filter = std::move(filter);
}

void SetEditLimit(WindowId dialog, int control, std::size_t units) {
  if (Control* c = FindControl(dialog, control)) c->limit = units;
}

void SelectEditText(WindowId dialog, int control, int start, int end) {
  Control* c = FindControl(dialog, control);
  if (c == nullptr) return;
  const std::size_t length = c->edit.text.size();
  // A negative start counts as 0 and a negative end as the end of the text: in 5 characters, 2 and
  // -1 select 2 to 5. An end before the start gives an empty selection at the start.
  const std::size_t from = std::min<std::size_t>(std::max(start, 0), length);
  const std::size_t to = end < 0 ? length : std::clamp<std::size_t>(end, from, length);
  // The mirrored state changes at once, for the filter; the pending range below makes ImGui follow
  // when it next runs the edit.
  c->edit.selection_start = from;
  c->edit.selection_end = c->edit.caret = to;
  c->select_pending = true;
  c->select_start = static_cast<int>(from);
  c->select_end = static_cast<int>(to);
}

std::string DialogUser::Title() const {
  Dialog* d = FindDialog(dialog_);
  return d != nullptr ? d->title() : std::string();
}

void DialogUser::Click(int control) {
  Act(dialog_, [&](Dialog& d) { d.UserClick(d.IndexOf(control)); });
}
void DialogUser::Type(int control, std::string_view text) {
  Act(dialog_, [&](Dialog& d) { d.UserType(d.IndexOf(control), text); });
}
void DialogUser::Select(int control, int index) {
  Act(dialog_, [&](Dialog& d) { d.UserSelect(d.IndexOf(control), index, false); });
}
void DialogUser::Activate(int control, int index) {
  Act(dialog_, [&](Dialog& d) { d.UserSelect(d.IndexOf(control), index, true); });
}
void DialogUser::MoveSlider(int control, int position, bool release) {
  Act(dialog_, [&](Dialog& d) { d.UserSlide(d.IndexOf(control), position, release); });
}
void DialogUser::ChooseTab(int control, int index) {
  Act(dialog_, [&](Dialog& d) { d.UserTab(d.IndexOf(control), index); });
}
void DialogUser::PressEnter() {
  Act(dialog_, [](Dialog& d) { d.UserEnter(); });
}
void DialogUser::PressEscape() {
  Act(dialog_, [](Dialog& d) { d.UserEscape(); });
}
void DialogUser::Close() {
  Act(dialog_, [](Dialog& d) { d.UserClose(); });
}

void ActOnDialog(WindowId dialog, const DialogResponder& actions) {
  // The actions run even when the dialog has gone; each one then finds no dialog and does nothing.
  DialogUser user(dialog);
  actions(user);
}

bool ReadDialogFrame(WindowId dialog, std::vector<std::uint8_t>& pixels, int& width, int& height) {
  Dialog* d = FindDialog(dialog);
  return d != nullptr && d->ReadFrame(pixels, width, height);
}

std::vector<DialogGlyph> InspectDialogGlyphs(WindowId dialog, std::string_view text) {
  std::vector<DialogGlyph> glyphs;
  Dialog* d = FindDialog(dialog);
  // A scripted dialog has no host and therefore no glyphs to look at, so the list stays empty.
  if (d == nullptr || d->host() == nullptr) return glyphs;
  for (char32_t c : DecodeUtf8(text)) {
    const ImGuiHost::GlyphInk ink = d->host()->InspectGlyph(c);
    glyphs.push_back({c, ink.present, ink.inked_pixels});
  }
  return glyphs;
}

void MeasureDialogText(std::string_view text, int wrap_width, int& width, int& height) {
  // Made on the first call and kept for all later ones. When it cannot be made, each character is
  // counted as half the line height wide.
  static std::unique_ptr<Font> font = [] {
    FontRequest request;
    request.face = u"Segoe UI";
    request.charset = 128;
    request.height = static_cast<std::int32_t>(kDialogFontSize);
    return Font::Create(request);
  }();
  const auto line_height = static_cast<int>(kDialogFontSize);
  width = 0;
  height = 0;
  std::size_t start = 0;
  // The test includes the end of the text, so an empty text measures one row, and a text ending in
  // a line break gets an empty last row.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::u32string line = DecodeUtf8(text.substr(start, end - start));
    const int line_width = font != nullptr ? font->GetTextExtent(line)
                                           : static_cast<int>(line.size()) * line_height / 2;
    // A wrapped line breaks before a word or character that would pass the width, so its rows
    // are counted against a width one character narrower.
    const int rows = line_width > wrap_width ? (line_width + wrap_width - line_height - 1) /
                                                   std::max(wrap_width - line_height, 1)
                                             : 1;
    width = std::max(width, std::min(line_width, wrap_width));
    height += rows * line_height;
    start = end + 1;
  }
}

}  // namespace kve::platform
