// One forward walk over the RTF keeps what a reader keeps: the properties in effect, a group
// stack, and whether the walk stands inside a unit or between two. The properties are one table
// for the whole walk with an undo log: a group notes what it changes and undoes it at its end,
// so deep nesting costs what its words cost. It knows only the control words that word
// processors write for paragraphs, characters, rows and sections; any other word leaves the
// formatting as it is.
#include "app/check/structure.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <set>

#include "app/check/rtf_text.h"

namespace brindale {

namespace {

// A word shorter than the prefix gives false, because substr stops at its end.
bool StartsWith(std::string_view word, std::string_view prefix) {
  return word.substr(0, prefix.size()) == prefix;
}

// Decides what Word does with a control word: paragraph and character words become properties,
// section words belong to the definition between units, and kOther is left to the tests for single
// words.
enum class WordClass { kOther, kParagraph, kCharacter, kSection };

// Takes the word without its number. The sets hold whole words and the prefixes stand for
// families, so "sb" is a paragraph word while "sbkpage" is a section word. "pard", "plain", "par"
// and "trowd" come out as kOther, and "sect" as kSection, which is why Word looks for "sect"
// before it acts on the class.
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
                                                             "tb",          "nosnaplinegrid",
                                                             "absw",        "absh",
                                                             "posx",        "posy",
                                                             "phmrg",       "phpg",
                                                             "phcol",       "pvmrg",
                                                             "pvpg",        "pvpara",
                                                             "posxc",       "posxl",
                                                             "posxr",       "posyc",
                                                             "posyt",       "posyb",
                                                             "dxfrtext",    "dfrmtxtx",
                                                             "dfrmtxty",    "wrapdefault",
                                                             "nowrap",      "overlay"};
  static const std::set<std::string_view> kCharacterWords = {
      "b",      "i",      "strike",     "striked",   "caps",    "scaps",   "v",       "f",
      "fs",     "cf",     "cb",         "highlight", "chcbpat", "chcfpat", "chshdng", "lang",
      "langfe", "langnp", "langfenp",   "expnd",     "expndtw", "kerning", "up",      "dn",
      "super",  "sub",    "nosupersub", "outl",      "shad",    "embo",    "impr",    "charscalex",
      "af",     "afs",    "ab",         "ai",        "alang",   "ul",      "cs"};
  static const std::set<std::string_view> kSectionWords = {
      "sectd",      "cols",       "colsx",       "colno",     "colsr",    "colw",
      "linebetcol", "ltrsect",    "rtlsect",     "titlepg",   "headery",  "footery",
      "endnhere",   "vertalt",    "vertalb",     "vertalc",   "vertalj",  "linemod",
      "linex",      "linestarts", "linerestart", "lineppage", "linecont", "lndscpsxn",
      "guttersxn",  "binfsxn",    "binsxn",      "stextflow", "horzsect", "vertsect"};
  if (kParagraphWords.count(word) != 0 || StartsWith(word, "brdr") || StartsWith(word, "tx") ||
      StartsWith(word, "tq")) {
    return WordClass::kParagraph;
  }
  // The prefix takes in the kinds of underline and "ulnone", which SetProperty turns into the
  // absence of "ul".
  if (kCharacterWords.count(word) != 0 || StartsWith(word, "ul")) return WordClass::kCharacter;
  if (kSectionWords.count(word) != 0 || StartsWith(word, "sbk") || StartsWith(word, "pgn") ||
      StartsWith(word, "sftn") || StartsWith(word, "saftn") || StartsWith(word, "sect") ||
      StartsWith(word, "pgbrdr") || (word.size() > 3 && word.substr(word.size() - 3) == "sxn")) {
    return WordClass::kSection;
  }
  return WordClass::kOther;
}

// Groups whose text is not part of the body.
bool IsDestination(std::string_view word) {
  // These hide their group by name, without a "\*". Word asks for the first control word of a
  // group alone, so the same word later in a group hides nothing.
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
                                                           "fldinst",
                                                           "shp",
                                                           "shpinst",
                                                           "shprslt",
                                                           "annotation",
                                                           "atnid",
                                                           "atnauthor",
                                                           "generator",
                                                           "filetbl",
                                                           "pgdsctbl",
                                                           "ftnsep",
                                                           "ftnsepc",
                                                           "aftnsep",
                                                           "aftnsepc",
                                                           "userprops",
                                                           "bkmkstart",
                                                           "bkmkend"};
  return kDestinations.count(word) != 0;
}

// Groups a reader shows, but as the number or bullet of a list item, which the reader makes.
bool IsListText(std::string_view word) {
  return word == "listtext" || word == "pntext";
}

// Words that show something: a character, a tab, a cell's end.
bool ShowsSomething(std::string_view word) {
  static const std::set<std::string_view> kShown = {
      "tab",       "line",      "cell",    "emdash",  "endash",  "bullet", "lquote", "rquote",
      "ldblquote", "rdblquote", "emspace", "enspace", "qmspace", "u",      "page",   "nestcell",
      "chpgn",     "chdate",    "sectnum", "column",  "zwj",     "zwnj"};
  return kShown.count(word) != 0;
}

// For these a parameter of 0 switches the property off. For other words 0 is a value like any
// other: "\li0" sets an indent of 0, whereas "\b0" ends bold.
bool IsToggle(std::string_view word) {
  static const std::set<std::string_view> kToggles = {
      "b",    "i",    "strike", "striked", "caps",  "scaps", "v",     "outl",
      "shad", "embo", "impr",   "ul",      "intbl", "keep",  "keepn", "pagebb"};
  return kToggles.count(word) != 0;
}

// More distinct words than this share one entry: a real document uses far fewer, and the
// table's size bounds what a snapshot costs.
constexpr std::size_t kMaxKeys = 256;

// The properties in effect. A key is set while its generation is its class's current one, so
// "\pard" and "\plain" clear a class by starting a new generation.
class Properties {
 public:
  // One step back: the value and generation an entry had before a change or, when key is kNone,
  // the generation that cls had before a "\pard" or "\plain".
  struct Undo {
    std::size_t key = 0;  // kNone: a generation
    WordClass cls = WordClass::kParagraph;
    std::string_view value;
    std::uint32_t generation = 0;
  };

