// DCGraphicMngr: the single owner of the engine's 16384 numbered bitmaps. Everyone else names a
// bitmap by its number, and where a reference lives across frames by (number, generation
// stamp), and asks the manager for the bitmap's descriptor whenever it draws. Bitmaps are made,
// drawn and freed on the main thread; movie threads take a slot's lock around frame copies,
// and a bitmap's pixels are released only under that lock. Drawing reads inside a
// BitmapReadScope (graphics/bitmap_read_scope.h), which keeps what it looks up locked.
#pragma once

#include <cstdint>
#include <memory>

#include "graphics/filters/tone_curve.h"
#include "graphics/glyphs/font_interface.h"
#include "graphics/image_descriptor.h"
#include "graphics/waves/wave_tables.h"
#include "platform/system/sync.h"

namespace kve {

// What the manager asks of the movie players that play into bitmaps: a movie-to-bitmap record
// is destroyed when its bitmap is freed or replaced. Installed by the movie subsystem.
class BitmapMovieLinks {
 public:
  virtual ~BitmapMovieLinks() = default;
  virtual void DestroyMovieRecord(std::uint32_t link) = 0;
};

// De-matting of freshly written 32-bit pixels against the matte colour (DematImage), which the
// glyph drawing code owns and installs here. Until then written pixels stay as they are.
using DematImageHook = void (*)(const ImageDescriptor& image);
void SetDematImageHook(DematImageHook hook);

struct BitmapSlot {
  // The pixel block; null while the slot is empty (every other field but the lock is then
  // meaningless).
  std::unique_ptr<std::uint8_t, void (*)(std::uint8_t*)> owner{nullptr, nullptr};
  ImageDescriptor descriptor;
  std::uint32_t stamp = 0;
  std::uint32_t movie_link = 0xFFFFFFFF;
  std::uint32_t last_movie_frame = 0xFFFFFFFF;
  std::int32_t draw_offset_x = -1;
  std::int32_t draw_offset_y = -1;
  platform::RecursiveMutex lock{4000};
};

class DCGraphicMngr {
 public:
  static constexpr std::int32_t kSlotCount = 16384;
  static constexpr std::uint32_t kStateDestroying = 240;

  DCGraphicMngr();
  ~DCGraphicMngr();
  DCGraphicMngr(const DCGraphicMngr&) = delete;
  DCGraphicMngr& operator=(const DCGraphicMngr&) = delete;

  // The slot record (also for an empty slot); null out of range.
  BitmapSlot* GetSlot(std::int32_t number);
  // Copies the descriptor: 1, or 0 out of range or empty.
  std::uint32_t GetBitmapDescriptor(ImageDescriptor* descriptor, std::int32_t number);
  // The slot's own descriptor; null out of range or empty.
  ImageDescriptor* GetDescriptorPtr(std::int32_t number);
  // 0xFFFFFFFF out of range or empty.
  std::uint32_t GetBitmapStamp(std::int32_t number);
  // 1 with the slot's lock held; 0 (lock not held) out of range or empty.
  std::uint32_t LockBitmap(std::int32_t number);
  // 0 out of range, else 1.
  std::uint32_t UnlockBitmap(std::int32_t number);
  // 0 in use, 240 once destruction has begun.
  std::uint32_t GetState() const { return state_; }

  // Makes a bitmap of zeroed pixels (format 7 is stored as 1): 1, or 0 out of range, with a
  // negative size, a format above 7, a size that does not fit, or no memory. Whatever the slot
  // held is freed first (except out of range). The stamp is new unless the keep-stamp flag is
  // on and the slot held a bitmap.
  std::uint32_t CreateBitmap(std::int32_t number, std::int32_t width, std::int32_t height,
                             std::uint32_t format);
  // 1, or 0 out of range or empty. Stops a movie playing into the slot and clears the draw
  // offsets; the stamp stays.
  std::uint32_t FreeBitmap(std::int32_t number);
  void SetKeepStamp(std::uint32_t flag) { keep_stamp_ = flag; }

  void SetMovieLinks(BitmapMovieLinks* links) { movie_links_ = links; }

