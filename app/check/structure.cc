// One forward walk over the RTF keeps what a reader keeps: a stack of groups, each with the
// paragraph and character properties and the table row definition in effect, and whether the
// walk stands inside a table row or at the start of a unit. It knows only the control words
// that word processors write for paragraphs, characters and rows; any other word leaves the
// formatting as it is.
#include "app/check/structure.h"

#include <algorithm>
#include <map>
#include <memory>
#include <numeric>

#include "app/check/rtf_text.h"

namespace brindale {

namespace {

bool StartsWith(std::string_view word, std::string_view prefix) {
  return word.substr(0, prefix.size()) == prefix;
}

// kOther means the word leaves the walk's properties alone. Word still gives some such words, like
// \par, \row or \tab, a meaning of their own before it asks for a class.
enum class WordClass { kOther, kParagraph, kCharacter };

// Takes the word without its number: Step splits "\li720" into "li" and "720" before it gets here.
WordClass ClassOf(std::string_view word) {
  static const std::set<std::string_view> kParagraphWords = {"s",           "ql",
                                                             "qc",          "qr",
                                                             "qj",          "qd",
                                                             "qt",          "li",
                                                             "ri",          "fi",
                                                             "lin",         "rin",
                                                             "sb",          "sa",
                                                             "sl",          "slmult",
                                                             "sbauto",      "saauto",
                                                             "intbl",       "itap",
                                                             "keep",        "keepn",
                                                             "widctlpar",   "nowidctlpar",
                                                             "noline",      "hyphpar",
                                                             "cbpat",       "cfpat",
                                                             "shading",     "outlinelevel",
                                                             "ilvl",        "ls",
                                                             "pagebb",      "contextualspace",
                                                             "adjustright", "faauto",
                                                             "aspalpha",    "aspnum",
                                                             "ltrpar",      "rtlpar",
                                                             "box",         "brsp",
                                                             "tb",          "nosnaplinegrid"};
  static const std::set<std::string_view> kCharacterWords = {
      "b",      "i",      "strike",     "striked",   "caps",    "scaps",   "v",       "f",
      "fs",     "cf",     "cb",         "highlight", "chcbpat", "chcfpat", "chshdng", "lang",
      "langfe", "langnp", "langfenp",   "expnd",     "expndtw", "kerning", "up",      "dn",
      "super",  "sub",    "nosupersub", "outl",      "shad",    "embo",    "impr",    "charscalex",
      "af",     "afs",    "ab",         "ai",        "alang",   "ul"};
  // The prefixes catch whole families, such as the border words and the tab stops, without listing
  // each member. They are tested before the character words, so a word that matched both groups
  // would count as a paragraph word.
  if (kParagraphWords.count(word) != 0 || StartsWith(word, "brdr") || StartsWith(word, "tx") ||
      StartsWith(word, "tq")) {
    return WordClass::kParagraph;
  }
  // The prefix takes in the underline variants and also "ulnone", which Set turns into a removal.
  if (kCharacterWords.count(word) != 0 || StartsWith(word, "ul")) return WordClass::kCharacter;
  return WordClass::kOther;
}

// Groups whose text is not part of the body.
bool IsDestination(std::string_view word) {
  // Word consults this set just for the first control word of a group, so the same word later in a
  // group does not hide the text after it. Groups that open with "\*" need no entry, since Step
  // marks them by that symbol.
  static const std::set<std::string_view> kDestinations = {"fonttbl",
                                                           "colortbl",
                                                           "stylesheet",
                                                           "info",
                                                           "pict",
                                                           "header",
                                                           "headerl",
                                                           "headerr",
                                                           "headerf",
                                                           "footer",
                                                           "footerl",
                                                           "footerr",
                                                           "footerf",
                                                           "footnote",
                                                           "listtable",
                                                           "listoverridetable",
                                                           "revtbl",
                                                           "rsidtbl",
                                                           "xmlnstbl",
                                                           "themedata",
                                                           "colorschememapping",
                                                           "latentstyles",
                                                           "datastore",
                                                           "object",
                                                           "nonshppict",
                                                           "fldinst"};
  return kDestinations.count(word) != 0;
}

// Words that show something: a character, a tab, a cell's end.
bool ShowsSomething(std::string_view word) {
  // "cell" is here so that a place after a cell's end no longer counts as the start of a row.
  // "par" is not, because it shows something only inside a row; Word decides that from inRow_.
  static const std::set<std::string_view> kShown = {
      "tab",       "line",      "cell",    "emdash",  "endash",  "bullet", "lquote", "rquote",
      "ldblquote", "rdblquote", "emspace", "enspace", "qmspace", "u",      "page"};
  return kShown.count(word) != 0;
}

// The maps hold what has been set since the last \pard or \plain, word to number, with an empty
// string for a word without one. Two places have the same formatting when their maps are equal.
// The row definition is a range [from, to) of the text, with kNone before a \trowd is met.
struct Props {
  std::map<std::string, std::string, std::less<>> paragraph;
  std::map<std::string, std::string, std::less<>> character;
  std::size_t rowDefFrom = kNone;
  std::size_t rowDefTo = kNone;
};

// Switching a toggle off removes it instead of storing "0", so that text after "\b bold\b0 "
// compares equal to text that never was bold. A number that is not a toggle's is stored as
// written: "\fs24" becomes "fs" with "24".
void Set(std::map<std::string, std::string, std::less<>>& props, std::string_view word,
         std::string_view parameter) {
  static const std::set<std::string_view> kToggles = {"b",     "i",  "strike", "striked", "caps",
                                                      "scaps", "v",  "outl",   "shad",    "embo",
                                                      "impr",  "ul", "intbl",  "keep",    "keepn"};
  if (word == "ulnone" || (parameter == "0" && kToggles.count(word) != 0)) {
    props.erase(std::string(word == "ulnone" ? std::string_view("ul") : word));
    return;
  }
  props[std::string(word)] = std::string(parameter);
}

// The formatting and the place in the structure at one offset.
struct Point {
  // Holding the pointer keeps a snapshot: while a Point shares the properties, Own copies them
  // before the next change, so later words do not alter a state already recorded.
  std::shared_ptr<const Props> props;
  bool inRow = false;
  bool atUnitStart = false;
  int depth = 0;
  std::size_t visible = 0;
};

// Groups share their properties with the group around them until a word changes them, so that
// the many small groups of a word processor's RTF cost no copies.
struct Frame {
  std::shared_ptr<Props> props;
  // Set by "\*" or by a destination word, and inherited by the groups inside. Text and control
  // words in such a group have no effect, so a \par in a page header makes no boundary.
  bool ignorable = false;
  bool first = true;  // no control word yet
};

// Good for one Run: the frames, the row state and the visible count carry on from wherever the
// walk stopped. boundaries is complete once Run returns.
class Walker {
 public:
  Walker(std::string_view text, const std::vector<SkippedRange>& skip) : text_(text), skip_(skip) {
    // Run moves through the ranges with one index that never goes back, so they must be in order
    // of their starts. The walker sorts its own copy; the caller's order stays.
    std::sort(skip_.begin(), skip_.end(),
              [](const SkippedRange& a, const SkippedRange& b) { return a.from < b.from; });
    // The bottom frame stands for the text outside every group. Step never pops it, so
    // frames_.back() is valid throughout.
    frames_.push_back(Frame());
    frames_.back().props = std::make_shared<Props>();
  }

