/*
 * Edits a UTF-32 string through a caret and an anchor, the selection being whatever lies between
 * them in either order. Insert alone applies the width limit; SetText bypasses it, and deletions
 * go through Cut when something is selected. Each edit of the text leaves caret and anchor equal
 * and inside the text.
 */
#include "shell/windows/text_entry_model.h"

#include <algorithm>

#include "foundation/text/text_encoding.h"

namespace kve {

std::size_t TextEntryModel::Width(std::u32string_view text) {
  std::size_t width = 0;
  for (char32_t c : text) width += IsFullWidthCharCode(c) ? 2 : 1;
  return width;
}

std::u32string TextEntryModel::SelectedText() const {
  return text_.substr(selection_start(), selection_end() - selection_start());
}

void TextEntryModel::SetText(std::u32string text) {
  text_ = std::move(text);
  caret_ = anchor_ = text_.size();
}

void TextEntryModel::SelectAll() {
  anchor_ = 0;
  caret_ = text_.size();
}

void TextEntryModel::MoveCaret(std::size_t position, bool extend) {
  caret_ = std::min(position, text_.size());
  if (!extend) anchor_ = caret_;
}

bool TextEntryModel::Insert(std::u32string_view input) {
  // With a maximum of 10, a text of width 9 whose selected full-width character gives way to two
  // ASCII letters comes to 9 - 2 + 2 = 9 and fits.
  const std::size_t width = Width(text_) - Width(SelectedText()) + Width(input);
  if (width > maximum_) return false;
  const std::size_t start = selection_start();
  text_.replace(start, selection_end() - start, input);
  caret_ = anchor_ = start + input.size();
  return true;
}

bool TextEntryModel::Backspace() {
  if (HasSelection()) return !Cut().empty();
  if (caret_ == 0) return false;
  text_.erase(caret_ - 1, 1);
  // Without a selection the anchor equals the caret, so both must step back together or a
  // selection would appear.
  anchor_ = --caret_;
  return true;
}

bool TextEntryModel::Delete() {
  if (HasSelection()) return !Cut().empty();
  if (caret_ >= text_.size()) return false;
  text_.erase(caret_, 1);
  return true;
}

std::u32string TextEntryModel::Cut() {
  std::u32string taken = SelectedText();
  const std::size_t start = selection_start();
  text_.erase(start, taken.size());
  caret_ = anchor_ = start;
  return taken;
}

void TextEntryModel::SetComposition(std::u32string text, std::size_t caret) {
  composition_ = std::move(text);
  composition_caret_ = std::min(caret, composition_.size());
}

}  // namespace kve
