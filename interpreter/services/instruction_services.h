// Services of later subsystems that the core instructions call: the line-start rule of the text
// display, the display-object count, the compositor's band size, the font list and the list dialog,
// the hex dump drawn into a bitmap and the clipboard. Each is a hook that the owning subsystem
// installs; until then it gives the neutral answer documented on it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kve {

// Whether a character may not begin a line: for character codes of UTF-8 or ASCII text, and for
// Shift-JIS codes. Without hooks every character may.
void SetLineStartRules(std::function<bool(std::uint32_t)> unicode,
                       std::function<bool(std::uint32_t)> shift_jis);
bool IsLineStartForbidden(std::uint32_t code);
bool IsLineStartForbiddenSjis(std::uint32_t code);

// The number of live display objects of a pool kind. Without a hook 0.
void SetObjectCountSource(std::function<std::uint32_t(std::uint32_t kind)> source);
std::uint32_t GetObjectCount(std::uint32_t kind);

// The pixels per band of the parallel compositor of the display objects. Without a hook 0.
void SetBandAreaSource(std::function<std::uint32_t()> source);
std::uint32_t GetBandArea();

// The face names of the fonts of a character set. Without a hook none.
void SetFontFaceLister(std::function<std::vector<std::string>(std::uint32_t charset)> lister);
std::vector<std::string> EnumFontFaces(std::uint32_t charset);

// A modal list dialog: the items are joined by line feeds; the chosen item, or nullopt when it
// was cancelled. Without a hook every dialog is cancelled.
using ListSelectionDialog = std::function<std::optional<std::string>(
    std::string_view title, std::string_view prompt, std::string_view items)>;
void SetListSelectionDialog(ListSelectionDialog dialog);
std::optional<std::string> ShowListSelectionDialog(std::string_view title, std::string_view prompt,
                                                   std::string_view items);

// Draws a hex dump of the bytes into a bitmap. Without a hook nothing is drawn and the answer
// is kDumpDrawn.
enum class DumpResult { kDumpDrawn, kFontSizeRefused, kBitmapEmpty };
using MemoryDumpDrawer = std::function<DumpResult(
    std::uint32_t bitmap, std::int32_t x, std::int32_t y, std::span<const std::uint8_t> data,
    std::int32_t size, std::uint32_t colour)>;
void SetMemoryDumpDrawer(MemoryDumpDrawer drawer);
DumpResult DumpMemoryToBitmap(std::uint32_t bitmap, std::int32_t x, std::int32_t y,
                              std::span<const std::uint8_t> data, std::int32_t size,
                              std::uint32_t colour);

// Puts the text on the clipboard; true on success. Without a hook it fails.
void SetClipboardWriter(std::function<bool(std::string_view)> writer);
bool SetClipboardText(std::string_view text);

}  // namespace kve
