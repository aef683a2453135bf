// CFontManager: the created fonts of the graphics manager under small integer ids (the first
// font gets 1, each new one the last id + 1), the glyph-cache capacity per kind of font (default
// 256), and the per-face layout options. Fonts are equal when their face (exact bytes), size,
// width rate and boldness are. Main thread only.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "graphics/glyphs/font_interface.h"
#include "text/fonts/font_dx.h"

namespace kve::fonts {

class CFontManager final : public FontManager {
 public:
  static constexpr std::int32_t kDefaultCacheSize = 256;

  std::uint32_t FindOrCreate(std::uint32_t* id, const char* face, std::int32_t size,
                             std::int32_t width_rate, std::uint32_t bold) override;
  std::uint32_t GetFontInfo(FontRecord* record, std::uint32_t id) override;
  std::uint32_t SetCacheSize(const char* face, std::int32_t size, std::int32_t width_rate,
                             std::uint32_t bold, std::int32_t count) override;
  // The capacity for fonts of that kind: its own count, else the default.
  std::int32_t GetCacheSize(const char* face, std::int32_t size, std::int32_t width_rate,
                            std::uint32_t bold) const;
  std::uint32_t SetFontExtraAdvance(const char* face, std::int32_t size, std::int32_t width_rate,
                                    std::uint32_t bold, std::int32_t upright,
                                    std::int32_t italic) override;
  const FaceOption* FindFaceOption(const char* face) override;
  std::uint32_t SetFaceAdjustment(const char* face, std::int32_t adjustment) override;
  // Equal values change nothing; a new adjustment alone goes through SetFaceAdjustment; any
  // other change makes the face's fonts again (same ids, capacities and extra advances). A face
  // without an option gets one, and its fonts keep their layout until they are made again.
  std::uint32_t SetFaceOption(const char* face, const FaceOption& option) override;
  // Failures leave a font empty (it draws spaces).
  void RecreateAll() override;
  // The font of an id; null when unknown.
  CFontDx* GetFont(std::uint32_t id);

 private:
  struct CacheSizeRecord {
    std::string face;
    std::int32_t size;
    std::int32_t width_rate;
    std::uint32_t bold;
    std::int32_t count;
  };
  struct FontEntry {
    std::uint32_t id;
    std::string face;
    std::int32_t size;
    std::int32_t width_rate;
    std::uint32_t bold;
    std::unique_ptr<CFontDx> font;
  };
  struct FaceOptionRecord {
    std::string face;
    FaceOption option;
  };

  FaceOptionRecord* FindOptionRecord(const char* face);

  std::int32_t default_cache_size_ = kDefaultCacheSize;
  std::vector<CacheSizeRecord> cache_sizes_;
  std::vector<FontEntry> fonts_;
  std::list<FaceOptionRecord> face_options_;
};

}  // namespace kve::fonts
