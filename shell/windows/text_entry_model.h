// The text entry box's editing, apart from any window: the text, the caret and the selection (an
// anchor and the caret), the composition of the input method, and the rule that limits what the
// box holds by its display width: a character that is full width counts two, any other one, and
// an input goes in whole only when the width of the text, less the width of the selection it
// replaces, plus its own width stays within the maximum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kve {

class TextEntryModel {
 public:
  // The display width of a text.
  static std::size_t Width(std::u32string_view text);

  void SetMaximumWidth(std::size_t maximum) { maximum_ = maximum; }
  std::size_t maximum_width() const { return maximum_; }

  const std::u32string& text() const { return text_; }
  std::size_t caret() const { return caret_; }
  std::size_t selection_start() const { return caret_ < anchor_ ? caret_ : anchor_; }
  std::size_t selection_end() const { return caret_ < anchor_ ? anchor_ : caret_; }
  bool HasSelection() const { return caret_ != anchor_; }
  std::u32string SelectedText() const;

  // Replaces the text (no width rule) and puts the caret at its end.
  void SetText(std::u32string text);
  void SelectAll();
  // Moves the caret to a position; with extend the anchor stays (Shift).
  void MoveCaret(std::size_t position, bool extend);

  // Puts the input in place of the selection when the width rule allows it; false (nothing
  // changed) when it does not.
  bool Insert(std::u32string_view input);
  // Backspace and Delete: the selection, else the character before or after the caret.
  bool Backspace();
  bool Delete();
  // Takes the selection out and returns it (empty without one).
  std::u32string Cut();

  // The input method's text being composed, drawn at the caret; not part of the text.
  void SetComposition(std::u32string text, std::size_t caret);
  const std::u32string& composition() const { return composition_; }
  std::size_t composition_caret() const { return composition_caret_; }

 private:
  std::u32string text_;
  std::size_t caret_ = 0;
  std::size_t anchor_ = 0;
  std::size_t maximum_ = 0;
  std::u32string composition_;
  std::size_t composition_caret_ = 0;
};

}  // namespace kve