  // Gives a word its index, adding it on first sight. The class given then stays with the entry,
  // and later calls with another class get the same index.
  std::size_t KeyOf(std::string_view word, WordClass cls) {
    const auto found = keys_.find(word);
    if (found != keys_.end()) return found->second;
    // From here on new words share the "?" entry of their class, so a snapshot can no longer tell
    // them apart, but words already known keep their own entries.
    if (entries_.size() >= kMaxKeys) return overflow_[cls == WordClass::kCharacter ? 1 : 0];
    entries_.push_back({cls, std::string(word), std::string_view(), 0});
    keys_.emplace(std::string(word), entries_.size() - 1);
    return entries_.size() - 1;
  }

  // Logs the old state before it overwrites it. The value is kept as a view, so the text it points
  // into must outlive the table.
  void Set(std::size_t key, std::string_view value, std::vector<Undo>& log) {
    Entry& e = entries_[key];
    log.push_back({key, e.cls, e.value, e.generation});
    e.value = value;
    e.generation = Generation(e.cls);
  }
  void Unset(std::size_t key, std::vector<Undo>& log) {
    Entry& e = entries_[key];
    log.push_back({key, e.cls, e.value, e.generation});
    // No class has generation 0, so this entry reads as unset whatever is cleared or restored
    // later, until Restore brings back its own former generation.
    e.generation = 0;
  }
  bool IsSet(std::size_t key) const {
    return entries_[key].generation != 0 &&
           entries_[key].generation == Generation(entries_[key].cls);
  }
  // Costs the same however many properties are set. With the paragraph generation at 1, "\li720"
  // marks its entry 1; "\pard" then makes the generation 3, so the entry no longer counts;
  // restoring 1 at the group's end makes it count again.
  void Clear(WordClass cls, std::vector<Undo>& log) {
    log.push_back({kNone, cls, std::string_view(), Generation(cls)});
    // Numbers are not reused, since Restore leaves nextGeneration_ alone. An entry from a cleared
    // generation therefore cannot come back to life by chance.
    Generation(cls) = ++nextGeneration_;
  }
  // Entries must be restored newest first, because each holds the state just before its own
  // change.
  void Restore(const Undo& undo) {
    if (undo.key == kNone) {
      Generation(undo.cls) = undo.generation;
      return;
    }
    entries_[undo.key].value = undo.value;
    entries_[undo.key].generation = undo.generation;
  }

  // Lists the set words in the order in which the walk first met them, not the order in which they
  // were set, for example "li=720;ql=;". Two snapshots of one walk can thus be compared as
  // strings; those of two walks may differ in order alone.
  std::string Snapshot(WordClass cls) const {
    std::string text;
    for (std::size_t k = 0; k < entries_.size(); ++k) {
      if (entries_[k].cls != cls || !IsSet(k)) continue;
      text += entries_[k].word;
      text += '=';
      text.append(entries_[k].value);
      text += ';';
    }
    return text;
  }

 private:
  // The word is a copy, the value a view into the walked text. An entry stays in the table once
  // made, so that indexes in the undo log and in the Walker remain good.
  struct Entry {
    WordClass cls;
    std::string word;
    std::string_view value;
    std::uint32_t generation;
  };
  std::uint32_t& Generation(WordClass cls) {
    // There are two generations: character words have their own and other classes would share the
    // paragraph one.
    return cls == WordClass::kCharacter ? character_ : paragraph_;
  }
  std::uint32_t Generation(WordClass cls) const {
    return cls == WordClass::kCharacter ? character_ : paragraph_;
  }

  // The first two entries are the shared ones that overflow_ points at, so KeyOf must find them at
  // indexes 0 and 1.
  std::vector<Entry> entries_ = {{WordClass::kParagraph, "?", std::string_view(), 0},
                                 {WordClass::kCharacter, "?", std::string_view(), 0}};
  std::size_t overflow_[2] = {0, 1};
  // std::less<> lets find take a string_view without building a string for each control word.
  std::map<std::string, std::size_t, std::less<>> keys_;
  // Both counters start above 0, which stands for unset, and nextGeneration_ starts at the higher
  // of them.
  std::uint32_t paragraph_ = 1;
  std::uint32_t character_ = 2;
  std::uint32_t nextGeneration_ = 2;
};

// What the walk needs to know about one open group, and what it must put back when the group
// closes. The bottom frame is no group: it stands for the text outside the document's braces and
// its open stays kNone.
struct Frame {
  std::size_t open = kNone;  // its opening brace
  // The length of the undo log when the group opened; what lies above it is the group's own.
  std::size_t undoFrom = 0;
  std::size_t rowDefFrom = kNone;  // in effect when it opened
  std::size_t rowDefTo = kNone;
  bool ignorable = false;
  std::size_t hiddenFrom = kNone;  // the outermost destination's brace, when ignorable
  bool listText = false;
  bool first = true;  // no control word yet
  // Bits for the kinds of change made directly in the group: paragraph, character, row, or
  // something else (kNotPlain). AddSlot copies them into the places it notes.
  unsigned set = 0;
};

// Reads the text once and fills one Structure. Step takes the next byte, brace or control word;
// Word turns control words into properties, units and sections; BeginUnit and EndUnit bound the
// units, and gap_ gathers the places between them. Run moves the result out, so a Walker serves
// for one run.
class Walker {
 public:
  Walker(std::string_view text, const std::vector<SkippedRange>& skip, Keep keep)
      : text_(text), skip_(skip), formatting_(keep == Keep::kFormatting) {
    // Registered before any text is read, so these two have entries of their own even in a
    // document that fills the table, and IsSet can be asked by index.
    intbl_ = props_.KeyOf("intbl", WordClass::kParagraph);
    pagebb_ = props_.KeyOf("pagebb", WordClass::kParagraph);
    // Run goes through the ranges with one index that moves forward, so they must be in order of
    // from.
    std::sort(skip_.begin(), skip_.end(),
              [](const SkippedRange& a, const SkippedRange& b) { return a.from < b.from; });
    // The bottom frame stays for the whole walk: Step does not pop it at a stray closing brace, so
    // frames_.back() is valid everywhere.
    frames_.push_back(Frame());
    structure_.docSections.push_back(DocSection());
  }

