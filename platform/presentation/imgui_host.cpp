/*
 * Takes an ImGui context from window input to a drawn frame. QueueEvent stores events; NewFrame
 * rebuilds the font atlas if needed, passes this frame's events through Feed into ImGuiIO and
 * opens the frame, and Render closes it and hands the draw data to the SDL backend. WantCharacters
 * collects characters and flags a rebuild, which Prepare carries out through BuildAtlas. NewFrame,
 * Prepare, Render and font work on whichever context is current, so the caller holds a Scope
 * around them; Attach and InspectGlyph set their own.
 */
#include "platform/presentation/imgui_host.h"

#include <imgui_freetype.h>
#include <imgui_impl_sdlrenderer.h>

#include <algorithm>
#include <cfloat>

#include "platform/system/text.h"
#include "platform/system/time.h"

namespace kve::platform {
namespace {

// Beyond the Japanese ranges: the Latin-1 letters and signs.
constexpr ImWchar kLatin1[] = {0x00A0, 0x00FF, 0};

// ImGui gets a bare pointer, so the static string keeps the text alive until the next call
// replaces it.
const char* ClipboardText(void*) {
  static std::string text;
  char* copy = SDL_GetClipboardText();
  text = copy != nullptr ? copy : "";
  SDL_free(copy);
  return text.c_str();
}

void SetClipboard(void*, const char* text) { SDL_SetClipboardText(text); }

// The input method puts its windows at the caret of the edit that has the keyboard.
void PlaceInputMethod(int x, int y) {
  SDL_Rect area{x, y, 1, static_cast<int>(kDialogFontSize)};
  SDL_SetTextInputRect(&area);
}

// KeyMap names the slot of KeysDown that holds each key. Feed fills KeysDown by scancode, so the
// values here must be scancodes too.
void MapKeys(ImGuiIO& io) {
  const std::pair<ImGuiKey_, SDL_Scancode> keys[] = {
      {ImGuiKey_Tab, SDL_SCANCODE_TAB},
      {ImGuiKey_LeftArrow, SDL_SCANCODE_LEFT},
      {ImGuiKey_RightArrow, SDL_SCANCODE_RIGHT},
      {ImGuiKey_UpArrow, SDL_SCANCODE_UP},
      {ImGuiKey_DownArrow, SDL_SCANCODE_DOWN},
      {ImGuiKey_PageUp, SDL_SCANCODE_PAGEUP},
      {ImGuiKey_PageDown, SDL_SCANCODE_PAGEDOWN},
      {ImGuiKey_Home, SDL_SCANCODE_HOME},
      {ImGuiKey_End, SDL_SCANCODE_END},
      {ImGuiKey_Insert, SDL_SCANCODE_INSERT},
      {ImGuiKey_Delete, SDL_SCANCODE_DELETE},
      {ImGuiKey_Backspace, SDL_SCANCODE_BACKSPACE},
      {ImGuiKey_Space, SDL_SCANCODE_SPACE},
      {ImGuiKey_Enter, SDL_SCANCODE_RETURN},
      {ImGuiKey_Escape, SDL_SCANCODE_ESCAPE},
      {ImGuiKey_KeyPadEnter, SDL_SCANCODE_KP_ENTER},
      {ImGuiKey_A, SDL_SCANCODE_A},
      {ImGuiKey_C, SDL_SCANCODE_C},
      {ImGuiKey_V, SDL_SCANCODE_V},
      {ImGuiKey_X, SDL_SCANCODE_X},
      {ImGuiKey_Y, SDL_SCANCODE_Y},
      {ImGuiKey_Z, SDL_SCANCODE_Z},
  };
  for (const auto& [key, scancode] : keys) io.KeyMap[key] = scancode;
}

// SDL numbers middle 2 and right 3 while ImGui wants right 1 and middle 2, so subtracting one
// would swap them. Other buttons give -1, which the callers skip.
int ButtonIndex(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return 0;
    case SDL_BUTTON_RIGHT:
      return 1;
    case SDL_BUTTON_MIDDLE:
      return 2;
    default:
      return -1;
  }
}

}  // namespace

std::optional<FontFile> DialogFontFile() {
  // The proportional Japanese face that our configuration puts in place of the system's
  // interface face; the fixed-pitch one where it is missing.
  FontRequest request;
  request.face = u"Segoe UI";
  request.charset = 128;
  std::optional<FontFile> file = FindFontFile(request);
  if (file) return file;
  request.face = u"MS Gothic";
  return FindFontFile(request);
}

