/*
 * Answers which font families exist by asking fontconfig, and keeps the answer in one cached
 * catalogue. The first call starts FreeType and two configurations: the system's with the built-in
 * XML added, which finds fonts, and the built-in XML alone, which only resolves aliases. Queries
 * take the font system's lock through LockedFontSystem, then read the list that Catalog builds
 * when the built flag is false. Installing or removing a private font changes the first
 * configuration and clears that flag, so the next listing or lookup scans again. After exit
 * handling has begun, the same functions find no configuration and return their empty results.
 */
#include "platform/fonts/font_catalog.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <memory>

#include "platform/files/path.h"
#include "platform/fonts/font_system.h"
#include "platform/system/resources.h"
#include "platform/system/system_language.h"
#include "platform/system/text.h"

namespace kve::platform {
namespace fonts_internal {
namespace {

struct CharsetEntry {
  std::uint32_t charset;
  const char* language;
};
// Read in both directions: CharsetLanguage turns a number into a language, and BuildCatalog tests
// each font against each language to collect the numbers. kDefaultCharset has no row, because
// InCharset accepts it before looking at a font's list.
constexpr std::array<CharsetEntry, 10> kCharsets = {{
    {kShiftJisCharset, "ja"},
    {kBig5Charset, "zh-tw"},
    {kGb2312Charset, "zh-cn"},
    {kAnsiCharset, "en"},
    {129, "ko"},
    {204, "ru"},
    {161, "el"},
    {222, "th"},
    {177, "he"},
    {178, "ar"},
}};

// Runs once, from the initialiser in GetFontSystem. A null result means that some step failed, and
// it is kept for the rest of the process.
FontSystem* StartFontSystem() {
  auto system = std::make_unique<FontSystem>();
  if (FT_Init_FreeType(&system->library) != 0) return nullptr;
  // This loads the system's configuration without scanning fonts, so the built-in XML can be added
  // before FcConfigBuildFonts does the scan below.
  system->config = FcInitLoadConfig();
  system->ours = FcConfigCreate();
  const auto blob = FindResourceBlob("FONTCONFIG", 1);
  if (system->config == nullptr || system->ours == nullptr || !blob) return nullptr;
  // The parser takes a C string, so the blob is copied into a std::string to get the terminating
  // null.
  const std::string xml(blob->begin(), blob->end());
  const auto* text = reinterpret_cast<const FcChar8*>(xml.c_str());
  // Both configurations parse the same text, but fonts are built for the first only: the second is
  // used for name substitution, which needs no font set.
  if (!FcConfigParseAndLoadFromMemory(system->config, text, FcTrue) ||
      !FcConfigParseAndLoadFromMemory(system->ours, text, FcTrue) ||
      !FcConfigBuildFonts(system->config)) {
    return nullptr;
  }
  // The library stays for the life of the process, since fonts may be released as late as
  // static destruction; the configurations go at exit (fontconfig hides its own pointers, so
  // leak checkers would report them).
  std::atexit([] {
    FontSystem* system = GetFontSystem();
    // Taking the lock lets a call running on another thread finish with the configuration before
    // it is destroyed.
    std::lock_guard lock(system->mutex);
    FcConfigDestroy(system->config);
    FcConfigDestroy(system->ours);
    // The null tells LockedFontSystem that the configurations are gone, since the FontSystem
    // object itself outlives them.
    system->config = nullptr;
    system->ours = nullptr;
  });
  return system.release();
}

}  // namespace

FontSystem* GetFontSystem() {
  // A function-local static is initialised once even when several threads arrive together; the
  // others wait for the result.
  static FontSystem* const system = StartFontSystem();
  return system;
}

// The caller owns the lock object and must keep it alive for as long as it uses the system or
// anything borrowed from the catalogue.
FontSystem* LockedFontSystem(std::unique_lock<std::mutex>& lock) {
  FontSystem* system = GetFontSystem();
  if (system == nullptr) return nullptr;
  lock = std::unique_lock(system->mutex);
  // Tested only after locking, because the exit handler sets this pointer to null under the same
  // mutex.
  if (system->config == nullptr) {
    lock.unlock();
    return nullptr;
  }
  return system;
}

const char* CharsetLanguage(std::uint32_t charset) {
  for (const CharsetEntry& entry : kCharsets) {
    if (entry.charset == charset) return entry.language;
  }
  // The fallback covers kDefaultCharset and unlisted numbers: 129 gives "ko", while 1 or 2 gives
  // "ja".
  return "ja";
}

std::string ToUtf8(std::u16string_view text) { return FromUtf16Lossy(CodePage::kUtf8, text); }

std::u16string FromUtf8(const FcChar8* text) {
  return ToUtf16Lossy(CodePage::kUtf8, reinterpret_cast<const char*>(text));
}

}  // namespace fonts_internal

namespace {

using fonts_internal::FontSystem;
using fonts_internal::FromUtf8;
using fonts_internal::ToUtf8;

// The faces our configuration stands in for, and the character sets they count under.
struct StandIn {
  std::u16string_view name;
  FontPitch pitch;
  // Both slots are always compared, so a face with a single character set repeats it, as Segoe UI
  // does.
  std::array<std::uint32_t, 2> charsets;
};
constexpr std::array<StandIn, 5> kStandIns = {{
    {u"MS Gothic", FontPitch::kFixed, {kShiftJisCharset, kAnsiCharset}},
    {u"ＭＳ ゴシック", FontPitch::kFixed, {kShiftJisCharset, kAnsiCharset}},
    {u"MS Mincho", FontPitch::kFixed, {kShiftJisCharset, kAnsiCharset}},
    {u"ＭＳ 明朝", FontPitch::kFixed, {kShiftJisCharset, kAnsiCharset}},
    {u"Segoe UI", FontPitch::kVariable, {kAnsiCharset, kAnsiCharset}},
}};

bool StandInCounts(const StandIn& stand_in, std::uint32_t charset) {
  return charset == kDefaultCharset || stand_in.charsets[0] == charset ||
         stand_in.charsets[1] == charset;
}

// One outline font of the configuration.
struct CatalogFont {
  std::vector<std::pair<std::u16string, std::string>> families;  // name, language
  FontPitch pitch = FontPitch::kVariable;
  std::vector<std::uint32_t> charsets;
};

// What is needed to undo or repeat one installation: the path is added again whenever another
// private font is removed, and the descriptor is closed on removal.
struct PrivateFont {
  std::string path;
  int descriptor = -1;  // the memory file of a font installed from bytes
  std::vector<std::u16string> families;
};

// Guarded by the font system's lock.
struct CatalogState {
  std::vector<CatalogFont> fonts;
  // Cleared whenever the application fonts change; Catalog rebuilds the list on the next use.
  bool built = false;
  std::map<PrivateFontId, PrivateFont> private_fonts;
  PrivateFontId next_id = 1;
};

CatalogState& State() {
  static CatalogState state;
  return state;
}

FontPitch PitchOf(FcPattern* pattern) {
  // Stays proportional when the pattern has no spacing value, since a failed lookup leaves the
  // variable alone.
  int spacing = FC_PROPORTIONAL;
  FcPatternGetInteger(pattern, FC_SPACING, 0, &spacing);
  // Dual-width fonts count as fixed too: their glyphs come in two widths, one twice the other, as
  // in Japanese fixed-pitch faces.
  return spacing == FC_MONO || spacing == FC_DUAL || spacing == FC_CHARCELL ? FontPitch::kFixed
                                                                            : FontPitch::kVariable;
}

// Replaces the whole list from the current configuration, private fonts included. The lock must be
// held, and references from an earlier Catalog call become invalid.
void BuildCatalog(FontSystem& system, CatalogState& state) {
  state.fonts.clear();
  // An empty pattern matches every font; the object set limits which properties come back.
  FcPattern* all = FcPatternCreate();
  FcObjectSet* objects =
      FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_SPACING, FC_LANG, FC_OUTLINE, nullptr);
  FcFontSet* set = FcFontList(system.config, all, objects);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(all);
  for (int i = 0; set != nullptr && i < set->nfont; ++i) {
    FcPattern* pattern = set->fonts[i];
    FcBool outline = FcFalse;
    // Bitmap fonts, and patterns that don't say whether they are outlines, are left out.
    if (FcPatternGetBool(pattern, FC_OUTLINE, 0, &outline) != FcResultMatch || !outline) continue;
    CatalogFont font;
    FcChar8* name = nullptr;
    for (int n = 0; FcPatternGetString(pattern, FC_FAMILY, n, &name) == FcResultMatch; ++n) {
      FcChar8* language = nullptr;
      // Family names and their languages are parallel lists, so the same index n is used for both;
      // a name without a language gets an empty one.
      FcPatternGetString(pattern, FC_FAMILYLANG, n, &language);
      font.families.emplace_back(FromUtf8(name),
                                 language ? reinterpret_cast<const char*>(language) : "");
    }
    font.pitch = PitchOf(pattern);
    FcLangSet* languages = nullptr;
    if (FcPatternGetLangSet(pattern, FC_LANG, 0, &languages) == FcResultMatch) {
      for (const auto& [charset, language] : fonts_internal::kCharsets) {
        const auto* code = reinterpret_cast<const FcChar8*>(language);
        // Only an exact match counts. A font that covers zh-cn but not zh-tw differs in territory
        // alone, and so is not listed under the Big5 number.
        if (FcLangSetHasLang(languages, code) == FcLangEqual) font.charsets.push_back(charset);
      }
    }
    // ListedName takes the front of this list when no language matches, so an entry must have at
    // least one name.
    if (!font.families.empty()) state.fonts.push_back(std::move(font));
  }
  if (set != nullptr) FcFontSetDestroy(set);
  state.built = true;
}

// The reference points into the shared state, so it may be used only while the caller holds the
// lock.
const std::vector<CatalogFont>& Catalog(FontSystem& system) {
  CatalogState& state = State();
  if (!state.built) BuildCatalog(system, state);
  return state.fonts;
}

bool InCharset(const CatalogFont& font, std::uint32_t charset) {
  return charset == kDefaultCharset ||
         std::find(font.charsets.begin(), font.charsets.end(), charset) != font.charsets.end();
}

// The name a family is listed by: its name in the user interface's language, else its first.
const std::u16string& ListedName(const CatalogFont& font) {
  // The low ten bits of a Windows language id are the primary language, so the comparison ignores
  // the regional part. Any interface language but Japanese prefers the English name.
  const bool japanese = (UserInterfaceLanguage() & 0x3FF) == (kLanguageJapanese & 0x3FF);
  const std::string preferred = japanese ? "ja" : "en";
  for (const auto& [name, language] : font.families) {
    if (language == preferred) return name;
  }
  return font.families.front().first;
}

// Shared end of both installers. It doesn't close the descriptor on failure, so the caller still
// owns it then; on success it belongs to the stored entry until RemovePrivateFont.
std::optional<PrivateFontId> AddPrivateFontPath(const std::string& path, int descriptor) {
  std::unique_lock<std::mutex> lock;
  FontSystem* system = fonts_internal::LockedFontSystem(lock);
  if (system == nullptr) return std::nullopt;
  FcFontSet* faces = FcFontSetCreate();
  const auto* file = reinterpret_cast<const FcChar8*>(path.c_str());
  // The index -1 asks for every face in the file, so a collection gives the names of all its
  // fonts. Faces that share a family repeat its name in the list.
  FcFreeTypeQueryAll(file, static_cast<unsigned int>(-1), nullptr, nullptr, faces);
  PrivateFont font{path, descriptor, {}};
  for (int i = 0; i < faces->nfont; ++i) {
    FcChar8* name = nullptr;
    for (int n = 0; FcPatternGetString(faces->fonts[i], FC_FAMILY, n, &name) == FcResultMatch;
         ++n) {
      font.families.push_back(FromUtf8(name));
    }
  }
  const bool any = faces->nfont > 0;
  FcFontSetDestroy(faces);
  // The file is registered only after FreeType has found a face in it, and an id is spent only
  // when both steps succeed.
  if (!any || !FcConfigAppFontAddFile(system->config, file)) return std::nullopt;
  CatalogState& state = State();
  state.built = false;
  const PrivateFontId id = state.next_id++;
  state.private_fonts.emplace(id, std::move(font));
  return id;
}

}  // namespace

