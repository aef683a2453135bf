// Inside the platform layer only: one Dear ImGui context that draws into one SDL renderer, with a
// font atlas that FreeType builds from the face that holds Japanese, and the system events of
// its window fed to ImGui as input. The atlas holds ASCII, Latin-1, kana, the common Japanese
// characters and every character asked for; a character that is asked for later and missing
// rebuilds it before the next frame. Input is fed one change of each key and button per frame,
// so that a press and a release that arrive together are both seen.
#pragma once

#include <SDL.h>
#include <imgui.h>

#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fonts/font.h"

namespace kve::platform {

// The face of every dialog; nullopt when no font system is available.
std::optional<FontFile> DialogFontFile();
// The size of the dialogs' font in pixels.
inline constexpr float kDialogFontSize = 16.0f;

class ImGuiHost {
 public:
  // The font's file and pixel size; the renderer is not owned.
  ImGuiHost(std::optional<FontFile> font, float font_size);
  ~ImGuiHost();
  ImGuiHost(const ImGuiHost&) = delete;
  ImGuiHost& operator=(const ImGuiHost&) = delete;

  // Draws into the renderer from now on (null detaches it).
  void Attach(SDL_Renderer* renderer);
  SDL_Renderer* renderer() const { return renderer_; }

  // Makes the host's context the current one for the scope.
  class Scope {
   public:
    explicit Scope(ImGuiHost& host);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    ImGuiContext* previous_;
  };

  // Characters (UTF-8) the atlas must hold.
  void WantCharacters(std::string_view text);
  // Builds the atlas now when it lacks a character asked for (the host's context must be
  // current); NewFrame does this itself.
  void Prepare();

  // Keys that the owner handles before ImGui: true takes the event from ImGui.
  using KeyFilter = std::function<bool(const SDL_KeyboardEvent&)>;
  void SetKeyFilter(KeyFilter filter) { key_filter_ = std::move(filter); }
  void QueueEvent(const SDL_Event& event);
  bool HasQueuedInput() const { return !events_.empty(); }

  // Starts a frame of the given size (the host's context must be current): rebuilds the atlas
  // when needed and feeds the queued input that belongs to this frame.
  void NewFrame(float width, float height);
  // Ends the frame and draws it into the renderer.
  void Render();

  ImFont* font() const;
  // How the character is drawn: whether the atlas has its own glyph (not the fallback), and
  // the pixels of its cell that have ink.
  struct GlyphInk {
    bool present = false;
    int inked_pixels = 0;
  };
  GlyphInk InspectGlyph(char32_t character) const;

 private:
  void BuildAtlas();
  void Feed(const SDL_Event& event);

  ImGuiContext* context_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  bool backend_ = false;
  std::optional<FontFile> font_file_;
  float font_size_;
  std::set<char32_t> wanted_;
  std::set<char32_t> built_;
  bool rebuild_ = true;
  std::vector<ImWchar> ranges_;
  std::deque<SDL_Event> events_;
  KeyFilter key_filter_;
  std::uint64_t last_frame_ns_ = 0;
};

}  // namespace kve::platform