  // The queries may come in any order and may repeat: the walk answers them by rising offset and
  // puts each answer at the query's own index.
  Structure Run(const std::vector<std::size_t>& queries) {
    std::vector<std::size_t> order(queries.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return queries[a] < queries[b]; });
    structure_.points.assign(queries.size(), StructurePoint());
    std::size_t nextQuery = 0;
    std::size_t nextSkip = 0;
    std::size_t i = 0;
    while (true) {
      // An answer is the state before the byte at i. A query that falls inside a control word or a
      // skipped range is answered after it, and one beyond the text gets the state at the end.
      while (nextQuery < order.size() && (queries[order[nextQuery]] <= i || i >= text_.size()))
        structure_.points[order[nextQuery++]] = Here();
      if (i >= text_.size()) break;
      while (nextSkip < skip_.size() && skip_[nextSkip].to <= i) ++nextSkip;
      if (nextSkip < skip_.size() && skip_[nextSkip].from <= i) {
        // A directive that shows counts as one visible thing, however long it is, and can begin a
        // unit. Its bytes are not read as RTF.
        if (skip_[nextSkip].visible) ShownDirective(i);
        i = skip_[nextSkip].to;
        ++nextSkip;
        continue;
      }
      i = Step(i);
    }
    // Closes a unit that the document's closing brace did not end, as in a text that was cut.
    EndUnit(text_.size(), false);
    // An empty unit at the end of the text carries the places after the last real one. With it
    // units is not empty in a walk that keeps units, which UnitOf relies on.
    Unit last;
    last.last = true;
    last.from = last.end = text_.size();
    last.before = Store(gap_);
    last.sectionBetween = sectionStarted_;
    if (sectionStarted_) last.endBefore = Store(endGap_);
    last.visibleBefore = last.visibleEnd = visible_;
    last.docSection = structure_.docSections.size() - 1;
    if (!formatting_) structure_.units.push_back(std::move(last));
    return std::move(structure_);
  }

 private:
  int Depth() const { return static_cast<int>(frames_.size()) - 1; }

  // Places kept for the units: none when only the formatting is asked for.
  SlotRange Store(const std::vector<Slot>& places) {
    // Places are addressed by index and count, not by pointer, because slots may move in memory as
    // it grows.
    if (formatting_) return SlotRange();
    SlotRange range{structure_.slots.size(), places.size()};
    structure_.slots.insert(structure_.slots.end(), places.begin(), places.end());
    return range;
  }
  static void Hide(Frame& frame) {
    // The first destination to hide a frame sets hiddenFrom, and inner frames inherit it, so it
    // stays the outermost one's brace.
    if (!frame.ignorable) frame.hiddenFrom = frame.open;
    frame.ignorable = true;
  }
  // In such groups no place is noted and BeginUnit does nothing.
  bool Ignored() const { return frames_.back().ignorable || frames_.back().listText; }

  StructurePoint Here() const {
    StructurePoint p;
    // A snapshot goes over the whole table, so it is made just for walks that ask for the
    // formatting; in others both strings stay empty.
    if (formatting_) {
      p.paragraph = props_.Snapshot(WordClass::kParagraph);
      p.character = props_.Snapshot(WordClass::kCharacter);
    }
    // A view into the walked text. FindSectionFaults gets the row's offset from its address, so
    // the walk must read the caller's own buffer.
    if (rowDefFrom_ != kNone) p.rowDef = text_.substr(rowDefFrom_, rowDefTo_ - rowDefFrom_);
    p.inRow = inRow_;
    p.atUnitStart = !inUnit_;
    p.inBody = !frames_.back().ignorable;
    p.hiddenFrom = frames_.back().ignorable ? frames_.back().hiddenFrom : kNone;
    p.depth = Depth();
    p.group = frames_.back().open;
    p.visible = visible_;
    p.unitsEnded = unitsEnded_;
    p.docSection = structure_.docSections.size() - 1;
    return p;
  }

  // A place between units at offset, at the current depth.
  void AddSlot(std::size_t at) {
    // Text outside the document's group and in groups that are not body text has no places.
    if (Depth() < 1 || Ignored()) return;
    Slot slot;
    slot.offset = at;
    slot.depth = Depth();
    // Lists the innermost groups first. With three frames (bottom, document, one group), k = 0 is
    // that group with its own bits, k = 1 is the document's group, marked kNotPlain, and from k =
    // 2 on there is no group and the entry is kNone.
    for (std::size_t k = 0; k < kSplitDepth; ++k) {
      const bool inside = k + 1 < frames_.size();
      const Frame& frame = frames_[inside ? frames_.size() - 1 - k : 0];
      // The document's own group is never closed.
      const bool mine = inside && frames_.size() - 1 - k >= 2;
      slot.groups[k] = inside ? frame.open : kNone;
      slot.groupSets[k] = mine ? frame.set : kNotPlain;
    }
    // Two steps may name the same place, such as a brace and then a section's end there; it is
    // kept once.
    if (!gap_.empty() && gap_.back().offset == at && gap_.back().depth == slot.depth) return;
    gap_.push_back(slot);
  }

  // The walk leaves the places between units: a unit begins at from.
  void BeginUnit(std::size_t from) {
    // Callers may call this at whatever could begin a unit: within a unit it changes nothing.
    if (inUnit_ || Ignored() || Depth() < 1) return;
    inUnit_ = true;
    unit_ = Unit();
    unit_.from = from;
    // The places must be stored before gap_ is cleared below, and the section flags read before
    // they are reset.
    unit_.before = Store(gap_);
    unit_.sectionBetween = sectionStarted_;
    if (sectionStarted_) unit_.endBefore = Store(endGap_);
    // A section whose definition already stored its places keeps them; otherwise those before its
    // first unit serve.
    if (firstInSection_ && structure_.docSections.back().before.count == 0)
      structure_.docSections.back().before = Store(gap_);
    unit_.visibleBefore = visible_;
    unit_.docSection = structure_.docSections.size() - 1;
    unit_.firstInDocSection = firstInSection_;
    firstInSection_ = false;
    sectionStarted_ = false;
    inSectionDef_ = false;
    gap_.clear();
  }

  void EndUnit(std::size_t end, bool open) {
    if (!inUnit_) return;
    unit_.end = end;
    unit_.visibleEnd = visible_;
    // Looked up at the unit's end, since "\pagebb" usually comes after the word that began the
    // unit.
    unit_.pageBreakBefore = props_.IsSet(pagebb_);
    // Counted in both kinds of walk, though units are kept in one of them.
    ++unitsEnded_;
    if (!formatting_) structure_.units.push_back(std::move(unit_));
    inUnit_ = false;
    gap_.clear();
    // open asks for a place right after the unit. SectionEnd passes false because it chooses the
    // places around the "\sect" itself.
    if (open) AddSlot(end);
  }

  void Shown(std::size_t at) {
    // Text in a destination neither begins a unit nor counts as visible. That of a list's number
    // marks the unit as a list item but is not counted.
    if (frames_.back().ignorable) return;
    if (frames_.back().listText) {
      BeginUnit(frames_.back().open);
      unit_.listItem = true;
      return;
    }
    BeginUnit(at);
    ++visible_;
  }

  // A directive that shows (a parameter, a date) is the template's own text even in the group of
  // a list's number.
  void ShownDirective(std::size_t at) {
    if (frames_.back().ignorable) return;
    BeginUnit(at);
    ++visible_;
  }

  // Handles one item at i and returns the offset after it, which is always greater than i, so the
  // walk ends. Query offsets inside the item are answered after it.
  std::size_t Step(std::size_t i) {
    const char c = text_[i];
    if (c == '{') {
      Frame inner;
      // The inner group inherits how its text shows, and notes the row definition and the undo
      // log's length so that its end can put both back. Its own bits and its first flag start
      // afresh.
      inner.open = i;
      inner.undoFrom = undo_.size();
      inner.rowDefFrom = rowDefFrom_;
      inner.rowDefTo = rowDefTo_;
      inner.ignorable = frames_.back().ignorable;
      inner.hiddenFrom = frames_.back().hiddenFrom;
      inner.listText = frames_.back().listText;
      frames_.push_back(inner);
      // A place just inside the brace, noted before the group's first word is known. DropGroupSlot
      // takes it back when that word makes the group a destination or a list's number.
      if (!inUnit_) AddSlot(i + 1);
      return i + 1;
    }
    if (c == '}') {
      // A closing brace without a group is passed over, so the bottom frame remains.
      if (frames_.size() > 1) {
        const Frame& frame = frames_.back();
        // Undone newest first, so a property changed twice in the group ends with the value it had
        // before the group. The reference to the frame must not be used after the pop below.
        while (undo_.size() > frame.undoFrom) {
          props_.Restore(undo_.back());
          undo_.pop_back();
        }
        rowDefFrom_ = frame.rowDefFrom;
        rowDefTo_ = frame.rowDefTo;
        frames_.pop_back();
        if (frames_.size() == 1) {
          EndUnit(i, false);  // the document's group ends; its places stay those before it
        } else if (!inUnit_) {
          AddSlot(i + 1);
        }
      }
      return i + 1;
    }
    if (c == '\r' || c == '\n') return i + 1;
    if (c != '\\') {
      Shown(i);
      return i + 1;
    }
    if (i + 1 >= text_.size()) return i + 1;
    const char next = text_[i + 1];
    if (!IsRtfLetter(next)) {
      if (next == '*') {
        // Hides the group at once; the destination's name after it is then read by Word, which
        // returns early in a hidden group.
        Hide(frames_.back());
        DropGroupSlot();
        return i + 2;
      }
      if (next == '\'') {
        // The whole escape is one visible thing; the min keeps a cut escape from pointing past the
        // end.
        Shown(i);
        return std::min(i + 4, text_.size());
      }
      if (next == '\n' || next == '\r') {
        // A backslash before a line break means the same as "\par", and has no number and no
        // delimiter.
        Word("par", "", i, i + 2);
        return i + 2;
      }
      Shown(i);  // \\, \{, \}, \~ and the like
      return i + 2;
    }
    // At most 32 letters make a word; letters beyond that are read as text.
    std::size_t j = i + 1;
    while (j < text_.size() && IsRtfLetter(text_[j]) && j - i <= 32) ++j;
    const std::string_view word = text_.substr(i + 1, j - i - 1);
    const std::size_t parameterFrom = j;
    if (j < text_.size() && text_[j] == '-') ++j;
    while (j < text_.size() && text_[j] >= '0' && text_[j] <= '9') ++j;
    // Kept as text, sign included, so a long number cannot overflow and goes into snapshots as
    // written.
    const std::string_view parameter = text_.substr(parameterFrom, j - parameterFrom);
    const std::size_t wordEnd = j;
    if (j < text_.size() && text_[j] == ' ') ++j;
    // Passes both ends: for "\li720 x" at offset 0 the word ends at 6 and its delimiter at 7. Row
    // definitions end at the first, units and places use the second so that the space stays with
    // its word.
    Word(word, parameter, i, wordEnd, j);
    return j;
  }

  // The place just after a group's brace is no place when the group is not part of the body.
  void DropGroupSlot() {
    // Both offset and depth must fit, so that a place noted earlier, outside the group, is not
    // removed.
    if (!gap_.empty() && gap_.back().offset == frames_.back().open + 1 &&
        gap_.back().depth == Depth()) {
      gap_.pop_back();
    }
  }

  void SetProperty(std::string_view word, std::string_view parameter, WordClass cls) {
    const std::size_t key = props_.KeyOf(word == "ulnone" ? std::string_view("ul") : word, cls);
    // "\b0" unsets bold, so its snapshot equals one in which bold was never set.
    if (word == "ulnone" || (parameter == "0" && IsToggle(word))) {
      props_.Unset(key, undo_);
    } else {
      props_.Set(key, parameter, undo_);
    }
    // Noted even when the property is switched off: what matters is that the group changes such a
    // property.
    frames_.back().set |= cls == WordClass::kCharacter ? kSetCharacter : kSetParagraph;
  }

  // Applies one control word. The order of the steps counts: hidden groups first, then the first
  // word of a group, then an open row definition, sections, and last the words that make units and
  // properties.
  void Word(std::string_view word, std::string_view parameter, std::size_t from, std::size_t to,
            std::size_t after = kNone) {
    if (after == kNone) after = to;
    Frame& frame = frames_.back();
    const bool first = frame.first;
    // Cleared before the early returns, so the second word of a group is not mistaken for its
    // first.
    frame.first = false;
    if (frame.ignorable) return;
    if (first && frame.open != kNone && frames_.size() > 1) {
      if (IsDestination(word)) {
        Hide(frame);
        DropGroupSlot();
        return;
      }
      if (IsListText(word)) {
        DropGroupSlot();
        // Must come before listText is set, because BeginUnit does nothing inside a list's number.
        // The unit begins at the group's brace, so the number belongs to it.
        BeginUnit(frame.open);
        frame.listText = true;
        unit_.listItem = true;
        return;
      }
      const WordClass cls = ClassOf(word);
      // A group that opens with a word of no known class, such as "{\field", is more than
      // formatting and is marked as such.
      if (cls == WordClass::kOther && word != "pard" && word != "plain" && word != "trowd")
        frame.set |= kNotPlain;
    }
    // A list's number shows nothing of the template's own, but some writers put the whole item
    // into the group of its number: its paragraph marks still end units.
    if (rowDefOpen_) {
      // A row definition runs from "\trowd" to the last word before one of these: in
      // "\trowd\trgaph70\cellx5000\pard" it ends after "\cellx5000". Words inside it do not reach
      // the properties; otherwise a cell border's "\brdrs" would count as the paragraph's.
      if (word != "pard" && word != "plain" && word != "intbl" && word != "cell" && word != "row" &&
          word != "par" && ClassOf(word) != WordClass::kCharacter) {
        rowDefTo_ = to;
        return;
      }
      rowDefOpen_ = false;
    }
    const WordClass cls = ClassOf(word);
    // Tested before the section branch, since ClassOf counts "sect" as a section word too.
    if (word == "sect") {
      SectionEnd(from, after);
      return;
    }
    // Formatting words before a section's definition are the document's, not a unit's: a unit
    // that shows nothing yet begins again after the definition.
    if (inUnit_ && cls == WordClass::kSection && visible_ == unit_.visibleBefore &&
        unit_.pageBreaks == 0 && !unit_.listItem && !inRow_) {
      // The unit is dropped without being stored. Its places become the gap again and the
      // section's first-unit mark is put back, as if it had not begun.
      inUnit_ = false;
      const std::span<const Slot> before = structure_.Slots(unit_.before);
      gap_.assign(before.begin(), before.end());
      firstInSection_ = unit_.firstInDocSection;
    }
    if (!inUnit_ && cls == WordClass::kSection) {
      if (!inSectionDef_) {
        // The places before the first word of the definition are kept for the section; those noted
        // further on lie after that word.
        DocSection& section = structure_.docSections.back();
        if (section.before.count == 0) section.before = Store(gap_);
        inSectionDef_ = true;
      }
      if (StartsWith(word, "sbk")) {
        DocSection& section = structure_.docSections.back();
        // "\sbknone" and "\sbkcol" go on without a new page, and then the word's own range is
        // kept. A later "\sbk" word in the same definition replaces the earlier answer.
        section.breaksPage = word != "sbknone" && word != "sbkcol";
        section.runsOnFrom = section.breaksPage ? kNone : from;
        section.runsOnTo = section.breaksPage ? kNone : after;
      }
      // Leaves one place, after this word, so that the next unit's places do not lie inside the
      // definition.
      gap_.clear();
      AddSlot(after);
      return;
    }
    if (word == "pard") {
      BeginUnit(from);
      // True just when nothing visible precedes the word in its unit: a "\pard" halfway through a
      // unit does not reset what came before it.
      if (unit_.visibleBefore == visible_) unit_.resetsParagraph = true;
      props_.Clear(WordClass::kParagraph, undo_);
      frame.set |= kSetParagraph;
    } else if (word == "plain") {
      BeginUnit(from);
      if (unit_.visibleBefore == visible_) unit_.resetsCharacter = true;
      props_.Clear(WordClass::kCharacter, undo_);
      frame.set |= kSetCharacter;
    } else if (word == "trowd") {
      BeginUnit(from);
      // From here a "\par" ends no unit until "\row": the whole row is one unit.
      inRow_ = true;
      rowDefOpen_ = true;
      rowDefFrom_ = from;
      rowDefTo_ = to;
      frame.set |= kSetRow;
      if (unit_.visibleBefore == visible_) unit_.resetsRow = true;
    } else if (word == "row" || word == "nestrow") {
      BeginUnit(from);
      // The end of a nested row lies within a cell of the outer row, so the unit goes on.
      if (word == "row") {
        inRow_ = false;
        rowDefOpen_ = false;
        // Must be set before EndUnit, which moves the unit away.
        unit_.kind = UnitKind::kRow;
        EndUnit(after, true);
      }
    } else if (word == "par" && !inRow_ && !props_.IsSet(intbl_)) {
      BeginUnit(from);
      // The unit takes the space after "\par" with it, so the next one begins at the byte after
      // that.
      EndUnit(after, true);
    } else if (word == "par" || ShowsSomething(word)) {
      // Reached by a "\par" too when it stands in a table: there it separates paragraphs of one
      // cell and counts as something visible.
      Shown(from);
      if (word == "page" && inUnit_) ++unit_.pageBreaks;
      // Shown has just counted the break itself, so visible_ - 1 is what came before it. In hidden
      // groups and list numbers it counted nothing, hence the test.
      if (word == "column" && !frames_.back().ignorable && !frames_.back().listText)
        structure_.columnBreaks.push_back({from, visible_ - 1});
    } else if (cls == WordClass::kParagraph || cls == WordClass::kCharacter) {
      BeginUnit(from);
      SetProperty(word, parameter, cls);
      // Some rows give their cells' paragraphs before any "\trowd"; "\intbl" alone is enough to be
      // in a row.
      if (word == "intbl" && parameter != "0") inRow_ = true;
    } else if (!inUnit_ && Depth() >= 1) {
      // A word of the document, not of a unit: the next unit begins after it.
      gap_.clear();
      AddSlot(after);
    }
  }

  // Closes the current section and opens the next. endGap_ gets the places before the "\sect" and
  // gap_ starts again with the place after it; the next unit receives both through BeginUnit.
  void SectionEnd(std::size_t from, std::size_t after) {
    if (inUnit_) {
      // The section break ends the paragraph too: a run may end before it with a mark of its own,
      // unless that mark would end a table cell's paragraph instead.
      const bool inTable = inRow_ || props_.IsSet(intbl_);
      EndUnit(after, false);
      if (!inTable) AddSlot(from);
      // Something put at this place must end its own paragraph, because the mark that did so, the
      // "\sect" itself, now follows it.
      if (!gap_.empty()) gap_.back().needsParagraphMark = true;
      endGap_ = gap_;
      if (inTable) sectionInTable_ = true;
    } else {
      // The "\sect" came between units, so the places already gathered are those before it.
      endGap_ = gap_;
    }
    structure_.docSections.push_back(DocSection());
    gap_.clear();
    AddSlot(after);
    structure_.docSections.back().before = Store(gap_);
    structure_.docSections.back().from = after;
    sectionStarted_ = true;
    firstInSection_ = true;
    inSectionDef_ = false;
    // With no place before the "\sect" the one after it stands in, except when it ended a table's
    // paragraph, where no run is to end.
    if (endGap_.empty() && !sectionInTable_) endGap_ = gap_;
    sectionInTable_ = false;
  }

  std::string_view text_;
  // A copy, because the constructor sorts it.
  std::vector<SkippedRange> skip_;
  bool formatting_;
  std::vector<Frame> frames_;
  Properties props_;
  std::size_t intbl_ = 0;
  std::size_t pagebb_ = 0;
  // Changes of all open groups in one log; each Frame's undoFrom marks where its share begins.
  std::vector<Properties::Undo> undo_;
  std::size_t rowDefFrom_ = kNone;
  std::size_t rowDefTo_ = kNone;
  // Unlike the row definition, this is not put back at a group's end: "\row" ends it.
  bool inRow_ = false;
  bool rowDefOpen_ = false;
  bool inUnit_ = false;
  bool inSectionDef_ = false;
  bool sectionStarted_ = false;  // a "\sect" since the last unit
  bool sectionInTable_ = false;  // that "\sect" ended a table's paragraph: no run ends there
  bool firstInSection_ = true;
  std::vector<Slot> gap_;     // the places since the last unit ended
  std::vector<Slot> endGap_;  // the places before the last "\sect"
  Unit unit_;
  // Grows through the walk and is not reset. Equal counts at two places mean that nothing visible
  // lies between them.
  std::size_t visible_ = 0;
  std::size_t unitsEnded_ = 0;
  Structure structure_;
};

}  // namespace

