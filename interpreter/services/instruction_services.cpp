/*
 * Stores the hooks that other subsystems install and calls them on behalf of the instructions. The
 * hooks sit in one structure behind one mutex: a setter replaces a hook under the lock, and a
 * caller copies it under the lock but runs the copy after the lock is released. An empty hook
 * leads to a fixed answer instead of a call.
 */
#include "interpreter/services/instruction_services.h"

#include <mutex>

namespace kve {
namespace {

struct Hooks {
  std::mutex mutex;
  std::function<bool(std::uint32_t)> unicode_rule;
  std::function<bool(std::uint32_t)> sjis_rule;
  std::function<std::uint32_t(std::uint32_t)> object_count;
  std::function<std::uint32_t()> band_area;
  std::function<std::vector<std::string>(std::uint32_t)> font_lister;
  ListSelectionDialog list_dialog;
  MemoryDumpDrawer dump_drawer;
  std::function<bool(std::string_view)> clipboard;
};

Hooks& TheHooks() {
  // Built on first use, so a hook can be installed even while other static objects are still being
  // constructed.
  static Hooks hooks;
  return hooks;
}

// The member pointer picks the field, and the result is a copy. Since the lock ends with this
// function, a hook may run for long or install another hook without deadlocking on the mutex,
// which is not recursive. A call already under way keeps using the old hook after a replacement.
template <typename T>
T Get(T Hooks::*member) {
  Hooks& hooks = TheHooks();
  std::lock_guard lock(hooks.mutex);
  return hooks.*member;
}
template <typename T>
void Set(T Hooks::*member, T value) {
  Hooks& hooks = TheHooks();
  std::lock_guard lock(hooks.mutex);
  hooks.*member = std::move(value);
}

}  // namespace

void SetLineStartRules(std::function<bool(std::uint32_t)> unicode,
                       std::function<bool(std::uint32_t)> shift_jis) {
  // The rules are set under two separate locks, so another thread can briefly see the new Unicode
  // rule beside the old Shift-JIS one.
  Set(&Hooks::unicode_rule, std::move(unicode));
  Set(&Hooks::sjis_rule, std::move(shift_jis));
}
bool IsLineStartForbidden(std::uint32_t code) {
  const auto rule = Get(&Hooks::unicode_rule);
  // The test before the call is needed because calling an empty std::function throws.
  return rule && rule(code);
}
bool IsLineStartForbiddenSjis(std::uint32_t code) {
  const auto rule = Get(&Hooks::sjis_rule);
  return rule && rule(code);
}

void SetObjectCountSource(std::function<std::uint32_t(std::uint32_t kind)> source) {
  Set(&Hooks::object_count, std::move(source));
}
std::uint32_t GetObjectCount(std::uint32_t kind) {
  const auto source = Get(&Hooks::object_count);
  return source ? source(kind) : 0;
}

void SetBandAreaSource(std::function<std::uint32_t()> source) {
  Set(&Hooks::band_area, std::move(source));
}
std::uint32_t GetBandArea() {
  const auto source = Get(&Hooks::band_area);
  return source ? source() : 0;
}

void SetFontFaceLister(std::function<std::vector<std::string>(std::uint32_t charset)> lister) {
  Set(&Hooks::font_lister, std::move(lister));
}
std::vector<std::string> EnumFontFaces(std::uint32_t charset) {
  const auto lister = Get(&Hooks::font_lister);
  return lister ? lister(charset) : std::vector<std::string>{};
}

void SetListSelectionDialog(ListSelectionDialog dialog) {
  Set(&Hooks::list_dialog, std::move(dialog));
}
std::optional<std::string> ShowListSelectionDialog(std::string_view title, std::string_view prompt,
                                                   std::string_view items) {
  const auto dialog = Get(&Hooks::list_dialog);
  // A missing dialog looks the same to the caller as a cancelled one.
  if (!dialog) return std::nullopt;
  return dialog(title, prompt, items);
}

void SetMemoryDumpDrawer(MemoryDumpDrawer drawer) { Set(&Hooks::dump_drawer, std::move(drawer)); }
DumpResult DumpMemoryToBitmap(std::uint32_t bitmap, std::int32_t x, std::int32_t y,
                              std::span<const std::uint8_t> data, std::int32_t size,
                              std::uint32_t colour) {
  const auto drawer = Get(&Hooks::dump_drawer);
  return drawer ? drawer(bitmap, x, y, data, size, colour) : DumpResult::kDumpDrawn;
}

void SetClipboardWriter(std::function<bool(std::string_view)> writer) {
  Set(&Hooks::clipboard, std::move(writer));
}
bool SetClipboardText(std::string_view text) {
  const auto writer = Get(&Hooks::clipboard);
  return writer && writer(text);
}

}  // namespace kve
