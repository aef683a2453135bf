// Per-face settings that scripts give: an alias (a second family name under which a created font
// counts as the requested face), a fallback face, and a character set; the default fallback
// face; and the character set and pitch of a face as the installed families tell them. Faces are
// multibyte names (code page 932 or UTF-8, as the script gave them) compared as exact bytes.
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kve::fonts {

// The charset value that asks for detection.
inline constexpr std::uint32_t kDetectCharset = 0xFFFFFFFF;

struct FaceSettings {
  std::string face;
  std::optional<std::string> alias;
  std::optional<std::string> fallback;
  std::uint32_t charset = kDetectCharset;
};

// The record of a face, or null. Records stay in place until FreeFaceSettings.
FaceSettings* GetFaceSettings(const char* face);
// A new record in front of the others (null strings stay unset).
FaceSettings* AddFaceSettings(const char* face, const char* alias, const char* fallback,
                              std::uint32_t charset);
// The face's charset; a missing record is made without alias and fallback.
void SetFaceCharset(const char* face, std::uint32_t charset);
// A null face sets the default fallback face; otherwise the face's fallback, making a record that
// detects its charset when missing.
void SetFallbackFace(const char* face, const char* fallback);
// The face's alias, making a record that detects its charset when missing.
void SetFaceAlias(const char* face, const char* alias);
// The face's own fallback when it has one, else the default fallback face ("Segoe UI" until
// another is set).
const std::string& GetFallbackFace(const char* face);
// Forgets every record and the default fallback face.
void FreeFaceSettings();

// The face's charset when its record gives one, else the first of 128, 136, 134 and 0 under
// which a family of exactly that name is installed, else 1.
std::uint32_t GetFaceCharset(const char* face);
// 1 with the face's pitch bits (1 fixed, 2 variable) from the first of the charsets 128, 136,
// 134 and 0 under which it is installed; 0 when it is under none.
std::uint32_t GetFacePitchAndFamily(std::uint32_t* pitch, const char* face);

}  // namespace kve::fonts