// Needs a Structure with units, which a walk for the formatting alone does not keep. Units are
// ordered by end, and an end belongs to the next unit: with ends 10 and 25, offset 10 is in the
// second. An offset past the last end gives the last unit.
std::size_t Structure::UnitOf(std::size_t offset) const {
  const auto after = std::upper_bound(units.begin(), units.end(), offset,
                                      [](std::size_t o, const Unit& u) { return o < u.end; });
  if (after == units.end()) return units.size() - 1;
  return static_cast<std::size_t>(after - units.begin());
}

Structure MapStructure(std::string_view text, const std::vector<SkippedRange>& skip,
                       const std::vector<std::size_t>& queries, Keep keep) {
  return Walker(text, skip, keep).Run(queries);
}

bool DropShows(std::string_view dropped) {
  // Spaces and tabs alone do not count as text, but a table word does even where no text is lost.
  return VisibleRtfText(dropped).find_first_not_of(" \t") != std::string::npos ||
         !TableControlWord(dropped).empty();
}

// Whether a snapshot of properties ("word=value;" each) sets the word.
bool Sets(std::string_view snapshot, std::string_view word) {
  // A match must be a whole name, with the start or a ";" before it and a "=" after it: "li" is
  // not found in "lin=0;". A failed match moves the search on by one byte.
  for (std::size_t at = snapshot.find(word); at != std::string_view::npos;
       at = snapshot.find(word, at + 1)) {
    if ((at == 0 || snapshot[at - 1] == ';') && at + word.size() < snapshot.size() &&
        snapshot[at + word.size()] == '=') {
      return true;
    }
  }
  return false;
}