  // Walks the whole text; points get the state at each offset of queries.
  void Run(const std::vector<std::size_t>& queries, std::vector<Point>& points) {
    // The queries are visited in order of offset through a list of indices, so that each result
    // lands at its query's own index. For queries {50, 10} the order is {1, 0}, and points[0]
    // still answers for 50.
    std::vector<std::size_t> order(queries.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return queries[a] < queries[b]; });
    points.assign(queries.size(), Point());
    std::size_t nextQuery = 0;
    std::size_t nextSkip = 0;
    std::size_t i = 0;
    while (true) {
      // Queries are answered before a skipped range is jumped, so one at the range's start sees
      // the state before it and one at its end the state after it. A query inside a control word
      // or a range gets the state at the next place the walk stops, and one at or past the end of
      // the text gets the final state.
      while (nextQuery < order.size() && (queries[order[nextQuery]] <= i || i >= text_.size()))
        points[order[nextQuery++]] = Here();
      if (i >= text_.size()) break;
      while (nextSkip < skip_.size() && skip_[nextSkip].to <= i) ++nextSkip;
      // Ranges that end at or before i were passed over above, so the jump moves forward even
      // where ranges overlap or are empty. A range may start before i when a control word ran into
      // it; then just its remainder is skipped.
      if (nextSkip < skip_.size() && skip_[nextSkip].from <= i) {
        if (skip_[nextSkip].visible) Shown();
        i = skip_[nextSkip].to;
        ++nextSkip;
        continue;
      }
      i = Step(i);
    }
  }

