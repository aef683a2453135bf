/*
 * Keeps the per-face records in one static list, with the default fallback beside it, and probes
 * the installed font families where a record leaves the charset open. The setters for a named face
 * go through FindOrAdd, so its record appears the first time something is set. The getters search
 * the same list without adding records to it.
 */
#include "text/fonts/face_settings.h"

#include <array>
#include <forward_list>

#include "foundation/text/text_conversion.h"
#include "platform/fonts/font_catalog.h"

namespace kve::fonts {
namespace {

// Probed in this order and the first hit wins, so a face installed under both Shift-JIS and ANSI
// reports Shift-JIS.
constexpr std::array<std::uint32_t, 4> kProbeCharsets = {
    platform::kShiftJisCharset, platform::kBig5Charset, platform::kGb2312Charset,
    platform::kAnsiCharset};

// A linked list, because callers hold pointers to records and adding one must not move the others.
std::forward_list<FaceSettings>& Records() {
  static std::forward_list<FaceSettings> records;
  return records;
}

std::optional<std::string>& DefaultFallback() {
  static std::optional<std::string> fallback;
  return fallback;
}

std::optional<std::string> Copy(const char* text) {
  return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

// The charset goes only into a new record; an existing one keeps its own.
FaceSettings& FindOrAdd(const char* face, std::uint32_t charset) {
  FaceSettings* settings = GetFaceSettings(face);
  return settings != nullptr ? *settings : *AddFaceSettings(face, nullptr, nullptr, charset);
}

}  // namespace

FaceSettings* GetFaceSettings(const char* face) {
  if (face == nullptr) return nullptr;
  for (FaceSettings& settings : Records()) {
    if (settings.face == face) return &settings;
  }
  return nullptr;
}

FaceSettings* AddFaceSettings(const char* face, const char* alias, const char* fallback,
                              std::uint32_t charset) {
  // Lookups start at the front, so a second record for the same face hides the older one.
  Records().push_front({face != nullptr ? face : "", Copy(alias), Copy(fallback), charset});
  return &Records().front();
}

void SetFaceCharset(const char* face, std::uint32_t charset) {
  if (face != nullptr) FindOrAdd(face, charset).charset = charset;
}

void SetFallbackFace(const char* face, const char* fallback) {
  if (face == nullptr) {
    DefaultFallback() = Copy(fallback);
  } else {
    FindOrAdd(face, kDetectCharset).fallback = Copy(fallback);
  }
}

void SetFaceAlias(const char* face, const char* alias) {
  if (face != nullptr) FindOrAdd(face, kDetectCharset).alias = Copy(alias);
}

const std::string& GetFallbackFace(const char* face) {
  const FaceSettings* settings = GetFaceSettings(face);
  if (settings != nullptr && settings->fallback) return *settings->fallback;
  // Filled in on demand, which also restores the default after FreeFaceSettings or a null
  // fallback.
  if (!DefaultFallback()) DefaultFallback() = "Segoe UI";
  return *DefaultFallback();
}

void FreeFaceSettings() {
  Records().clear();
  DefaultFallback().reset();
}

std::uint32_t GetFaceCharset(const char* face) {
  const FaceSettings* settings = GetFaceSettings(face);
  if (settings != nullptr && settings->charset != kDetectCharset) return settings->charset;
  if (const auto wide = ToWideString(face)) {
    for (std::uint32_t charset : kProbeCharsets) {
      if (platform::FindFontFamily(*wide, charset)) return charset;
    }
  }
  return platform::kDefaultCharset;
}

// The record's own charset is not consulted, and pitch stays untouched when the result is 0.
std::uint32_t GetFacePitchAndFamily(std::uint32_t* pitch, const char* face) {
  if (const auto wide = ToWideString(face)) {
    for (std::uint32_t charset : kProbeCharsets) {
      if (const auto found = platform::FindFontFamily(*wide, charset)) {
        *pitch = static_cast<std::uint32_t>(*found);
        return 1;
      }
    }
  }
  return 0;
}

}  // namespace kve::fonts