Structure MapFormatting(std::string_view text, const DirectiveList& directives,
                        const std::vector<std::size_t>& queries) {
  // What lies after the last query changes no point, and the walk's undo log grows with it.
  const std::size_t last = queries.empty() ? 0 : *std::max_element(queries.begin(), queries.end());
  // The directives' own bytes are not RTF to be read. Those that begin after the last query cannot
  // change an answer and are left out.
  std::vector<SkippedRange> skip;
  for (const Directive& d : directives) {
    if (d.open == kNone || d.open > last) continue;
    // An opening field directive may drop more than itself, up to keptFrom, and the walk jumps all
    // of it; the max covers directives whose keptFrom is not beyond their end. Fields and
    // delimiters leave nothing visible, while the other kinds count as text.
    const bool field = d.kind == DirectiveKind::kField;
    const bool shows = !field && d.kind != DirectiveKind::kDelimiter;
    skip.push_back({d.open, field ? std::max(d.keptFrom, d.end) : d.end, shows});
  }
  // Cut before a control word or brace, so that no word the walk reads up to a point is cut.
  const std::size_t cut = last < text.size() ? text.find_first_of("\\{}", last + 1) : kNone;
  // The shortened view still points into the caller's buffer, so row definitions in the points can
  // be turned into offsets of text.
  return MapStructure(text.substr(0, cut), skip, queries, Keep::kFormatting);
}