  std::vector<UnitBoundary> boundaries;

 private:
  Point Here() const {
    Point p;
    p.props = frames_.back().props;
    p.inRow = inRow_;
    p.atUnitStart = atUnitStart_;
    p.depth = static_cast<int>(frames_.size()) - 1;
    p.visible = visible_;
    return p;
  }

  void Shown() {
    if (frames_.back().ignorable) return;
    ++visible_;
    atUnitStart_ = false;
  }

  // Records the depth and visible count as they are now. The caller passes kNone when the new unit
  // starts after the word being read, because Word does not know whether a delimiting space
  // follows; Step then fills in the offset.
  void Boundary(std::size_t at) {
    atUnitStart_ = true;
    boundaries.push_back({at, static_cast<int>(frames_.size()) - 1, visible_, false});
  }

  std::size_t Step(std::size_t i) {
    const char c = text_[i];
    if (c == '{') {
      // The new group starts with the outer group's properties, but its first flag is fresh, so
      // that its own first control word can name a destination.
      Frame inner;
      inner.props = frames_.back().props;
      inner.ignorable = frames_.back().ignorable;
      frames_.push_back(std::move(inner));
      return i + 1;
    }
    if (c == '}') {
      // Dropping the frame brings back the outer properties and row definition. A surplus closing
      // brace is ignored, which keeps the depth from going below 0. inRow_ and atUnitStart_ are
      // not part of a frame and survive the end of the group.
      if (frames_.size() > 1) frames_.pop_back();
      return i + 1;
    }
    if (c == '\r' || c == '\n') return i + 1;
    if (c != '\\') {
      Shown();
      return i + 1;
    }
    if (i + 1 >= text_.size()) return i + 1;
    const char next = text_[i + 1];
    if (!IsRtfLetter(next)) {
      if (next == '*') {
        frames_.back().ignorable = true;
        return i + 2;
      }
      if (next == '\'') {
        Shown();
        // A hex escape is four bytes, as in "\'e9", and counts as one visible byte; the limit
        // matters when the text ends inside it.
        return std::min(i + 4, text_.size());
      }
      if (next == '\n' || next == '\r') {
        // A backslash before a line break means the same as \par. Inside a row it adds no
        // boundary, and then the last boundary already has an offset and is left alone.
        Word("par", "", i, i + 2);
        if (!boundaries.empty() && boundaries.back().offset == kNone)
          boundaries.back().offset = i + 2;
        return i + 2;
      }
      Shown();  // \\, \{, \}, \~ and the like
      return i + 2;
    }
    // A control word has at most 32 letters. Of a run of 40, the first 32 form the word and the
    // other 8 are walked as visible text.
    std::size_t j = i + 1;
    while (j < text_.size() && IsRtfLetter(text_[j]) && j - i <= 32) ++j;
    const std::string_view word = text_.substr(i + 1, j - i - 1);
    const std::size_t parameterFrom = j;
    if (j < text_.size() && text_[j] == '-') ++j;
    while (j < text_.size() && text_[j] >= '0' && text_[j] <= '9') ++j;
    const std::string_view parameter = text_.substr(parameterFrom, j - parameterFrom);
    // The word's end is kept apart from the end of its delimiting space, since a row definition's
    // range must not include that space: "\cellx5000 \pard" and "\cellx5000\pard" then give equal
    // definitions.
    const std::size_t wordEnd = j;
    if (j < text_.size() && text_[j] == ' ') ++j;
    Word(word, parameter, i, wordEnd);
    // A unit that ends here begins after the word's delimiting space.
    if (!boundaries.empty() && boundaries.back().offset == kNone) boundaries.back().offset = j;
    return j;
  }