bool FontsAvailable() {
  // Asking is enough to start the font system, so the first call bears the cost of the font scan.
  std::unique_lock<std::mutex> lock;
  return fonts_internal::LockedFontSystem(lock) != nullptr;
}

std::string FontEngineVersion() {
  std::unique_lock<std::mutex> lock;
  FontSystem* system = fonts_internal::LockedFontSystem(lock);
  if (system == nullptr) return {};
  FT_Int major = 0;
  FT_Int minor = 0;
  FT_Int patch = 0;
  FT_Library_Version(system->library, &major, &minor, &patch);
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

std::vector<FontFamily> ListFontFamilies(std::uint32_t charset) {
  std::vector<FontFamily> families;
  std::unique_lock<std::mutex> lock;
  FontSystem* system = fonts_internal::LockedFontSystem(lock);
  if (system == nullptr) return families;
  for (const CatalogFont& font : Catalog(*system)) {
    if (!InCharset(font, charset)) continue;
    const std::u16string& name = ListedName(font);
    // Several entries can share a listed name; the first one met decides the pitch shown.
    const bool listed = std::any_of(families.begin(), families.end(),
                                    [&](const FontFamily& family) { return family.name == name; });
    if (!listed) families.push_back({name, font.pitch});
  }
  for (const StandIn& stand_in : kStandIns) {
    if (!StandInCounts(stand_in, charset)) continue;
    const bool listed = std::any_of(families.begin(), families.end(),
                                    [&](const FontFamily& f) { return f.name == stand_in.name; });
    if (!listed) families.push_back({std::u16string(stand_in.name), stand_in.pitch});
  }
  // The order is by UTF-16 code unit, not by any language's rules, so Latin names come before
  // Japanese ones.
  std::sort(families.begin(), families.end(),
            [](const FontFamily& a, const FontFamily& b) { return a.name < b.name; });
  return families;
}

std::optional<FontPitch> FindFontFamily(std::u16string_view name, std::uint32_t charset) {
  std::unique_lock<std::mutex> lock;
  FontSystem* system = fonts_internal::LockedFontSystem(lock);
  if (system == nullptr) return std::nullopt;
  for (const CatalogFont& font : Catalog(*system)) {
    if (!InCharset(font, charset)) continue;
    // Every name is compared, not just the listed one, so a font is found by its Japanese name
    // under an English interface too.
    for (const auto& family : font.families) {
      if (family.first == name) return font.pitch;
    }
  }
  for (const StandIn& stand_in : kStandIns) {
    if (stand_in.name == name && StandInCounts(stand_in, charset)) return stand_in.pitch;
  }
  return std::nullopt;
}

std::vector<std::u16string> FaceAliasTargets(std::u16string_view name) {
  std::vector<std::u16string> targets;
  std::unique_lock<std::mutex> lock;
  FontSystem* system = fonts_internal::LockedFontSystem(lock);
  if (system == nullptr) return targets;
  const std::string face = ToUtf8(name);
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
  // Only our own rules are applied here. With the main configuration, the system's generic
  // substitutes would be appended as well and look like aliases.
  FcConfigSubstitute(system->ours, pattern, FcMatchPattern);
  FcChar8* family = nullptr;
  for (int n = 0; FcPatternGetString(pattern, FC_FAMILY, n, &family) == FcResultMatch; ++n) {
    std::u16string target = FromUtf8(family);
    // The substituted pattern normally still holds the requested name, which is not a target of
    // itself.
    if (target != name) targets.push_back(std::move(target));
  }
  FcPatternDestroy(pattern);
  return targets;
}

std::optional<PrivateFontId> AddPrivateFontFile(std::string_view engine_path) {
  const FileResult<std::string> path = ResolveEnginePath(engine_path);
  if (!path) return std::nullopt;
  if (access(path->c_str(), R_OK) != 0) return std::nullopt;
  // The -1 marks a font without a memory file, so removal has nothing to close.
  return AddPrivateFontPath(*path, -1);
}

std::optional<PrivateFontId> AddPrivateFontMemory(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return std::nullopt;
  // fontconfig takes fonts by path, so the bytes go into an anonymous memory file. Close-on-exec
  // keeps it out of programs that the process starts.
  const int descriptor = memfd_create("kve-private-font", MFD_CLOEXEC);
  if (descriptor < 0) return std::nullopt;
  std::size_t written = 0;
  while (written < bytes.size()) {
    // A write may take only part of the data, so the loop goes on from the count already written.
    const ssize_t n = write(descriptor, bytes.data() + written, bytes.size() - written);
    if (n <= 0) {
      close(descriptor);
      return std::nullopt;
    }
    written += static_cast<std::size_t>(n);
  }
  // The descriptor's entry in /proc serves as the path: descriptor 7 becomes "/proc/self/fd/7".
  // That path works only while the descriptor is open, so it stays open for as long as the font is
  // installed.
  auto id = AddPrivateFontPath("/proc/self/fd/" + std::to_string(descriptor), descriptor);
  if (!id) close(descriptor);
  return id;
}

bool RemovePrivateFont(PrivateFontId id) {
  std::unique_lock<std::mutex> lock;
  FontSystem* system = fonts_internal::LockedFontSystem(lock);
  if (system == nullptr) return false;
  CatalogState& state = State();
  auto found = state.private_fonts.find(id);
  if (found == state.private_fonts.end()) return false;
  if (found->second.descriptor >= 0) close(found->second.descriptor);
  // A closed descriptor number can be given out again, so a later memory font may get this very
  // path; what is remembered under it must go. This comes before the erase, which destroys the
  // path string.
  system->face_files.Forget(found->second.path);
  state.private_fonts.erase(found);
  // Application fonts can only be cleared together: the others are added again.
  FcConfigAppFontClear(system->config);
  // The removed entry is already out of the map, so only the remaining fonts return, in ascending
  // id order, which is the order of installation.
  for (const auto& [other_id, font] : state.private_fonts) {
    FcConfigAppFontAddFile(system->config, reinterpret_cast<const FcChar8*>(font.path.c_str()));
  }
  state.built = false;
  return true;
}

std::vector<std::u16string> PrivateFontFamilies(PrivateFontId id) {
  std::unique_lock<std::mutex> lock;
  FontSystem* system = fonts_internal::LockedFontSystem(lock);
  if (system == nullptr) return {};
  CatalogState& state = State();
  auto found = state.private_fonts.find(id);
  // The names were stored at installation, so the font file isn't read again; the caller gets a
  // copy that stays valid after the lock is released.
  return found == state.private_fonts.end() ? std::vector<std::u16string>{}
                                            : found->second.families;
}

}  // namespace kve::platform