bool BreaksPageBefore(const StructurePoint& point) {
  // Needs a point from a walk for the formatting, since others leave the snapshot empty and the
  // answer would be false.
  return Sets(point.paragraph, "pagebb");
}

namespace {

// The walk of the sections whose two directives lie in the text, with a query at each end: the
// first byte after what the opening directive drops, and the closing directive.
Structure MapSectionEnds(std::string_view text, const DirectiveList& directives,
                         const std::vector<SectionSpan>& sections,
                         std::vector<const SectionSpan*>& looked) {
  std::vector<std::size_t> queries;
  for (const SectionSpan& s : sections) {
    const Directive& open = directives[s.openIndex];
    const Directive& close = directives[s.closeIndex];
    // Sections without both directives in the text add nothing to either list, which keeps
    // looked[k] matched to the points 2k and 2k + 1.
    if (open.open == kNone || close.open == kNone) continue;
    queries.push_back(std::max(open.keptFrom, open.end));
    queries.push_back(close.open);
    looked.push_back(&s);
  }
  // The walk's memory grows with the directives; without a section it has nothing to find.
  if (looked.empty()) return Structure();
  return MapFormatting(text, directives, queries);
}

}  // namespace

std::vector<SectionColumnBreak> FindColumnBreaksInside(std::string_view text,
                                                       const DirectiveList& directives,
                                                       const std::vector<SectionSpan>& sections) {
  // Most templates have none, and then need no walk.
  if (text.find("\\column") == std::string_view::npos) return {};
  std::vector<const SectionSpan*> looked;
  const Structure structure = MapSectionEnds(text, directives, sections, looked);
  std::vector<SectionColumnBreak> found;
  for (std::size_t k = 0; k < looked.size(); ++k) {
    const Directive& open = directives[looked[k]->openIndex];
    const Directive& close = directives[looked[k]->closeIndex];
    // Counts of visible things at the section's two ends. With 4 and 9, a break that has 4 before
    // it stands at the start and one that has 8 before it at the end, since 8 + 1 is not less than
    // 9; one that has 6 before it is reported.
    const std::size_t from = structure.points[2 * k].visible;
    const std::size_t to = structure.points[2 * k + 1].visible;
    const auto& breaks = structure.columnBreaks;
    // The walk notes the breaks in text order, which allows a binary search for the first one
    // after the opening directive.
    auto at = std::lower_bound(
        breaks.begin(), breaks.end(), open.end,
        [](const ColumnBreak& b, std::size_t offset) { return b.offset < offset; });
    for (; at != breaks.end() && at->offset < close.open; ++at) {
      // At the section's start or end a break gives each record a column of its own.
      if (at->visibleBefore > from && at->visibleBefore + 1 < to) {
        found.push_back({looked[k]->openIndex, looked[k]->field, at->offset});
        // One break for each section is enough: the message speaks of the section as a whole.
        break;
      }
    }
  }
  return found;
}

