/*
 * Maps a tag name to its parsing traits through one constant table, with a small index by first
 * letter laid over it. The first call to the lookup builds the index by walking the table once.
 * Later calls only read it, so threads share it without a lock. A lookup picks the letter's range
 * of rows, compares the full names within it, and falls back to an unknown entry when none
 * matches. The index is derived from the table, so a new row needs no second edit, but its name
 * must begin with a lower-case ASCII letter.
 */
#include "engine/pages/html_tags.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <utility>

namespace crear {
namespace {

using namespace tag_flags;

// The three traits that block rows share, combined as bits: 2 | 4 | 2048 gives 2054. Rows that
// differ in one of them spell their flags out instead: "button" leaves out kClosesP, and "main"
// leaves out kSpecial. A change here reaches each row that names kBlock, so an exception belongs
// in its own row.
constexpr std::uint16_t kBlock = kClosesP | kSpecial | kBlockEnd;

// Sorted by name. The set is the parser's own (gumbo 0.10): "dialog" and "search" are no
// elements it knows, and so no blocks; nor is "picture", which it tells apart by name only.
constexpr TagInfo kTags[] = {
    {"a", HtmlTag::kA, kFormatting},
    {"abbr", HtmlTag::kOther, 0},
    {"acronym", HtmlTag::kOther, 0},
    {"address", HtmlTag::kOther, kBlock},
    {"annotation-xml", HtmlTag::kOther, 0},
    {"applet", HtmlTag::kApplet, kSpecial | kBoundary},
    {"area", HtmlTag::kOther, kVoid | kSpecial},
    {"article", HtmlTag::kOther, kBlock},
    {"aside", HtmlTag::kOther, kBlock},
    {"audio", HtmlTag::kOther, 0},
    {"b", HtmlTag::kOther, kFormatting | kBreakout},
    {"base", HtmlTag::kBase, kVoid | kSpecial},
    {"basefont", HtmlTag::kBasefont, kVoid | kSpecial},
    {"bdi", HtmlTag::kOther, 0},
    {"bdo", HtmlTag::kOther, 0},
    {"bgsound", HtmlTag::kBgsound, kVoid | kSpecial},
    {"big", HtmlTag::kOther, kFormatting | kBreakout},
    {"blink", HtmlTag::kOther, 0},
    {"blockquote", HtmlTag::kOther, kBlock | kBreakout},
    {"body", HtmlTag::kBody, kSpecial | kBreakout},
    {"br", HtmlTag::kBr, kVoid | kSpecial | kBreakout},
    {"button", HtmlTag::kButton, kSpecial | kBlockEnd},
    {"canvas", HtmlTag::kOther, 0},
    {"caption", HtmlTag::kOther, kSpecial | kBoundary | kIgnored},
    {"center", HtmlTag::kOther, kBlock | kBreakout},
    {"cite", HtmlTag::kOther, 0},
    {"code", HtmlTag::kOther, kFormatting | kBreakout},
    {"col", HtmlTag::kOther, kSpecial | kIgnored},
    {"colgroup", HtmlTag::kOther, kSpecial | kIgnored},
    {"data", HtmlTag::kOther, 0},
    {"datalist", HtmlTag::kOther, 0},
    {"dd", HtmlTag::kDd, kSpecial | kImplied | kBreakout},
    {"del", HtmlTag::kOther, 0},
    {"desc", HtmlTag::kDesc, 0},
    {"details", HtmlTag::kOther, kBlock},
    {"dfn", HtmlTag::kOther, 0},
    {"dir", HtmlTag::kOther, kBlock},
    {"div", HtmlTag::kOther, kBlock | kBreakout},
    {"dl", HtmlTag::kOther, kBlock | kBreakout},
    {"dt", HtmlTag::kDt, kSpecial | kImplied | kBreakout},
    {"em", HtmlTag::kOther, kFormatting | kBreakout},
    {"embed", HtmlTag::kOther, kVoid | kSpecial | kBreakout},
    {"fieldset", HtmlTag::kOther, kBlock},
    {"figcaption", HtmlTag::kOther, kBlock},
    {"figure", HtmlTag::kOther, kBlock},
    {"font", HtmlTag::kFont, kFormatting},
    {"footer", HtmlTag::kOther, kBlock},
    {"foreignobject", HtmlTag::kForeignObject, 0},
    {"form", HtmlTag::kForm, kSpecial},
    {"frame", HtmlTag::kOther, kSpecial | kIgnored},
    {"frameset", HtmlTag::kFrameset, kSpecial | kGiveUp},
    {"h1", HtmlTag::kHeading, kSpecial | kBreakout},
    {"h2", HtmlTag::kHeading, kSpecial | kBreakout},
    {"h3", HtmlTag::kHeading, kSpecial | kBreakout},
    {"h4", HtmlTag::kHeading, kSpecial | kBreakout},
    {"h5", HtmlTag::kHeading, kSpecial | kBreakout},
    {"h6", HtmlTag::kHeading, kSpecial | kBreakout},
    {"head", HtmlTag::kHead, kSpecial | kIgnored | kBreakout},
    {"header", HtmlTag::kOther, kBlock},
    {"hgroup", HtmlTag::kOther, kBlock},
    {"hr", HtmlTag::kOther, kVoid | kSpecial | kBreakout},
    {"html", HtmlTag::kHtml, kSpecial | kBoundary},
    {"i", HtmlTag::kOther, kFormatting | kBreakout},
    {"iframe", HtmlTag::kOther, kSpecial | kRawtext},
    {"image", HtmlTag::kImage, 0},
    {"img", HtmlTag::kImg, kVoid | kSpecial | kBreakout},
    {"input", HtmlTag::kOther, kVoid | kSpecial},
    {"ins", HtmlTag::kOther, 0},
    {"isindex", HtmlTag::kOther, kSpecial | kGiveUp},
    {"kbd", HtmlTag::kOther, 0},
    {"keygen", HtmlTag::kOther, kVoid},
    {"label", HtmlTag::kOther, 0},
    {"legend", HtmlTag::kOther, 0},
    {"li", HtmlTag::kLi, kSpecial | kImplied | kBreakout},
    {"link", HtmlTag::kLink, kVoid | kSpecial},
    {"listing", HtmlTag::kOther, kBlock | kBreakout},
    {"main", HtmlTag::kOther, kClosesP | kBlockEnd},  // newer than the parser's "special"
    {"malignmark", HtmlTag::kOther, 0},
    {"map", HtmlTag::kOther, 0},
    {"mark", HtmlTag::kOther, 0},
    {"marquee", HtmlTag::kMarquee, kSpecial | kBoundary},
    {"math", HtmlTag::kMath, kGiveUp},
    {"menu", HtmlTag::kOther, kBlock | kBreakout},
    {"menuitem", HtmlTag::kMenuitem, kVoid | kSpecial},
    {"meta", HtmlTag::kMeta, kVoid | kSpecial | kBreakout},
    {"meter", HtmlTag::kOther, 0},
    {"mglyph", HtmlTag::kOther, 0},
    {"mi", HtmlTag::kOther, 0},
    {"mn", HtmlTag::kOther, 0},
    {"mo", HtmlTag::kOther, 0},
    {"ms", HtmlTag::kOther, 0},
    {"mtext", HtmlTag::kOther, 0},
    {"multicol", HtmlTag::kOther, 0},
    {"nav", HtmlTag::kOther, kBlock},
    {"nextid", HtmlTag::kOther, 0},
    {"nobr", HtmlTag::kNobr, kFormatting | kBreakout},
    {"noembed", HtmlTag::kOther, kSpecial | kRawtext},
    {"noframes", HtmlTag::kNoframes, kSpecial | kRawtext},
    {"noscript", HtmlTag::kNoscript, kSpecial},
    {"object", HtmlTag::kObject, kSpecial | kBoundary},
    {"ol", HtmlTag::kOther, kBlock | kBreakout},
    {"optgroup", HtmlTag::kOptgroup, kImplied},
    {"option", HtmlTag::kOption, kImplied},
    {"output", HtmlTag::kOther, 0},
    {"p", HtmlTag::kP, kBlock | kImplied | kBreakout},
    {"param", HtmlTag::kOther, kVoid | kSpecial},
    {"picture", HtmlTag::kPicture, kUnknown},
    {"plaintext", HtmlTag::kOther, kSpecial | kGiveUp},
    {"pre", HtmlTag::kOther, kBlock | kBreakout},
    {"progress", HtmlTag::kOther, 0},
    {"q", HtmlTag::kOther, 0},
    {"rb", HtmlTag::kOther, kImplied | kGiveUp},
    {"rp", HtmlTag::kOther, kImplied | kGiveUp},
    {"rt", HtmlTag::kOther, kImplied | kGiveUp},
    {"rtc", HtmlTag::kOther, kImplied | kGiveUp},
    {"ruby", HtmlTag::kOther, kBreakout},
    {"s", HtmlTag::kOther, kFormatting | kBreakout},
    {"samp", HtmlTag::kOther, 0},
    {"script", HtmlTag::kScript, kSpecial},
    {"section", HtmlTag::kOther, kBlock},
    {"select", HtmlTag::kOther, kSpecial | kGiveUp},
    {"small", HtmlTag::kOther, kFormatting | kBreakout},
    {"source", HtmlTag::kSource, kVoid},
    {"spacer", HtmlTag::kOther, 0},
    {"span", HtmlTag::kOther, kBreakout},
    {"strike", HtmlTag::kOther, kFormatting | kBreakout},
    {"strong", HtmlTag::kOther, kFormatting | kBreakout},
    {"style", HtmlTag::kStyle, kSpecial | kRawtext},
    {"sub", HtmlTag::kOther, kBreakout},
    {"summary", HtmlTag::kOther, kBlock},
    {"sup", HtmlTag::kOther, kBreakout},
    {"svg", HtmlTag::kSvg, 0},
    {"table", HtmlTag::kOther, kSpecial | kBoundary | kGiveUp | kBreakout},
    {"tbody", HtmlTag::kOther, kSpecial | kIgnored},
    {"td", HtmlTag::kOther, kSpecial | kBoundary | kIgnored},
    {"template", HtmlTag::kTemplate, kSpecial | kBoundary},
    {"textarea", HtmlTag::kOther, kSpecial | kRcdata},
    {"tfoot", HtmlTag::kOther, kSpecial | kIgnored},
    {"th", HtmlTag::kOther, kSpecial | kBoundary | kIgnored},
    {"thead", HtmlTag::kOther, kSpecial | kIgnored},
    {"time", HtmlTag::kOther, 0},
    {"title", HtmlTag::kTitle, kSpecial | kRcdata},
    {"tr", HtmlTag::kOther, kSpecial | kIgnored},
    {"track", HtmlTag::kOther, kVoid},
    {"tt", HtmlTag::kOther, kFormatting | kBreakout},
    {"u", HtmlTag::kOther, kFormatting | kBreakout},
    {"ul", HtmlTag::kOther, kBlock | kBreakout},
    {"var", HtmlTag::kOther, kBreakout},
    {"video", HtmlTag::kVideo, 0},
    {"wbr", HtmlTag::kOther, kVoid | kSpecial},
    {"xmp", HtmlTag::kOther, kSpecial | kClosesP | kRawtext},
};

}  // namespace

// The match is exact and case-sensitive, so the caller lowers the name first, as the tokenizer
// does: "DIV" would come back as unknown although "div" has a row. The result is a small value,
// copied out, but its name is a view. For a known tag that view is of the table's literal and
// stays good for the whole run; for an unknown one it is of the caller's own bytes.
TagInfo LookupTag(std::string_view name) {
  // Every tag is looked up: the search is kept to the names of its first letter.
  static const std::array<std::pair<std::size_t, std::size_t>, 26> kByLetter = [] {
    // The braces zero each pair, and the code below depends on it: an end of 0 means that no row
    // of the letter was seen yet. Letters without rows, such as "j" or "z", keep {0, 0}, which is
    // an empty range.
    std::array<std::pair<std::size_t, std::size_t>, 26> ranges{};
    // Runs from the last row down to row 0. The index is unsigned, so it is tested before it is
    // decremented; a plain "i >= 0" would hold forever.
    for (std::size_t i = std::size(kTags); i-- > 0;) {
      // Bound by reference, so that the assignments below write into the array. The subscript is
      // unchecked: a row whose name began with anything but "a" to "z" would index outside the 26
      // pairs.
      auto& [first, end] = ranges[static_cast<std::size_t>(kTags[i].name[0] - 'a')];
      // Going backwards, the first row met of a letter is its last in the table, so the end is set
      // once, one past it. The ten "a" rows are 0 to 9: row 9 sets the end to 10, and the start
      // then sinks to 0, giving {0, 10}. The "b" rows follow from 10.
      if (end == 0) end = i + 1;
      // Overwritten by each row of the letter, so the lowest index stays. A row out of order would
      // only widen its letter's range, not lose a name.
      first = i;
    }
    return ranges;
  }();
  // Guards the subscript below: an empty name has no first character, and one outside "a" to "z"
  // has no pair. Both go straight to the unknown result.
  if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') {
    const auto [first, end] = kByLetter[static_cast<std::size_t>(name[0] - 'a')];
    for (std::size_t i = first; i < end; ++i) {
      // Compares whole names, length included, so "b" does not match "base". Were a name listed
      // twice, the earlier row would win.
      if (kTags[i].name == name) return kTags[i];
    }
  }
  // The returned name still views the argument. With a token's name, that is the tokenizer's own
  // buffer, which the next tag overwrites, so a caller that keeps the result longer must copy the
  // name.
  return {name, HtmlTag::kOther, kUnknown};
}

}  // namespace crear
