// What a reader sees of a piece of RTF, as opposed to what the engine reads in it: the checker
// compares the two to find names that formatting broke and drops that take visible text.
#ifndef BRINDALE_APP_CHECK_RTF_TEXT_H_
#define BRINDALE_APP_CHECK_RTF_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brindale {

// Where the destination group "{\*..." that opens at rtf[at] ends: after its closing brace, or
// at the end of rtf when the group does not close in it. None of a destination (a bookmark, a
// field's instruction) shows.
std::size_t DestinationEnd(std::string_view rtf, std::size_t at);
// Whether a destination group opens at rtf[at].
bool IsDestinationAt(std::string_view rtf, std::size_t at);
// Answers, for ranges of rtf asked about in order, whether each lies wholly inside a
// destination group "{\*...": one forward pass over rtf for all of them.
class DestinationScan {
 public:
  explicit DestinationScan(std::string_view rtf) : rtf_(rtf) {}
  bool Inside(std::size_t from, std::size_t to);
  // The opening brace of the outermost destination around the last range found inside one.
  std::size_t group() const { return group_; }

 private:
  void MoveTo(std::size_t at);
  std::string_view rtf_;
  std::size_t at_ = 0;
  std::size_t depth_ = 0;
  std::size_t hiddenDepth_ = 0;  // of the outermost open destination; 0 for none
  std::size_t lowest_ = 0;       // the least depth met since the last range began
  std::size_t hiddenAt_ = 0;
  std::size_t group_ = 0;
};
// Where the control word or control symbol whose backslash is at rtf[at] ends: a control word
// takes its number and one delimiting space with it.
std::size_t ControlEnd(std::string_view rtf, std::size_t at);
// Whether a byte may begin a control word.
bool IsRtfLetter(char c);

// The text a reader would see of an RTF fragment: control words, control symbols other than
// hex escapes, destinations, group braces and line breaks taken out; a hex escape is kept as
// written and counts as one character.
std::string VisibleRtfText(std::string_view rtf);

// Whether a Unicode escape ("\\u1048") stands in rtf outside its destinations: a letter a reader
// sees, though no byte of it is text (AbiWord writes every Cyrillic letter so, with "\\uc0").
bool ShowsUnicodeEscape(std::string_view rtf);

// A parameter name with every RTF control word, control symbol, destination, group brace and
// line break taken out, and then only the bytes a cleaned name keeps: what the user typed.
std::string StripControlWords(std::string_view rawName);

// The first control word of an RTF fragment that is one of words, without its backslash, or
// empty.
std::string_view FirstControlWordOf(std::string_view rtf,
                                    std::initializer_list<std::string_view> words);

// The first control word of an RTF fragment that builds a table row (\trowd, \cell, \row), or
// empty: a drop that takes one leaves the rows broken even where no text is lost.
std::string TableControlWord(std::string_view rtf);

// What the text a reader sees of rtf is, when it is a list item's marker that was typed (pandoc
// writes a list's bullets and numbers as text): a bullet or a number (digits or a letter, then
// "." or ")"), and a tab after it.
// For a number, numberFrom and numberTo (when given) receive where its digits or letters begin
// and end in rtf.
enum class TypedMarker { kText, kBullet, kNumber };
TypedMarker TypedListMarker(std::string_view rtf, std::size_t* numberFrom = nullptr,
                            std::size_t* numberTo = nullptr);

// Whether rtf ends inside a group whose text does not show (a destination such as "{\\*..." or
// "{\\fonttbl"), so that text written after it would not show either.
bool EndsInHiddenGroup(std::string_view rtf);

// Whether the bytes of rtf before at end in a control word that no delimiter ends yet, such as
// "\b0": a letter, digit or space written at at would become part of it.
bool EndsInOpenControlWord(std::string_view rtf, std::size_t at);

// The byte of a Windows code page (1251 or 1252) that shows the Unicode character code, or 0
// when the code page has none (or is another).
unsigned char CodePageByte(std::int32_t codePage, std::uint32_t code);

// A "\uN" escape at rtf[at] with its fallback (the "\'hh" or the one byte that follows it): the
// character code (negative N counts from 65536) and where the pair ends. False when none is
// there.
bool UnicodeEscapeAt(std::string_view rtf, std::size_t at, std::uint32_t& code, std::size_t& end);

// Where a code page declaration goes in an RTF document's header that has none: after "\rtfN"
// and its character set word "\ansi", with their delimiters. at is npos when the header names
// another character set (otherCharset: "mac", "pc", "pca"), or when the document's own text
// holds a character of 0x80 or above (ownText: its offset) whose letter the declaration would
// change; the fallback of a Unicode escape and picture data are no such text.
struct CodePageDeclaration {
  std::size_t at = std::string_view::npos;
  std::size_t ownText = std::string_view::npos;
  std::string_view otherCharset;
};
// skip: ranges [first, second) in order, such as directives, whose bytes no reader sees.
CodePageDeclaration CodePageDeclarationPlace(
    std::string_view rtf, const std::vector<std::pair<std::size_t, std::size_t>>& skip = {});

// UTF-8 of a character code, for messages.
std::string Utf8Of(std::uint32_t code);

}  // namespace brindale

#endif  // BRINDALE_APP_CHECK_RTF_TEXT_H_