// line is a line number for the user, not an offset; the caller converts it.
std::string ColumnBreakText(std::int32_t field, std::size_t line) {
  return "section " + std::to_string(field) + " holds a column break at line " +
         std::to_string(line) +
         " between its own text: every copy breaks its column there, so each record is split "
         "over two columns (AbiWord writes such a break after the first paragraph of a part in "
         "columns when it opens a document of another format); delete it, unless every record "
         "is to break its column there";
}

// Compares the state at each section's two ends, since a second copy begins in the state the first
// one ends in. The tests go from the row to the group to the formatting, and the first that fits
// names the fault.
std::vector<SectionFault> FindSectionFaults(std::string_view text, const DirectiveList& directives,
                                            const std::vector<SectionSpan>& sections) {
  std::vector<const SectionSpan*> looked;
  const Structure structure = MapSectionEnds(text, directives, sections, looked);
  std::vector<SectionFault> faults;
  for (std::size_t k = 0; k < looked.size(); ++k) {
    const StructurePoint& a = structure.points[2 * k];
    const StructurePoint& b = structure.points[2 * k + 1];
    SectionFault fault;
    fault.directiveIndex = looked[k]->openIndex;
    fault.field = looked[k]->field;
    // Where to point the user: the closing directive, unless a row definition says it better
    // below.
    fault.place = directives[looked[k]->closeIndex].open;
    // Both ends lie between units, so each copy is made of whole rows or paragraphs, and differing
    // properties do no harm. Unequal depth is still reported.
    if (a.atUnitStart && b.atUnitStart) {
      if (a.depth == b.depth) continue;
      fault.kind = SectionFault::Kind::kGroups;
    } else if (a.inRow && b.inRow && a.rowDef != b.rowDef) {
      fault.kind = SectionFault::Kind::kRowLayout;
      fault.place = static_cast<std::size_t>(b.rowDef.data() - text.data());
    } else if (a.inRow != b.inRow) {
      fault.kind = a.inRow ? SectionFault::Kind::kOutsideTable : SectionFault::Kind::kIntoTable;
      // A row entered by "\intbl" may have no definition yet; the place then stays the closing
      // directive.
      if (b.inRow && !b.rowDef.empty())
        fault.place = static_cast<std::size_t>(b.rowDef.data() - text.data());
    } else if (a.depth != b.depth) {
      fault.kind = SectionFault::Kind::kGroups;
    } else if (a.paragraph != b.paragraph || a.character != b.character) {
      fault.kind = a.inRow ? SectionFault::Kind::kCell : SectionFault::Kind::kParagraph;
    } else {
      continue;
    }
    // Added to whichever kind was found: a start with "pagebb" and an end without it means that
    // the later copies lack the break.
    fault.losesPageBreak = Sets(a.paragraph, "pagebb") && !Sets(b.paragraph, "pagebb");
    fault.losesListItem = Sets(a.paragraph, "ls") && !Sets(b.paragraph, "ls");
    // Either direction counts, from the body into a destination or out of one.
    fault.leavesDestination = a.inBody != b.inBody;
    faults.push_back(fault);
  }
  return faults;
}