  // The innermost group's properties, its own from now on.
  Props& Own() {
    Frame& frame = frames_.back();
    // Copies before writing when another frame or a Point shares the properties. In "{\b x}" the
    // \b changes a copy, and the closing brace returns to the outer properties, which never became
    // bold.
    if (frame.props.use_count() > 1) frame.props = std::make_shared<Props>(*frame.props);
    return *frame.props;
  }

  void Word(std::string_view word, std::string_view parameter, std::size_t from, std::size_t to) {
    Frame& frame = frames_.back();
    // The flag is used up even in an ignored group, and before the destination test, so a second
    // control word cannot turn the group into a destination.
    const bool first = frame.first;
    frame.first = false;
    if (frame.ignorable) return;
    if (first && IsDestination(word)) {
      frame.ignorable = true;
      return;
    }
    if (rowDefOpen_) {
      // Every word after \trowd extends the row definition until one of these or a character word
      // ends it. Paragraph words do not end it, because cell borders use them: in "\clbrdrt\brdrs"
      // the \brdrs belongs to the row and must not reach the paragraph's properties.
      if (word != "pard" && word != "plain" && word != "intbl" && word != "cell" && word != "row" &&
          word != "par" && ClassOf(word) != WordClass::kCharacter) {
        Own().rowDefTo = to;
        return;
      }
      rowDefOpen_ = false;
    }
    if (word == "pard") {
      Own().paragraph.clear();
      // The first \pard outside the ignored groups opens the body, so the first unit begins at the
      // word itself. Later ones add no boundary and leave atUnitStart_ as it is: a section that
      // opens after "\par\pard" is still at the start of its paragraph.
      if (boundaries.empty()) Boundary(from);
    } else if (word == "plain") {
      Own().character.clear();
      atUnitStart_ = false;
    } else if (word == "trowd") {
      if (boundaries.empty()) Boundary(from);
      // Marks the boundary that was just passed as the start of a row. A \trowd that repeats the
      // definition within the same row finds inRow_ set and marks nothing.
      if (atUnitStart_ && !inRow_) boundaries.back().beforeRow = true;
      inRow_ = true;
      atUnitStart_ = false;
      rowDefOpen_ = true;
      Own().rowDefFrom = from;
      Own().rowDefTo = to;
    } else if (word == "row") {
      // The definition stays in the properties after the row ends; inRow_ is what tells whether it
      // applies.
      inRow_ = false;
      rowDefOpen_ = false;
      Boundary(kNone);
    } else if (word == "par" && !inRow_) {
      // Outside a row a paragraph mark ends a unit. Inside one it only breaks lines within a cell,
      // so the next branch counts it as something visible and the row goes on.
      Boundary(kNone);
    } else if (word == "par" || ShowsSomething(word)) {
      Shown();
    } else {
      switch (ClassOf(word)) {
        case WordClass::kParagraph:
          Set(Own().paragraph, word, parameter);
          // Formatting set since the boundary would be left outside a section that opened here, so
          // the place no longer counts as the unit's start.
          atUnitStart_ = false;
          break;
        case WordClass::kCharacter:
          Set(Own().character, word, parameter);
          atUnitStart_ = false;
          break;
        case WordClass::kOther:
          break;
      }
    }
  }

