// The localised text table: the user-visible texts of start-up, the shell and the installer,
// looked up by fixed upper-case keys in the language of the user's interface. The texts come
// from the engine's text resource ("TEXT", 131), a line-oriented text in Shift-JIS or UTF-8:
//
//   // a comment line
//   KEY=text up to the end of the line      (the key ends at a blank, tab, "," or "=";
//                                            the run of those after it is skipped)
//   @languageid 0411                        (a section for exactly these ids, hexadecimal,
//                                            comma-separated; "0" alone: every language)
//
// Texts before the first "@languageid" form a section for every language. A lookup searches the
// sections from the last one read back to the first, skipping those whose ids do not include
// the UI language; the first that holds the key gives the text.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kve {

// Reads the text resource and makes it the table (the old tables, group texts included, are
// freed first), then sets the UI language to the user's default. False, leaving the table
// empty, when the program holds no such resource or it is a compressed container that cannot
// be decoded.
bool LoadLocalisedTexts();
// The same from a text in memory (up to its first NUL); the resource loader's second half.
void ParseLocalisedTexts(std::string_view text);

// The text of the key in the UI language, in the resource's encoding; null when no section that
// applies holds the key. Valid until the table is freed or reloaded.
const char* FindLocalisedText(std::string_view key);

// Sets the UI language (a Windows language id); 0 means the user's default interface language.
// Returns the language now in effect.
std::uint32_t SetUiLanguage(std::uint32_t id);
// The UI language; the user's default until one is set.
std::uint32_t GetUiLanguage();

// Frees the group text table and the localised text table.
void FreeLocalisedTexts();

// The resource may be stored as a "DSC FORMAT 1.00" container. The container's module installs
// its decoder here; nullopt from it means the container is damaged. Without a decoder such a
// resource counts as missing.
using ContainerDecoder = std::optional<std::string> (*)(std::span<const unsigned char> container);
void SetLocalisedTextDecoder(ContainerDecoder decoder);

}  // namespace kve