std::vector<SectionSpan> SectionsOf(const TemplateFacts& facts) {
  std::vector<SectionSpan> sections;
  for (const auto& [n, span] : facts.fields) {
    // A section needs two directives, so a field met once is no section.
    if (span.count >= 2) sections.push_back(span);
  }
  return sections;
}

void CheckSectionBoundaries(const TemplateFacts& facts, Diagnostics& diagnostics) {
  // Other templates hold no RTF to walk.
  if (!facts.inspected.rtfMode) return;
  for (const SectionFault& fault :
       FindSectionFaults(facts.original, facts.directives, SectionsOf(facts))) {
    const Directive& open = facts.directives[fault.directiveIndex];
    diagnostics.AddAt(open.anchor, Severity::kWarning,
                      SectionFaultText(fault, facts.positions.Line(fault.place),
                                       facts.fixedByRepair.count(open.open) != 0));
  }
  for (const SectionColumnBreak& found :
       FindColumnBreaksInside(facts.original, facts.directives, SectionsOf(facts))) {
    diagnostics.AddAt(facts.directives[found.directiveIndex].anchor, Severity::kWarning,
                      ColumnBreakText(found.field, facts.positions.Line(found.place)));
  }
}

std::vector<RunningOnBreak> PageBreaksRunningOn(std::string_view text,
                                                const DirectiveList& directives) {
  // A template holds few page breaks; one dense with them is looked at in its first ones.
  constexpr std::size_t kMaxBreaks = 1024;
  std::vector<std::size_t> indices;
  std::vector<std::size_t> queries;
  for (std::size_t k = 0; k < directives.size() && queries.size() < kMaxBreaks; ++k) {
    const Directive d = directives[k];
    if (d.kind != DirectiveKind::kPageBreak || d.open == kNone) continue;
    // Both lists grow together, so the point of index k belongs to the directive indices[k].
    indices.push_back(k);
    queries.push_back(d.open);
  }
  if (queries.empty()) return {};
  const Structure structure = MapFormatting(text, directives, queries);
  std::vector<RunningOnBreak> breaks;
  for (std::size_t k = 0; k < queries.size(); ++k) {
    const StructurePoint& at = structure.points[k];
    // docSection is an index into docSections, which the walk fills even when it keeps no units.
    const DocSection& part = structure.docSections[at.docSection];
    // A "\sbkcol" leaves a range as well, so the word itself is checked; rfind from 0 tests the
    // beginning and nothing further on. Breaks in headers, footnotes and other destinations are
    // left out.
    if (!at.inBody || part.runsOnFrom == kNone ||
        text.substr(part.runsOnFrom, part.runsOnTo - part.runsOnFrom).rfind("\\sbknone", 0) != 0)
      continue;
    // One report for each part. Comparing with the last one suffices as long as the directives
    // come in text order.
    if (!breaks.empty() && breaks.back().part == at.docSection) continue;
    breaks.push_back({indices[k], at.docSection, part.runsOnFrom, part.runsOnTo});
  }
  return breaks;
}

void CheckPageBreaksRunningOn(const TemplateFacts& facts, Diagnostics& diagnostics) {
  if (!facts.inspected.rtfMode) return;
  for (const RunningOnBreak& b : PageBreaksRunningOn(facts.original, facts.directives)) {
    const Directive d = facts.directives[b.directive];
    // The repair is offered when it has removed this very word, which is known by its offset.
    const bool fixable = facts.runsOnFixedByRepair == b.wordFrom;
    diagnostics.AddAt(
        d.anchor, Severity::kWarning,
        "this part of the document runs on from the page before (\\sbknone at line " +
            std::to_string(facts.positions.Line(b.wordFrom)) +
            "), and LibreOffice reads the page break of " +
            facts.original.substr(d.open, d.end - d.open) +
            " in such a part as the start of a new part: the next page begins with an empty "
            "line" +
            (fixable ? " (--fix takes \\sbknone out of the document's first part, where it "
                       "shows nothing)"
                     : "; give the paragraph that is to start the page \"page break before\" "
                       "(Format > Paragraph > Text Flow) instead"));
  }
}

// Builds one sentence: the section, what is wrong, what is lost once there are records, and
// whether --fix helps. line matters just for the kinds that name a row, cell or paragraph.
std::string SectionFaultText(const SectionFault& fault, std::size_t line, bool fixable) {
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
  // Said with records too, since that is when the user sees it: each copy after the first.
  if (fault.losesPageBreak) {
    // These additions do not exclude each other: a fault may lose both the page break and the list
    // item and get both clauses.
    what +=
        "; with records, every copy after the first loses the page break before its first "
        "paragraph and runs on from the copy before it";
  }
  if (fault.losesListItem) {
    what += "; with records, list items after the first lose their number or bullet";
  }
  if (fault.leavesDestination) {
    // Each copy closes the groups of the box it began in, and may close the document's own.
    what +=
        "; one of its ends lies inside a text box, frame, footnote or header and the other "
        "outside it: with records, only the first record lies inside, and LibreOffice may end "
        "the document early, losing the later records and the text after them" +
        std::string(fixable ? ""
                            : "; put both directives outside, at the start of the paragraph "
                              "the box is anchored to and at the start of what follows the "
                              "last copy");
  }
  return "section " + n + " " + what +
         (fixable ? " (--fix moves its field directives to the starts of the rows or paragraphs)"
                  : " (move its field directives to the starts of the rows or paragraphs; "
                    "--fix cannot, and says why)");
}

}  // namespace brindale