  std::string_view text_;
  std::vector<SkippedRange> skip_;
  std::vector<Frame> frames_;
  bool inRow_ = false;
  bool rowDefOpen_ = false;
  bool atUnitStart_ = true;  // before the body's first paragraph
  std::size_t visible_ = 0;
};

// Gives the definition's source text, so that rows at different offsets compare equal when their
// definitions are written alike.
std::string_view RowDef(std::string_view text, const Props& props) {
  if (props.rowDefFrom == kNone) return std::string_view();
  return text.substr(props.rowDefFrom, props.rowDefTo - props.rowDefFrom);
}

}  // namespace

UnitMap MapUnits(std::string_view text, const std::vector<SkippedRange>& skip,
                 const std::vector<std::size_t>& queries) {
  Walker walker(text, skip);
  std::vector<Point> points;
  walker.Run(queries, points);
  UnitMap map;
  map.boundaries = std::move(walker.boundaries);
  // A unit ended by the text's last word begins nowhere.
  map.boundaries.erase(std::remove_if(map.boundaries.begin(), map.boundaries.end(),
                                      [](const UnitBoundary& b) { return b.offset == kNone; }),
                       map.boundaries.end());
  for (const Point& p : points) map.visibleAt.push_back(p.visible);
  return map;
}

bool DropShows(std::string_view dropped) {
  // Blanks alone do not count as shown. "\cell " has no visible text but is reported for its table
  // word, while " \par " leaves one blank and is not.
  return VisibleRtfText(dropped).find_first_not_of(" \t") != std::string::npos ||
         !TableControlWord(dropped).empty();
}

std::vector<SectionFault> FindSectionFaults(std::string_view text,
                                            const std::vector<Directive>& directives,
                                            const std::vector<SectionEnds>& sections) {
  std::vector<SkippedRange> skip;
  for (const Directive& d : directives) {
    if (d.open == kNone) continue;
    const bool field = d.kind == DirectiveKind::kField;
    // A field directive leaves nothing in the walk, and its range runs on to keptFrom where that
    // lies past its end. Directives of other kinds, except delimiters, count as one visible byte,
    // so a section that opens after one is not at the start of its unit.
    const bool shows = !field && d.kind != DirectiveKind::kDelimiter;
    skip.push_back({d.open, field ? std::max(d.keptFrom, d.end) : d.end, shows});
  }
  std::vector<std::size_t> queries;
  std::vector<const SectionEnds*> looked;
  for (const SectionEnds& s : sections) {
    const Directive& open = directives[s.openIndex];
    const Directive& close = directives[s.closeIndex];
    if (open.open == kNone || close.open == kNone) continue;
    // The section's content lies between these two offsets: the first is where the opening
    // directive's skipped range ends, the second where the closing directive's begins. Neither
    // state includes anything from inside the directives.
    queries.push_back(std::max(open.keptFrom, open.end));
    queries.push_back(close.open);
    looked.push_back(&s);
  }
  Walker walker(text, skip);
  std::vector<Point> points;
  walker.Run(queries, points);
  std::vector<SectionFault> faults;
  for (std::size_t k = 0; k < looked.size(); ++k) {
    // Passed-over sections have no queries, so k counts the entries of looked and not of sections.
    // If the second of three is passed over, looked[1] is the third and owns points 2 and 3.
    const Point& a = points[2 * k];
    const Point& b = points[2 * k + 1];
    SectionFault fault;
    fault.directiveIndex = looked[k]->openIndex;
    fault.field = looked[k]->field;
    fault.place = directives[looked[k]->closeIndex].open;
    // The tests run from the widest difference to the narrowest and the first that holds names the
    // fault, so differing row layouts hide a difference in depth or formatting. At two unit starts
    // the formatting is not compared, but unequal depth still means that each copy leaves groups
    // open or closes too many.
    if (a.atUnitStart && b.atUnitStart) {
      if (a.depth == b.depth) continue;
      fault.kind = SectionFault::Kind::kGroups;
    } else if (a.inRow && b.inRow && RowDef(text, *a.props) != RowDef(text, *b.props)) {
      fault.kind = SectionFault::Kind::kRowLayout;
      fault.place = b.props->rowDefFrom;
    } else if (a.inRow != b.inRow) {
      fault.kind = a.inRow ? SectionFault::Kind::kOutsideTable : SectionFault::Kind::kIntoTable;
      // The message names the row whose layout is taken over, so the place moves from the closing
      // directive to that row's definition.
      if (b.inRow) fault.place = b.props->rowDefFrom;
    } else if (a.depth != b.depth) {
      fault.kind = SectionFault::Kind::kGroups;
    } else if (a.props->paragraph != b.props->paragraph ||
               a.props->character != b.props->character) {
      fault.kind = a.inRow ? SectionFault::Kind::kCell : SectionFault::Kind::kParagraph;
    } else {
      continue;
    }
    faults.push_back(fault);
  }
  return faults;
}

