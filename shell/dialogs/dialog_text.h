// Text between the engine and its dialogs: the engine's multibyte text (code page 932 or UTF-8,
// told apart per text) shown as the dialogs' UTF-8, what the user entered handed back in the
// engine's text code page, and multibyte text cut at a character boundary.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kve {

// Engine text -> UTF-8 for a dialog; a text that mixes both encodings converts stretch by
// stretch. Null gives "".
std::string ToDialogText(const char* text);
std::string ToDialogText(std::string_view text);
// Dialog UTF-8 -> the engine's text code page (characters it lacks become substitutes).
std::string FromDialogText(std::string_view utf8);
// The longest start of the text of at most max_bytes bytes that ends on a character boundary.
std::string CutAtCharacter(std::string_view text, std::size_t max_bytes);
// The same for UTF-8 text.
std::string CutUtf8AtCharacter(std::string_view utf8, std::size_t max_bytes);

}  // namespace kve