  // Fonts (graphics/glyphs/). The manager owns a font manager, made from the installed font
  // provider when the graphics manager is made; null without a provider.
  FontManager* GetFontManager() const { return font_manager_.get(); }
  // Deletes the font manager with every font it made and puts a new, empty one in its place.
  void ReplaceFontManager();
  // Forward to the font manager: 0 without one, or for an unknown id.
  std::uint32_t GetFontInfo(FontRecord* record, std::uint32_t id);
  // kFontNotCreated (id 0) without a font manager.
  std::uint32_t FindOrCreateFont(std::uint32_t* id, const char* face, std::int32_t size,
                                 std::int32_t width_rate, std::uint32_t bold);
  // Draws a multibyte text with a font into the destination at (x, y), glyph by glyph through a
  // scratch image composed with the operation at level 0. Each character advances by its cell
  // (width rate x size / 100, half that for half-width characters), or, proportionally, by its
  // ink width plus a side margin on each side. With wrapping a line ends where the next glyph
  // would pass the destination's width less one full advance; a character that may not begin a
  // line stays once at the end of the line. A line feed starts a new line, line spacing percent
  // of the size below. The drawing stops at the first glyph wholly outside the destination.
  // 0 for an unknown font id, else 1 with *out the number of lines (wrapping) or the widest
  // line's width.
  std::uint32_t DrawText(const ImageDescriptor& destination, std::int32_t* out, std::int32_t x,
                         std::int32_t y, const char* text, std::uint32_t font_id,
                         std::uint32_t colour, std::uint32_t op, bool proportional, bool wrap,
                         std::int32_t line_spacing);
  // DrawText without wrapping and with line spacing 0.
  std::uint32_t DrawTextLine(const ImageDescriptor& destination, std::int32_t* width,
                             std::int32_t x, std::int32_t y, const char* text,
                             std::uint32_t font_id, std::uint32_t colour, std::uint32_t op,
                             bool proportional);
  // The tone curves, newest first.
  ToneCurveList& GetToneCurves() { return tone_curves_; }
  // 0, or 16 when no curve has the id.
  std::uint32_t DeleteToneCurve(std::uint32_t id) { return tone_curves_.Delete(id); }
  // The curve or null.
  const ToneCurve* FindToneCurve(std::uint32_t id) const { return tone_curves_.Find(id); }

  // The wave slot, or null for a slot of 8 or above.
  WaveSlot* GetWaveSlot(std::uint32_t slot);
  // Whether count units of four entries fit from the window start of the phase (see
  // WaveWindowFits): 0 with the flag; 16 slot 8 or above; 17 slot empty.
  std::uint32_t CheckWaveSpan(std::uint32_t* fits, std::uint32_t slot, std::int32_t phase,
                              std::uint32_t count);

 private:
  // First, so that it is made first and deleted last.
  std::unique_ptr<FontManager> font_manager_;
  std::uint32_t state_ = 0;
  std::unique_ptr<BitmapSlot[]> slots_;
  std::uint32_t stamp_counter_ = 0;
  std::uint32_t keep_stamp_ = 0;
  BitmapMovieLinks* movie_links_ = nullptr;
  WaveSlot wave_slots_[kWaveSlotCount];
  ToneCurveList tone_curves_;
};

// The one manager of the process, published by the start-up chain; null before and after.
DCGraphicMngr* GetGraphicMngr();
void SetGraphicMngr(DCGraphicMngr* manager);

// Pixel services on numbered bitmaps of the published manager. Their codes are the manager's
// own small numbers.

// FreeBitmap for every number in order.
void FreeAllBitmaps();
// Copies the packed pixels (2, 4 -> 3, 4, 1 bytes for formats 0-3): 0; 9 empty slot or a
// format without a packed size; 10 buffer too small (nothing written).
std::uint32_t ReadBitmapPixels(void* buffer, std::uint64_t* size, std::uint64_t buffer_size,
                               std::int32_t number);
// 1 <-> 2: 0; the same format: 0; empty: 11; any other pair: 21.
std::uint32_t SwitchBitmapFormat(std::int32_t number, std::uint32_t format);
// Makes the bitmap and fills it from packed rows (3-byte pixels for format 1; rows padded to 4
// bytes when asked). 1, or 0 when the bitmap could not be made or pixels is null.
std::uint32_t WriteBitmapPixels(std::int32_t number, std::int32_t width, std::int32_t height,
                                std::uint32_t format, const void* pixels,
                                const std::int32_t* draw_offset, bool padded_rows);
// Colour 0 clears, any other fills: 1, or 0 when empty.
std::uint32_t FillBitmap(std::int32_t number, std::uint32_t colour);

}  // namespace kve
