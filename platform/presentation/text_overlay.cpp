/*
 * Draws filled rectangles and stretched text through Dear ImGui into the presenter's renderer, and
 * reports how wide that text comes out. One cached ImGuiHost serves both jobs, so measured
 * advances and drawn glyphs come from the same font. Measuring and drawing both pick the host,
 * enter its scope and register the characters they need before they touch the font.
 */
#include "platform/presentation/text_overlay.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "platform/presentation/imgui_host.h"
#include "platform/system/text.h"
#include "platform/window/sdl_window_access.h"
#include "platform/window/ui_windows.h"

namespace kve::platform {
namespace {

// One host for the face and height in use; another face or height makes another host.
struct Overlay {
  std::unique_ptr<ImGuiHost> host;
  std::u16string face;
  std::uint32_t charset = 0;
  float height = 0;
};

Overlay& TheOverlay() {
  static Overlay overlay;
  return overlay;
}

ImGuiHost& HostFor(const OverlayFont& font) {
  Overlay& o = TheOverlay();
  if (o.host == nullptr || o.face != font.face || o.charset != font.charset ||
      o.height != font.height) {
    o.host.reset();
    FontRequest request;
    request.face = font.face;
    request.charset = font.charset;
    std::optional<FontFile> file = FindFontFile(request);
    if (!file) file = DialogFontFile();
    o.host = std::make_unique<ImGuiHost>(file, std::max(font.height, 1.0f));
    o.face = font.face;
    o.charset = font.charset;
    // Holds the height as asked, not the clamped one: a request for 0.5 builds a host at 1.0 and
    // still matches on the next call.
    o.height = font.height;
  }
  return *o.host;
}

ImU32 Colour(const OverlayColour& c) { return IM_COL32(c.red, c.green, c.blue, c.alpha); }

}  // namespace

// The stored face and height stay, but HostFor sees the null host and builds anew on the next use.
void ReleaseOverlayHost() { TheOverlay().host.reset(); }

std::vector<float> MeasureOverlayText(const OverlayFont& font, std::u32string_view text) {
  ImGuiHost& host = HostFor(font);
  ImGuiHost::Scope scope(host);
  host.WantCharacters(EncodeUtf8(text));
  host.Prepare();
  std::vector<float> advances;
  ImFont* f = host.font();
  for (char32_t c : text) {
    // Characters above 0xFFFF, and any character when there is no font, count as half the height:
    // at height 16 and width_scale 0.5 that gives 8 * 0.5 = 4 pixels.
    const float advance =
        f != nullptr && c <= 0xFFFF ? f->GetCharAdvance(static_cast<ImWchar>(c)) : font.height / 2;
    advances.push_back(advance * font.width_scale);
  }
  return advances;
}

float OverlayLineHeight(const OverlayFont& font) { return font.height; }

bool DrawOverlay(const OverlayFont& font, const OverlayPicture& picture) {
  SDL_Renderer* renderer = GetPresenterRenderer();
  if (renderer == nullptr) return false;
  ImGuiHost& host = HostFor(font);
  if (host.renderer() != renderer) host.Attach(renderer);
  ImGuiHost::Scope scope(host);
  // Every run registers its characters before the frame starts, so no AddText below meets one that
  // was not asked for.
  for (const OverlayRun& run : picture.runs) host.WantCharacters(EncodeUtf8(run.text));
  int width = 0;
  int height = 0;
  SDL_GetRendererOutputSize(renderer, &width, &height);
  host.NewFrame(static_cast<float>(width), static_cast<float>(height));
  ImDrawList* list = ImGui::GetForegroundDrawList();
  list->PushClipRect(
      ImVec2(static_cast<float>(picture.clip.left), static_cast<float>(picture.clip.top)),
      ImVec2(static_cast<float>(picture.clip.right), static_cast<float>(picture.clip.bottom)),
      true);
  for (const OverlayRect& r : picture.rects) {
    list->AddRectFilled(ImVec2(r.x, r.y), ImVec2(r.x + r.width, r.y + r.height), Colour(r.colour));
  }
  for (const OverlayRun& run : picture.runs) {
    const std::string text = EncodeUtf8(run.text);
    // AddText appends, so the vertices from this index on belong to this run alone.
    const int first = list->VtxBuffer.Size;
    list->AddText(host.font(), font.height, ImVec2(run.x, run.y), Colour(run.colour), text.c_str(),
                  text.c_str() + text.size());
    // The face's width ratio: the run is stretched sideways from its start.
    for (int i = first; i < list->VtxBuffer.Size; ++i) {
      ImDrawVert& v = list->VtxBuffer[i];
      // With run.x 100 and width_scale 0.5, a vertex at 120 moves to 110.
      v.pos.x = run.x + (v.pos.x - run.x) * font.width_scale;
    }
  }
  list->PopClipRect();
  host.Render();
  NotePresenterOverlayDrawn();
  return true;
}

}  // namespace kve::platform
