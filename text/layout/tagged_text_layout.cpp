/*
 * Lays out a tagged text as glyph records, and separately pulls link texts out of a raw string.
 * The constructor decodes the text and sets up indentation, line breaking and line feeding; Run
 * then walks the text once, where tags change the font, colour, time and link state and other
 * characters are measured, broken into lines, drawn and appended. Finish closes the last line and
 * reports the totals. Positions within the layout count UTF-16 units, and the caller's cursor is
 * moved directly as the walk proceeds.
 */
#include "text/layout/tagged_text_layout.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/text/text_encoding.h"
#include "graphics/graphic_mngr.h"
#include "interpreter/services/service_hooks.h"
#include "text/layout/character_box.h"
#include "text/layout/line_breaker.h"
#include "text/layout/line_feed.h"
#include "text/layout/line_rules.h"
#include "text/layout/message_tags.h"
#include "text/layout/message_text_decode.h"
#include "text/layout/record_image.h"
#include "text/layout/tag_fonts.h"
#include "text/layout/text_measure.h"
#include "text/layout/utf16_text.h"
#include "text/messages/image_characters.h"

namespace kve::layout {
namespace {

constexpr std::uint32_t kUnusualSpaceBoxFlags = 0x1040;
constexpr std::int32_t kMinTagSize = 4;
constexpr std::int32_t kMaxTagSize = 200;
constexpr std::int32_t kMaxWidthRate = 200;

enum class Tag {
  kEscape,
  kBold,
  kBoldOff,
  kItalic,
  kItalicOff,
  kRuby,
  kReading,
  kReadingEnd,
  kCarriageReturn,
  kColour,
  kColourOff,
  kLink,
  kLinkOff,
  kTime,
  kEvent,
  kDoubleWidth,
  kDoubleWidthOff,
  kSize,
  kSizeOff,
  kLargestSize,
  kUnknown,
};

struct TagName {
  std::u16string_view name;
  Tag tag;
};
// In matching order: the first must equal the whole body, the others begin it.
constexpr std::array<TagName, 20> kTags = {{
    {u"/", Tag::kEscape},           {u"b", Tag::kBold},
    {u"/b", Tag::kBoldOff},         {u"i", Tag::kItalic},
    {u"/i", Tag::kItalicOff},       {u"ruby", Tag::kRuby},
    {u"r", Tag::kReading},          {u"/r", Tag::kReadingEnd},
    {u"cr", Tag::kCarriageReturn},  {u"c", Tag::kColour},
    {u"/c", Tag::kColourOff},       {u"l", Tag::kLink},
    {u"/l", Tag::kLinkOff},         {u"t", Tag::kTime},
    {u"ev", Tag::kEvent},           {u"2x", Tag::kDoubleWidth},
    {u"/2x", Tag::kDoubleWidthOff}, {u"fs", Tag::kSize},
    {u"/fs", Tag::kSizeOff},        {u"mxfs", Tag::kLargestSize},
}};

// The tag of a body and the length of its name.
std::pair<Tag, std::size_t> MatchTag(std::u16string_view body) {
  // Only ASCII letters are folded, one unit for one unit, so the name length found here also fits
  // the original body.
  std::u16string lower(body);
  for (char16_t& unit : lower) {
    if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit - u'A' + u'a');
  }
  // The bare slash has to match the whole body; as a prefix it would swallow each closing tag.
  if (lower == kTags[0].name) return {kTags[0].tag, lower.size()};
  // Table order decides between names that share a beginning: "ruby" stands before "r" and "cr"
  // before "c", or the shorter name would win and the rest of the longer one would become its
  // argument.
  for (std::size_t i = 1; i < kTags.size(); ++i) {
    if (std::u16string_view(lower).starts_with(kTags[i].name)) {
      return {kTags[i].tag, kTags[i].name.size()};
    }
  }
  return {Tag::kUnknown, 0};
}

std::u16string_view SkipSpaces(std::u16string_view text) {
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  return text;
}

// Half-width decimal digits after optional spaces.
std::optional<std::uint32_t> ReadNumber(std::u16string_view argument) {
  argument = SkipSpaces(argument);
  if (argument.empty() || argument.front() < u'0' || argument.front() > u'9') return std::nullopt;
  std::uint64_t value = 0;
  for (const char16_t unit : argument) {
    if (unit < u'0' || unit > u'9') break;
    // Capping at 0xFFFFFFFF in each round keeps the 64-bit product from overflowing however many
    // digits follow. Reading stops at the first other character, so "12ab" gives 12.
    value = std::min<std::uint64_t>(value * 10 + (unit - u'0'), 0xFFFFFFFF);
  }
  return static_cast<std::uint32_t>(value);
}

// Exactly six hex digits after optional spaces.
std::optional<std::uint32_t> ReadColour(std::u16string_view argument) {
  argument = SkipSpaces(argument);
  if (argument.size() < 6) return std::nullopt;
  std::uint32_t value = 0;
  // The first digit ends up highest: "FF8000" gives 0xFF8000. Text after the sixth digit is not
  // looked at.
  for (const char16_t unit : argument.substr(0, 6)) {
    std::uint32_t digit = 0;
    if (unit >= u'0' && unit <= u'9') {
      digit = unit - u'0';
    } else if (unit >= u'a' && unit <= u'f') {
      digit = unit - u'a' + 10;
    } else if (unit >= u'A' && unit <= u'F') {
      digit = unit - u'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value << 4 | digit;
  }
  return value;
}

// Reads the fourth byte of each pixel as alpha, so the view must be 32-bit.
bool HasInk(const ImageDescriptor& view) {
  for (std::uint32_t y = 0; y < view.height; ++y) {
    const std::uint8_t* row = view.Row(y);
    for (std::uint32_t x = 0; x < view.width; ++x) {
      if (row[4 * x + 3] != 0) return true;
    }
  }
  return false;
}

void WarnUnusualSpace(std::uint32_t code) {
  std::array<char, 16> hex;
  std::snprintf(hex.data(), hex.size(), "%04X", code);
  ShowMessageBox(std::string("一般的ではない空白文字 [ U+") + hex.data() + " ] を検出しました",
                 "警告", kUnusualSpaceBoxFlags);
}

// Fills row (size - 1) of the drawn character across its box in the colour.
void Underline(const ImageDescriptor& view, const CharacterBox& box, std::int32_t size,
               std::uint32_t colour) {
  // A size beyond the view's height draws no line, which keeps the row access in bounds. Size 16
  // fills row 15.
  if (size < 1 || static_cast<std::uint32_t>(size) > view.height) return;
  const std::uint32_t pixel = 0xFF000000 | (colour & 0xFFFFFF);
  // A box without width still gets one pixel, but the line stops at the view's edge.
  const auto width =
      std::min<std::uint32_t>(view.width, static_cast<std::uint32_t>(std::max(box.width, 1)));
  std::uint8_t* row = view.Row(static_cast<std::uint32_t>(size - 1));
  for (std::uint32_t x = 0; x < width; ++x) std::memcpy(row + 4 * x, &pixel, 4);
}

// Serves a single layout: construct, Run, then Finish. It keeps a reference to the request and
// pointers to the records and cursor, which must outlive it, and it must not be copied or moved,
// because the line breaker's callback holds its address.
class TaggedTextLayout {
 public:
  TaggedTextLayout(GlyphRecordList* records, const TextLayoutRequest& request,
                   const FontRecord& base, std::int32_t* cursor_x, std::int32_t* cursor_y);
  void Run();
  TextLayoutOutcome Finish();

 private:
  void ExecuteTag(std::size_t position, std::size_t length);
  void LayOutCharacter(std::size_t position);
  CharacterMetrics Measure(std::size_t position);
  void FeedLine(bool automatic);
  void UseFont(const FontAttributes& attributes, const std::string& option_face);
  void UseBaseFont();
  void BeginLink(std::size_t after_tag);
  void EndLink(std::size_t tag_position);
  void AddOneTimeWord(std::u16string_view word, std::u16string_view reading);
  std::size_t RubyWordEnd(std::size_t position, GlyphRecord* record);
  // Where a fed line starts. The first line starts at the caller's cursor instead, which the
  // constructor shifts when it stands at the left edge.
  std::int32_t LineStart() const { return request_.rect.left + indentation_ + ruby_margin_; }

  GlyphRecordList* records_;
  const TextLayoutRequest& request_;
  const messages::MessageSettings& settings_;
  FontRecord base_record_;
  std::int32_t* cursor_x_;
  std::int32_t* cursor_y_;
  std::u16string text_;
  // The same text in UTF-8 with a byte offset for each unit, because the ruby dictionary matches
  // bytes while the layout counts units.
  Utf8Mirror mirror_;
  LeadingCodes leading_;
  TagFonts fonts_;
  // Derived from the font in use; UseFont and UseBaseFont rebuild it with each change so that the
  // two agree.
  BoxFont box_font_;
  // The breaker and the line tracker are optional because they can be built only once the
  // constructor has worked out their settings.
  std::optional<LineBreaker> breaker_;
  std::optional<LineTracker> lines_;
  OwnedImage work_;

  std::uint32_t colour_;
  // Colours to go back to, pushed by colour tags and links alike and popped by their closing tags.
  std::vector<std::uint32_t> colours_;
  std::vector<std::int32_t> sizes_;
  // These two record open bold and italic tags, not the look of the font: a double width tag makes
  // the font bold without setting bold_.
  bool bold_ = false;
  bool italic_ = false;
  // Set by the escape tag and used up by the next '<', which is then drawn as a character.
  bool escape_ = false;
  std::uint32_t start_time_ = 0;
  std::uint32_t events_ = 0;
  std::int32_t ruby_reserve_ = 0;
  std::int32_t ruby_margin_ = 0;
  std::int32_t indentation_ = 0;
  // First unit after the last matched dictionary word; no new match is tried before it.
  std::size_t ruby_word_end_ = 0;
  std::uint32_t link_colour_;
  bool in_link_ = false;
  // Whether the open link tried to change the font, so that EndLink knows if there is one to
  // restore.
  bool link_font_ = false;
  FontAttributes before_link_;
  std::size_t link_start_ = 0;
  std::size_t link_break_ = 0;  // where a link broke across lines; 0 while it did not
  std::int32_t link_x_ = 0;
  std::int32_t link_y_ = 0;
};

TaggedTextLayout::TaggedTextLayout(GlyphRecordList* records, const TextLayoutRequest& request,
                                   const FontRecord& base, std::int32_t* cursor_x,
                                   std::int32_t* cursor_y)
    : records_(records),
      request_(request),
      settings_(messages::GetMessageSettings()),
      base_record_(base),
      cursor_x_(cursor_x),
      cursor_y_(cursor_y),
      text_(DecodeMessageText(request.text)),
      fonts_(base),
      colour_(request.text_colour),
      link_colour_(settings_.link_colour) {
  ClearLinkRecords();
  leading_ =
      TakeLeadingCodes(&text_, messages::GetMessageFunction(messages::kSwitchHalfWidthMarks) != 0);
  // Built after the leading codes have been taken from the text, or the offsets would not fit the
  // remaining units.
  mirror_ = MirrorAsUtf8(text_);
  box_font_ = MakeBoxFont(*base.font, base.italic != 0, request.glyph_fit);
  // Noted before the ruby margin moves the cursor; tested later, it would fail and the indentation
  // would be lost.
  const bool at_left_edge = *cursor_x == request.rect.left;

  if (request.show_ruby) {
    ruby_reserve_ = messages::GetRubySize(base.size);
    if (messages::GetMessageFunction(messages::kSwitchRubyReserve) != 0) {
      // LayoutRuby adds this offset to the reading's y, so a negative one lifts the reading and
      // needs more room: ruby size 10 with offset -2 reserves 12.
      ruby_reserve_ -= settings_.ruby_font.y_offset;
      if (request.shadow.mode == 2) ruby_reserve_ += GetShadowExtras(request.shadow, base.size).y;
    }
    ruby_margin_ = settings_.ruby_margin;
    if (at_left_edge) *cursor_x += ruby_margin_;
  }

  if (request.line_rules && settings_.auto_indent != 0 && !leading_.no_indent) {
    char16_t mark = leading_.indent_mark;
    // An explicit mark from the leading codes wins; otherwise the text's own first character
    // counts if it is an indent mark.
    if (mark == 0 && !text_.empty() && IsIndentMark(text_[0])) mark = text_[0];
    if (mark != 0) {
      std::array<std::uint32_t, 3> width;
      MeasureTextWidth(&width, std::u16string_view(&mark, 1), base, request.glyph_fit);
      indentation_ = static_cast<std::int32_t>(width[0]) +
                     GetCharSpacing(*base.font, base.italic != 0, request.glyph_fit);
      // Later lines are indented by the mark's width in both cases. The first line is shifted only
      // for an explicit mark; a mark in the text takes up that space with its own glyph.
      if (leading_.indent_mark != 0 && at_left_edge) *cursor_x += indentation_;
    }
  }

  LineBreakSettings breaks;
  breaks.right = request.rect.right;
  // The switch's value counts characters: 2 at font size 24 allows 48 pixels past the right edge.
  breaks.hang_allowance =
      request.line_rules ? messages::GetMessageFunction(messages::kSwitchHangAllowance) * base.size
                         : 0;
  breaks.spacing = box_font_.spacing;
  breaks.font_size = base.size;
  breaks.line_rules = request.line_rules;
  breaks.hang_to_edge = messages::GetMessageFunction(messages::kSwitchHangToEdge) != 0;
  breaks.drop_leading_space = messages::GetMessageFunction(messages::kSwitchDropLeadingSpace) != 0;
  breaks.wrap_latin_words = !leading_.no_word_wrap;
  // The callback measures with whatever font is in use when the breaker calls it, so the metrics
  // follow font tags.
  breaker_.emplace(text_, breaks, [this](std::size_t position) { return Measure(position); });

  LineFeedSettings feeds;
  feeds.line_pitch = request.line_pitch;
  feeds.base_size = base.size;
  feeds.current_size = base.size;
  feeds.size_aware = messages::GetMessageFunction(messages::kSwitchSizeAwareLines) != 0;
  lines_.emplace(records, feeds);
}

// Uses the same font, box font and glyph fit as the drawing in LayOutCharacter; if they differed,
// lines would break at widths other than those placed.
CharacterMetrics TaggedTextLayout::Measure(std::size_t position) {
  const std::uint32_t code = CodeAt(text_, position);
  kve::GlyphRecord glyph;
  const bool image = messages::GetGlyphOrImageBox(&glyph, code, fonts_.current());
  const CharacterBox box = MeasureCharacterBox(glyph, image, box_font_, request_.glyph_fit);
  return CharacterMetrics{box.width, box.advance};
}

void TaggedTextLayout::FeedLine(bool automatic) {
  // The cursor moves before the breaker is told, and the flag lets the breaker tell a wrapped line
  // from a newline in the text.
  lines_->FeedLine(cursor_x_, cursor_y_, LineStart(), fonts_.attributes().size);
  breaker_->OnLineFeed(automatic);
}

void TaggedTextLayout::UseFont(const FontAttributes& attributes, const std::string& option_face) {
  // On failure the old font stays in use, so its box font must stay as well.
  if (fonts_.Use(attributes, option_face)) {
    box_font_ = MakeBoxFont(*fonts_.current(), attributes.italic != 0, request_.glyph_fit);
  }
}

void TaggedTextLayout::UseBaseFont() {
  fonts_.UseBase();
  box_font_ = MakeBoxFont(*fonts_.current(), base_record_.italic != 0, request_.glyph_fit);
}

void TaggedTextLayout::Run() {
  for (std::size_t position = 0; position < text_.size();) {
    const char16_t unit = text_[position];
    // Of the control codes below 14 only the newline does anything; the others are skipped and
    // take neither space nor time.
    if (unit < 14) {
      if (unit == u'\n') FeedLine(false);
      ++position;
      continue;
    }
    if (unit == u'<') {
      if (escape_) {
        escape_ = false;
      } else if (const std::size_t tag = TagLengthAt(std::u16string_view(text_), position)) {
        ExecuteTag(position, tag);
        position += tag;
        continue;
      }
    }
    LayOutCharacter(position);
    // The step depends on the character's units, not on whether it was drawn, so dropped
    // characters cannot stall the walk.
    position += UnitsAt(text_, position);
  }
}

void TaggedTextLayout::AddOneTimeWord(std::u16string_view word, std::u16string_view reading) {
  // One-time words only serve the readings shown; without them they would outlive the layout.
  if (!request_.show_ruby || request_.dictionary == nullptr || word.empty() || reading.empty()) {
    return;
  }
  request_.dictionary->AddOneTimeWord(Utf16ToUtf8(word).c_str(), Utf16ToUtf8(reading).c_str());
}

void TaggedTextLayout::BeginLink(std::size_t after_tag) {
  // A link opened inside another is ignored, and the first closing tag ends the outer one.
  if (in_link_) return;
  in_link_ = true;
  link_start_ = after_tag;
  link_break_ = 0;
  link_x_ = *cursor_x_;
  link_y_ = *cursor_y_;
  // Pushed even when no link colour is set, so that the pop in EndLink has its partner.
  colours_.push_back(colour_);
  if (link_colour_ != 0xFFFFFFFF) colour_ = link_colour_;
  // Open bold or italic tags take precedence: the link then changes the colour but keeps the font.
  link_font_ = !bold_ && !italic_;
  if (!link_font_) return;
  before_link_ = fonts_.attributes();
  const messages::LinkFontSettings& link = settings_.link_font;
  FontAttributes attributes = before_link_;
  // Unset face, size and width rate are taken from the font in use, while boldness and slant come
  // from the link settings in any case.
  if (!link.face.empty()) attributes.face = link.face;
  if (link.size > 0) attributes.size = link.size;
  if (link.width_rate > 0) attributes.width_rate = link.width_rate;
  attributes.bold = link.bold;
  attributes.italic = link.italic;
  UseFont(attributes, attributes.face);
}

void TaggedTextLayout::EndLink(std::size_t tag_position) {
  if (!in_link_) return;
  in_link_ = false;
  // A link broken across lines is recorded up to its first break: start 10, break 25 and closing
  // tag at 40 record units 10 to 24. An empty link leaves no record.
  const std::size_t end = link_break_ != 0 ? link_break_ : tag_position;
  if (end > link_start_) {
    AddLinkRecord(Utf16ToUtf8(std::u16string_view(text_).substr(link_start_, end - link_start_)),
                  link_x_, link_y_);
  }
  if (!colours_.empty()) {
    colour_ = colours_.back();
    colours_.pop_back();
  }
  if (!link_font_) return;
  link_font_ = false;
  const FontAttributes& base = fonts_.base();
  // When the font before the link matched the window's, the window font itself is put back instead
  // of a tag font made to equal it.
  if (before_link_.face == base.face && before_link_.size == base.size &&
      before_link_.width_rate == base.width_rate && before_link_.bold == base.bold &&
      before_link_.italic == base.italic) {
    UseBaseFont();
  } else {
    UseFont(before_link_, base.face);
  }
}

void TaggedTextLayout::ExecuteTag(std::size_t position, std::size_t length) {
  // The length counts both angle brackets: "<fs24>" has length 6, the body "fs24", the name length
  // 2 and the argument "24".
  const std::u16string_view body = std::u16string_view(text_).substr(position + 1, length - 2);
  const auto [tag, name_length] = MatchTag(body);
  const std::u16string_view argument = body.substr(name_length);
  const FontAttributes& base = fonts_.base();
  // A working copy; the attributes in use change only if UseFont manages to make the font.
  FontAttributes attributes = fonts_.attributes();
  const auto same_as_base = [&base](const FontAttributes& a) {
    return a.face == base.face && a.size == base.size && a.width_rate == base.width_rate &&
           a.italic == base.italic;
  };
  switch (tag) {
    case Tag::kEscape:
      escape_ = true;
      break;
    case Tag::kBold:
    case Tag::kItalic: {
      bool& flag = tag == Tag::kBold ? bold_ : italic_;
      // Bold and italic do not nest: a repeated opening tag is ignored, and one closing tag ends
      // the style.
      if (flag) break;
      flag = true;
      (tag == Tag::kBold ? attributes.bold : attributes.italic) = 1;
      UseFont(attributes, base.face);
      break;
    }
    case Tag::kBoldOff:
    case Tag::kItalicOff: {
      bool& flag = tag == Tag::kBoldOff ? bold_ : italic_;
      if (!flag) break;
      flag = false;
      (tag == Tag::kBoldOff ? attributes.bold : attributes.italic) = 0;
      if (same_as_base(attributes)) {
        UseBaseFont();
      } else {
        UseFont(attributes, base.face);
      }
      break;
    }
    case Tag::kRuby: {
      const std::u16string_view words = SkipSpaces(argument);
      // The word ends at the first comma and later commas belong to the reading. Without a comma
      // the tag does nothing.
      const std::size_t comma = words.find(u',');
      if (comma != std::u16string_view::npos) {
        AddOneTimeWord(words.substr(0, comma), words.substr(comma + 1));
      }
      break;
    }
    case Tag::kReading: {
      const std::size_t base_start = position + length;
      // The word runs up to the next '<' of whatever kind, or to the end of the text. It enters
      // the dictionary before its characters are reached, so RubyWordEnd can match it there.
      std::size_t base_end = text_.find(u'<', base_start);
      if (base_end == std::u16string::npos) base_end = text_.size();
      AddOneTimeWord(std::u16string_view(text_).substr(base_start, base_end - base_start),
                     SkipSpaces(argument));
      break;
    }
    // Moves x back to the edge of the rectangle, without indentation or ruby margin, and feeds no
    // line.
    case Tag::kCarriageReturn:
      *cursor_x_ = request_.rect.left;
      break;
    case Tag::kColour:
      // An unreadable colour leaves both the stack and the current colour alone.
      if (const std::optional<std::uint32_t> colour = ReadColour(argument)) {
        colours_.push_back(colour_);
        colour_ = *colour;
      }
      break;
    case Tag::kColourOff:
      if (!colours_.empty()) {
        colour_ = colours_.back();
        colours_.pop_back();
      }
      break;
    case Tag::kLink:
      BeginLink(position + length);
      break;
    case Tag::kLinkOff:
      EndLink(position);
      break;
    case Tag::kTime:
      if (const std::optional<std::uint32_t> n = ReadNumber(argument)) {
        // Sets an absolute time, not a delay: 10 with a character interval of 50 makes the next
        // character start at 500, and later ones count on from there.
        start_time_ = *n * settings_.char_interval;
      }
      break;
    case Tag::kEvent: {
      GlyphRecord event;
      event.type = kRecordEvent;
      event.start_time = start_time_;
      // An event record has no picture. Its x carries the running index of the event, from 0, and
      // its y the tag's number, or -1 when there is none.
      event.x = static_cast<std::int32_t>(events_++);
      event.y = static_cast<std::int32_t>(ReadNumber(argument).value_or(0xFFFFFFFF));
      records_->push_back(std::move(event));
      break;
    }
    case Tag::kDoubleWidth:
      // A rate of 100 doubles to 200, and a second doubling to 400 is refused. A rate of 120
      // cannot be doubled at all.
      if (attributes.width_rate * 2 <= kMaxWidthRate) {
        attributes.width_rate *= 2;
        attributes.bold = 1;
        UseFont(attributes, base.face);
      }
      break;
    case Tag::kDoubleWidthOff:
      // Halves only a rate above the window's, so a closing tag whose opening was refused at the
      // window's own rate changes nothing.
      if (attributes.width_rate > base.width_rate) {
        attributes.width_rate /= 2;
        attributes.bold = 0;
        if (same_as_base(attributes)) {
          UseBaseFont();
        } else {
          UseFont(attributes, base.face);
        }
      }
      break;
    case Tag::kSize: {
      const std::optional<std::uint32_t> n = ReadNumber(argument);
      // Sizes outside 4 to 200 push nothing. A number too large for 32 bits was capped on reading
      // and is refused here as well.
      if (!n || *n < kMinTagSize || *n > kMaxTagSize) break;
      sizes_.push_back(attributes.size);
      attributes.size = static_cast<std::int32_t>(*n);
      UseFont(attributes, base.face);
      lines_->GrowLargestSize(attributes.size);
      break;
    }
    case Tag::kSizeOff: {
      if (sizes_.empty()) break;
      attributes.size = sizes_.back();
      sizes_.pop_back();
      // A stack still holding sizes means an outer size tag is open, so the window font is
      // considered only once it is empty.
      if (sizes_.empty() && attributes.face == base.face &&
          attributes.width_rate == base.width_rate && attributes.bold == base.bold &&
          attributes.italic == base.italic) {
        UseBaseFont();
      } else {
        UseFont(attributes, base.face);
      }
      break;
    }
    case Tag::kLargestSize: {
      const std::optional<std::uint32_t> n = ReadNumber(argument);
      if (n && *n >= kMinTagSize && *n <= kMaxTagSize) {
        // Changes the size the line tracker works with but not the font.
        lines_->SetLargestSize(static_cast<std::int32_t>(*n));
      }
      break;
    }
    // Nothing is left to do at the end of a reading, since the opening tag already found where its
    // word stops.
    case Tag::kReadingEnd:
    case Tag::kUnknown:
      break;
  }
}

// Returns the unit after the dictionary word that begins here and marks the record with it, or 0
// when no word begins here.
std::size_t TaggedTextLayout::RubyWordEnd(std::size_t position, GlyphRecord* record) {
  if (!request_.show_ruby || request_.dictionary == nullptr || position < ruby_word_end_) return 0;
  const std::uint32_t offset = mirror_.offsets[position];
  const messages::RubyMatch match =
      request_.dictionary->Match(std::string_view(mirror_.bytes).substr(offset));
  if (match.entry == nullptr) return 0;
  const std::uint32_t end_offset = offset + static_cast<std::uint32_t>(match.entry->word.size());
  // Turns the byte end back into a unit index. Two characters of three bytes at unit 4, offset 12,
  // end at offset 18, which is unit 6.
  const auto end = static_cast<std::size_t>(
      std::lower_bound(mirror_.offsets.begin(), mirror_.offsets.end(), end_offset) -
      mirror_.offsets.begin());
  ruby_word_end_ = end;
  record->ruby_word = match.entry->word;
  // Only the font and slant are exchanged, so the word is measured in the font now in use.
  FontRecord current = base_record_;
  current.font = fonts_.current();
  current.italic = fonts_.attributes().italic;
  std::array<std::uint32_t, 3> width;
  MeasureTextWidth(&width, std::u16string_view(text_).substr(position, end - position), current,
                   request_.glyph_fit);
  record->ruby_word_width = width[0];
  return end;
}

void TaggedTextLayout::LayOutCharacter(std::size_t position) {
  const std::uint32_t code = CodeAt(text_, position);
  // A user-defined code without an image is left out altogether and moves neither cursor nor time.
  if (IsUserDefinedCharCode(code | 0x80000000) && messages::FindImageChar(code) == nullptr) return;

  GlyphRecord record;
  // Asked once, before any break: a second call at this position would return 0, because the end
  // of the word has already been noted.
  const std::size_t word_end = RubyWordEnd(position, &record);
  BreakAction action = breaker_->Decide(position, *cursor_x_, LineStart(), word_end);
  if (action == BreakAction::kBreakBefore) {
    // The first break is kept, as EndLink cuts the link's text there.
    if (in_link_ && link_break_ == 0) link_break_ = position;
    FeedLine(true);
    action = breaker_->Decide(position, *cursor_x_, LineStart(), word_end);
    // A character too wide even for a fresh line would ask for a break again; placing it anyway
    // prevents a run of empty lines.
    if (action == BreakAction::kBreakBefore) action = BreakAction::kPlace;
  }
  if (action == BreakAction::kBreakAndDrop) {
    if (in_link_ && link_break_ == 0) link_break_ = position;
    FeedLine(true);
    // The line feed takes the character's place, so it gets no record and uses no time.
    return;
  }
  if (action == BreakAction::kDrop) return;

  PreparedCharacter character;
  if (!PrepareCharacter(&character, &work_, code, fonts_.current(), colour_, box_font_,
                        request_.glyph_fit)) {
    return;
  }
  // ASCII, the ideographic space U+3000 and image characters are exempt. The check must come
  // before the underline, whose opaque pixels would make a blank character seem inked.
  if (messages::GetMessageFunction(messages::kSwitchWarnSpaces) != 0 && code >= 0x80 &&
      code != 0x3000 && !character.image_char && !HasInk(character.view)) {
    WarnUnusualSpace(code);
  }
  if (leading_.underline || in_link_) {
    // Drawn into the picture before it is composed, so the shadow style covers the line as well.
    Underline(character.view, character.box, fonts_.attributes().size, colour_);
  }

  // Taken from the window font's size, here and in the composition below, so shadows keep the same
  // offset when a tag changes the size.
  const ShadowExtras extras = GetShadowExtras(request_.shadow, base_record_.size);
  const bool shadow_position = messages::GetMessageFunction(messages::kSwitchShadowPosition) != 0;
  record.start_time = start_time_;
  record.fade_length = settings_.fade_time;
  record.x = *cursor_x_ + character.box.shift;
  // The character is moved down to leave room for readings above the line.
  record.y = *cursor_y_ + ruby_reserve_;
  record.shadow_x = record.x + (shadow_position ? extras.x : 0);
  record.shadow_y = record.y + (shadow_position ? extras.y : 0);
  record.font_size = static_cast<std::uint32_t>(fonts_.attributes().size);
  // Copying into the record must happen now, because the next character is drawn into the same
  // work image. If it fails, the record is missing but the cursor and time still move on.
  if (ComposeRecordImage(&record, character.view, request_.shadow, base_record_.size)) {
    records_->push_back(std::move(record));
  }
  *cursor_x_ += character.box.advance;
  start_time_ += settings_.char_interval;
}

TextLayoutOutcome TaggedTextLayout::Finish() {
  TextLayoutOutcome outcome;
  outcome.line_count = lines_->Finish();
  // Text left empty once its leading codes are taken reports size 0, not the window font's size.
  outcome.largest_size = text_.empty() ? 0 : static_cast<std::uint32_t>(lines_->largest_size());
  // Leaves the final colour, including one from a tag still open, in the shared settings.
  messages::GetMessageSettings().last_layout_colour = colour_;
  return outcome;
}

}  // namespace

std::uint32_t LayoutTaggedText(GlyphRecordList* records, const TextLayoutRequest& request,
                               std::int32_t* cursor_x, std::int32_t* cursor_y,
                               TextLayoutOutcome* outcome) {
  DCGraphicMngr* manager = GetGraphicMngr();
  FontRecord base;
  // Without a usable font the records, cursor and outcome are left untouched.
  if (manager == nullptr || manager->GetFontInfo(&base, request.font_id) == 0 ||
      base.font == nullptr) {
    return 0;
  }
  TaggedTextLayout layout(records, request, base, cursor_x, cursor_y);
  layout.Run();
  *outcome = layout.Finish();
  return 1;
}

std::uint32_t ExtractLinkTexts(std::span<char> slots, const char* text) {
  if (text == nullptr) return 0;
  const std::string_view all(text);
  const EncodingCode encoding = DetectUtf8(text);
  // A partial slot at the end of the buffer is not used.
  const std::size_t capacity = slots.size() / kLinkSlotBytes;
  const auto find_tag = [&all](std::string_view lower, std::string_view upper, std::size_t from) {
    // A tag that is not found gives npos, the largest value, so the minimum picks whichever
    // spelling comes first.
    return std::min(all.find(lower, from), all.find(upper, from));
  };
  std::uint32_t count = 0;
  for (std::size_t open = find_tag("<l>", "<L>", 0); open != std::string_view::npos;) {
    const std::size_t start = open + 3;
    const std::size_t close = find_tag("</l>", "</L>", start);
    // A link without a closing tag ends the search and is not counted.
    if (close == std::string_view::npos) break;
    if (close > start) {
      if (count < capacity) {
        // Cut to 95 bytes, whole characters only.
        std::size_t length = 0;
        while (start + length < close) {
          // At least one byte is taken, so a length of 0 from the decoder cannot loop forever.
          const std::size_t step = std::max<std::size_t>(
              NextCharCode(nullptr, nullptr, text + start + length, encoding), 1);
          // With characters of three bytes, 31 of them make 93 bytes and the next would reach 96,
          // so the text is cut at 93. The terminator needs one byte more, so a slot must hold at
          // least 96.
          if (length + step > 95 || start + length + step > close) break;
          length += step;
        }
        char* slot = slots.data() + count * kLinkSlotBytes;
        std::memcpy(slot, text + start, length);
        slot[length] = '\0';
      }
      // Counts links beyond the capacity too, so the result may exceed the number of slots filled.
      ++count;
    }
    open = find_tag("<l>", "<L>", close + 4);
  }
  return count;
}

}  // namespace kve::layout