namespace {

void SectionsOf(const TemplateFacts& facts, std::vector<SectionEnds>& sections) {
  for (const auto& [n, span] : facts.fields) {
    // A number with a single field directive has no second end and makes no section.
    if (span.count >= 2) sections.push_back({n, span.openIndex, span.closeIndex});
  }
}

}  // namespace

// haveData and namesSet keep their defaults, so a caller that has data must fill them in
// afterwards.
RepairFacts RepairFactsOf(const TemplateFacts& facts) {
  RepairFacts repair;
  repair.text = facts.original;
  repair.rtf = facts.inspected.rtfMode;
  repair.unclosed = facts.unclosed;
  repair.directives = facts.directives;
  SectionsOf(facts, repair.sections);
  return repair;
}

void CheckSectionBoundaries(const TemplateFacts& facts, Diagnostics& diagnostics) {
  if (!facts.inspected.rtfMode) return;
  std::vector<SectionEnds> sections;
  SectionsOf(facts, sections);
  for (const SectionFault& fault : FindSectionFaults(facts.original, facts.directives, sections)) {
    // The warning stands at the opening directive, while its text names the line of the fault's
    // place, which can be far below.
    diagnostics.AddAt(facts.directives[fault.directiveIndex].anchor, Severity::kWarning,
                      SectionFaultText(fault, facts.positions.Line(fault.place)));
  }
}

std::string SectionFaultText(const SectionFault& fault, std::size_t line) {
  const std::string n = std::to_string(fault.field);
  const std::string at = std::to_string(line);
  std::string what;
  switch (fault.kind) {
    case SectionFault::Kind::kRowLayout:
      what =
          "begins and ends inside table rows of different layouts: rows after the first "
          "take the layout of the row at line " +
          at;
      break;
    case SectionFault::Kind::kOutsideTable:
      what =
          "begins inside a table row and ends outside the table: rows after the first fall "
          "outside the table";
      break;
    case SectionFault::Kind::kIntoTable:
      what =
          "begins outside a table and ends inside one: copies after the first take the "
          "layout of the row at line " +
          at;
      break;
    case SectionFault::Kind::kCell:
      what =
          "begins and ends inside table cells of different formatting: rows after the first "
          "take the formatting of the cell at line " +
          at;
      break;
    case SectionFault::Kind::kParagraph:
      what =
          "begins and ends inside paragraphs of different formatting: with no record, the "
          "paragraph at line " +
          at + " takes this block's formatting";
      break;
    case SectionFault::Kind::kGroups:
      what =
          "opens more groups than it closes, or fewer: every copy changes the formatting of "
          "the text after it";
      break;
  }
  return "section " + n + " " + what +
         " (--fix moves its field directives to the starts of the rows or paragraphs)";
}

}  // namespace brindale