ImGuiHost::ImGuiHost(std::optional<FontFile> font, float font_size)
    : font_file_(std::move(font)), font_size_(font_size) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NoMouseCursorChange;
  io.SetClipboardTextFn = SetClipboard;
  io.GetClipboardTextFn = ClipboardText;
  io.ImeSetInputScreenPosFn = PlaceInputMethod;
  MapKeys(io);
  ImGui::StyleColorsLight();
  ImGuiStyle& style = ImGui::GetStyle();
  style.WindowRounding = 0;
  style.WindowBorderSize = 0;
  style.FrameBorderSize = 1;
  style.WindowPadding = ImVec2(0, 0);
  ImGui::SetCurrentContext(previous);
}

ImGuiHost::~ImGuiHost() {
  // The backend keeps its data in the context, so it must shut down before the context goes.
  Attach(nullptr);
  ImGui::DestroyContext(context_);
}

ImGuiHost::Scope::Scope(ImGuiHost& host) : previous_(ImGui::GetCurrentContext()) {
  ImGui::SetCurrentContext(host.context_);
}

ImGuiHost::Scope::~Scope() { ImGui::SetCurrentContext(previous_); }

void ImGuiHost::Attach(SDL_Renderer* renderer) {
  Scope scope(*this);
  // Shutting down frees the font texture, which belongs to the old renderer, so detach a renderer
  // before destroying it.
  if (backend_) ImGui_ImplSDLRenderer_Shutdown();
  backend_ = false;
  renderer_ = renderer;
  if (renderer_ != nullptr) backend_ = ImGui_ImplSDLRenderer_Init(renderer_);
}

void ImGuiHost::WantCharacters(std::string_view text) {
  for (char32_t c : DecodeUtf8(text)) {
    // The atlas holds the basic plane only.
    if (c > 0xFFFF || c < 0x20) continue;
    // A character asked for the first time flags a rebuild even when the standard ranges hold it,
    // because built_ records just what was asked for.
    if (wanted_.insert(c).second && built_.count(c) == 0) rebuild_ = true;
  }
}

void ImGuiHost::Prepare() {
  if (rebuild_ || font() == nullptr) BuildAtlas();
}

void ImGuiHost::BuildAtlas() {
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  atlas->Clear();
  atlas->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  ImFontGlyphRangesBuilder builder;
  builder.AddRanges(atlas->GetGlyphRangesJapanese());
  builder.AddRanges(kLatin1);
  for (char32_t c : wanted_) builder.AddChar(static_cast<ImWchar>(c));
  ImVector<ImWchar> ranges;
  builder.BuildRanges(&ranges);
  // ImGui keeps the pointer to the ranges and does not copy them, so they live in a member and not
  // in the local vector.
  ranges_.assign(ranges.begin(), ranges.end());
  ImFont* made = nullptr;
  if (font_file_) {
    ImFontConfig config;
    config.FontNo = static_cast<unsigned int>(std::max(font_file_->index, 0));
    made = atlas->AddFontFromFileTTF(font_file_->path.c_str(), font_size_, &config, ranges_.data());
  }
  // With the built-in font the atlas is not empty, so font() has something to return and Prepare
  // does not rebuild on every frame.
  if (made == nullptr) atlas->AddFontDefault();
  atlas->Build();
  // Asked for once: a character the face does not have is not asked for again.
  built_.insert(wanted_.begin(), wanted_.end());
  rebuild_ = false;
  // The texture still shows the old atlas; the backend makes a new one in its next NewFrame.
  if (backend_) ImGui_ImplSDLRenderer_DestroyFontsTexture();
}

ImFont* ImGuiHost::font() const {
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  return atlas->Fonts.empty() ? nullptr : atlas->Fonts[0];
}

ImGuiHost::GlyphInk ImGuiHost::InspectGlyph(char32_t character) const {
  Scope scope(const_cast<ImGuiHost&>(*this));
  GlyphInk ink;
  ImFont* f = font();
  // The limit comes before the cast, since a 16-bit ImWchar would turn 0x1F600 into 0xF600,
  // another character.
  const ImFontGlyph* glyph = f != nullptr && character <= 0xFFFF
                                 ? f->FindGlyphNoFallback(static_cast<ImWchar>(character))
                                 : nullptr;
  if (glyph == nullptr) return ink;
  ink.present = true;
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
  if (pixels == nullptr) return ink;
  // Texture coordinates are fractions of the atlas size. Adding 0.5 rounds to the nearest pixel,
  // so 127.9999 becomes 128 and not 127.
  const int x0 = static_cast<int>(glyph->U0 * width + 0.5f);
  const int y0 = static_cast<int>(glyph->V0 * height + 0.5f);
  const int x1 = static_cast<int>(glyph->U1 * width + 0.5f);
  const int y1 = static_cast<int>(glyph->V1 * height + 0.5f);
  for (int y = std::max(y0, 0); y < std::min(y1, height); ++y) {
    for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) {
      if (pixels[static_cast<std::size_t>(y) * width + x] != 0) ++ink.inked_pixels;
    }
  }
  return ink;
}

void ImGuiHost::QueueEvent(const SDL_Event& event) { events_.push_back(event); }

void ImGuiHost::Feed(const SDL_Event& e) {
  ImGuiIO& io = ImGui::GetIO();
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // A key that the filter takes changes neither KeysDown nor the modifier flags.
      if (key_filter_ && key_filter_(e.key)) break;
      const int scancode = e.key.keysym.scancode;
      if (scancode >= 0 && scancode < IM_ARRAYSIZE(io.KeysDown))
        io.KeysDown[scancode] = e.type == SDL_KEYDOWN;
      io.KeyShift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
      io.KeyCtrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
      io.KeyAlt = (e.key.keysym.mod & KMOD_ALT) != 0;
      io.KeySuper = (e.key.keysym.mod & KMOD_GUI) != 0;
      break;
    }
    case SDL_TEXTINPUT:
      // NewFrame has already called Prepare when it feeds this event, so a new character gets its
      // glyph in the next frame.
      WantCharacters(e.text.text);
      io.AddInputCharactersUTF8(e.text.text);
      break;
    case SDL_MOUSEMOTION:
      io.MousePos = ImVec2(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (const int index = ButtonIndex(e.button.button); index >= 0) {
        // Taken from the click as well, so that a press without a motion event before it lands in
        // the right place.
        io.MousePos = ImVec2(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        io.MouseDown[index] = e.type == SDL_MOUSEBUTTONDOWN;
      }
      break;
    case SDL_MOUSEWHEEL:
      io.MouseWheel += static_cast<float>(e.wheel.y);
      io.MouseWheelH += static_cast<float>(e.wheel.x);
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) io.AddFocusEvent(true);
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) io.AddFocusEvent(false);
      if (e.window.event == SDL_WINDOWEVENT_LEAVE) io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
      break;
    default:
      break;
  }
}

void ImGuiHost::NewFrame(float width, float height) {
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(width, height);
  const std::uint64_t now = GetMonotonicNanoseconds();
  // The first frame counts as 1/60 s and later ones as at least 0.0001 s, because ImGui requires a
  // positive step. A gap of 16,000,000 ns gives 0.016.
  io.DeltaTime = last_frame_ns_ == 0
                     ? 1.0f / 60.0f
                     : std::max(static_cast<float>(now - last_frame_ns_) * 1e-9f, 1e-4f);
  last_frame_ns_ = now;
  // Comes before ImGui::NewFrame, which locks the atlas until the frame ends.
  Prepare();
  // One change of each key and button per frame: the rest waits for the next.
  std::set<int> keys;
  bool buttons[3] = {false, false, false};
  while (!events_.empty()) {
    const SDL_Event& e = events_.front();
    if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
      // The event stays queued with everything behind it, so the order is kept: A down, A up, B
      // down gives the first frame A down and the second A up and B down.
      if (!keys.insert(e.key.keysym.scancode).second) break;
    } else if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
      const int index = ButtonIndex(e.button.button);
      if (index >= 0 && buttons[index]) break;
      if (index >= 0) buttons[index] = true;
    }
    const SDL_Event event = e;
    events_.pop_front();
    Feed(event);
  }
  if (backend_) ImGui_ImplSDLRenderer_NewFrame();
  ImGui::NewFrame();
}

// Without a backend the frame still ends but nothing is drawn. Presenting the renderer is left to
// the caller.
void ImGuiHost::Render() {
  ImGui::Render();
  if (backend_) ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
}

}  // namespace kve::platform
