// The ReportBuffer between two flushes, kept so that a parameter line costs the markers it fills,
// not the text waiting.
#ifndef BRINDALE_ENGINE_REPORT_BUFFER_H_
#define BRINDALE_ENGINE_REPORT_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/name_hash.h"
#include "engine/name_table.h"
#include "engine/param_store.h"
#include "engine/report_writer.h"
#include "engine/stored_schedule.h"
#include "engine/stretch_set.h"
#include "engine/text_arena.h"
#include "engine/value_arena.h"

namespace brindale {

// Its text is views into the WorkTemplate (which never changes) with the parameter markers found
// once and filled in place. A value holding 0x03 bytes is filled in place too: its bytes become
// markers of their own, in a piece of the text cut out where it goes, so it costs its own size;
// and so is a stretch between two markers that spells the name being filled. The text is handled
// literally (one string, the plain ReplaceAll) only for the lines where filling in place could
// differ from the plain rules: a name holding a 0x03 byte that can occur, or a spelling stretch
// that ends at the last unpaired 0x03 byte.
class ReportBuffer {
 public:
  // literalOnly: every step on the literal text, for tests that compare the two ways.
  explicit ReportBuffer(bool literalOnly = false);

  bool Empty() const { return flat_ ? flatText_.empty() : views_.empty(); }
  // text must stay valid until the next Flush.
  void Append(std::string_view text);
  // Whether marker (0x03 name 0x03) occurs in the text; hash is HashName of the name.
  bool Contains(std::string_view marker, std::uint64_t hash);
  // keep, when set, holds value: the text refers to it instead of copying it.
  void ReplaceAll(std::string_view marker, std::uint64_t hash, std::string_view value,
                  const std::shared_ptr<const void>& keep = nullptr);
  // ReplaceAll of every stored parameter, from the first stored to the last.
  void ApplyStored(ParamStore& store);
  // Starts loading where a name of this hash would be, so that the lookup waits less.
  void Prefetch(std::uint64_t hash) const;
  // Strips the text into out, finishes the flush and empties the text.
  void Flush(BlockWriter& out);
  // Whether the text holds no marker byte, and so nothing to strip and nothing a record could
  // fill. Finds the markers of the text appended since the last look; changes no byte.
  bool IsPlain();
  // When IsPlain(): writes the text to out as it stands (without finishing the flush) and
  // empties it.
  void WritePlain(BlockWriter& out);

  // A new data line begins: a text made literal by the line before may be split again.
  void BeginLine() { mayUnflatten_ = !literalOnly_; }
  // Steps done on the literal text, and those among them taken because a stretch between
  // markers spelled the name (not counting forced ones).
  std::size_t LiteralSteps() const { return literalSteps_; }
  std::size_t SpelledSteps() const { return spelledSteps_; }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // The fill of a slot cut out of the text (for a value holding 0x03 bytes, or with the stretch
  // next to it), and of one whose open byte only went with the stretch before it.
  static constexpr std::size_t kCutFill = 0xFFFFFFFEu;
  static constexpr std::size_t kOpenCut = 0xFFFFFFFDu;
  // A marker: the 0x03 bytes at open and close and the name between. Unfilled ones are "live":
  // they chain in text order by prevLive and nextLive, and each knows the stretch of text (with
  // the filled values in it) up to the next live 0x03 byte. A value's last 0x03 byte of an odd
  // count is a slot of its own without a close: a half slot. A stretch filled takes the bytes at
  // its ends, so a slot may keep only one of its bytes; a slot with both is whole, and only a
  // whole one's name is looked up in the name table.
  //
  // Offsets and slot numbers fit 32 bits (Tokenize makes a larger text literal); offsets from
  // kValueBase on are in the values whose 0x03 bytes are markers.
  class Small {  // an offset or a slot number, kNone included
   public:
    Small(std::size_t n) : n_(n == kNone ? kNoneSmall : static_cast<std::uint32_t>(n)) {}
    operator std::size_t() const { return n_ == kNoneSmall ? kNone : n_; }

   private:
    static constexpr std::uint32_t kNoneSmall = 0xFFFFFFFFu;
    std::uint32_t n_;
  };
  // 36 bytes: the stretch's polynomial in two halves, with the two flags above its 61 bits.
  struct Slot {
    Small open;
    Small close;
    Small nextSameName;  // the next unfilled slot of the name
    Small prevLive;
    Small nextLive;
    Small fill;               // the value's index in fills_; kNone until filled
    std::uint32_t afterSize;  // the stretch to the next live 0x03 byte, when AfterKnown()
    std::uint32_t afterPoly[2];

    // Filled in place by a name's value, which stands for both bytes.
    bool InPlace() const { return fill < kOpenCut; }
    bool OpenLive() const { return fill == kNone; }
    bool CloseLive() const {
      return close != kNone && !CloseCut() && (fill == kNone || fill == kOpenCut);
    }
    bool Whole() const { return fill == kNone && close != kNone && !CloseCut(); }
    bool Live() const { return OpenLive() || CloseLive(); }
    // The first and last live bytes (a slot filled in place: its own); the stretch begins after
    // the last.
    std::size_t First() const {
      return OpenLive() || InPlace() ? std::size_t{open} : std::size_t{close};
    }
    std::size_t Last() const {
      return CloseLive() || InPlace() ? std::size_t{close} : std::size_t{open};
    }
    bool CloseCut() const { return (afterPoly[1] & kCloseCutBit) != 0; }
    void CutClose() { afterPoly[1] |= kCloseCutBit; }
    // False for the last live slot while no 0x03 byte follows it.
    bool AfterKnown() const { return (afterPoly[1] & kKnownBit) != 0; }
    // The stretch's polynomial is set (its size always is).
    bool AfterHashed() const { return (afterPoly[1] & kHashedBit) != 0; }
    void SetAfterKnown(bool known) {
      afterPoly[1] = known ? afterPoly[1] | kKnownBit : afterPoly[1] & ~kKnownBit;
    }
    void SetAfterUnhashed() { afterPoly[1] &= ~kHashedBit; }
    void SetAfter(const TextHash& hash) {
      afterPoly[0] = static_cast<std::uint32_t>(hash.poly);
      afterPoly[1] = static_cast<std::uint32_t>(hash.poly >> 32) | kHashedBit |
                     (afterPoly[1] & (kKnownBit | kCloseCutBit));
      afterSize = ClampSize(hash.size);
    }
    // The stretch's hash, when AfterHashed().
    TextHash After() const {
      TextHash hash;
      hash.poly = (std::uint64_t{afterPoly[1] & kPolyHigh} << 32) | afterPoly[0];
      hash.size = afterSize;
      hash.power = PowerOfBase(afterSize);
      return hash;
    }
    std::uint64_t AfterKey() const { return After().Key(); }

    static constexpr std::uint32_t kCloseCutBit = 1u << 31;
    static constexpr std::uint32_t kKnownBit = 1u << 30;
    static constexpr std::uint32_t kHashedBit = 1u << 29;
    static constexpr std::uint32_t kPolyHigh = kHashedBit - 1;
  };
  static_assert(sizeof(Slot) == 36);
  // Sizes past what the tables hold stay at the largest, which no name has.
  static std::uint32_t ClampSize(std::size_t size) {
    return size >= 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size);
  }
  // The invariant of the split text, on which filling in place rests: every 0x03 byte of the text
  // is a live slot's or the last unpaired one (pendingOpen_), a value's too; so an occurrence of
  // 0x03 name 0x03 is two live 0x03 bytes in a row with the name between: a whole slot of the
  // name, or a stretch between live bytes that spells it. Whether one may is this lookup; the
  // stretches it lists are compared byte for byte (FindSpelling), so an equal hash costs only
  // the comparison.
  bool StretchSpells(std::uint64_t hash) const { return stretches_.Has(hash); }
  // Only stretches of the sizes of names looked for so far are in the lookup (a name of a new
  // size brings its stretches in), and only they are hashed, so that text no name is as long as
  // is never read again.
  bool Watched(std::size_t size) const {
    return size < kWatchedSizes ? watched_[size]
                                : !longWatched_.empty() && longWatched_.count(size) != 0;
  }
  void Watch(std::size_t size);
  // Lists live slot id, whose stretch now has this size that no name asked for so far has, so
  // that a name of that size brings in only the stretches of its size.
  void Unwatched(std::size_t id, std::size_t size);

  template <typename Out>
  void EmitRange(std::size_t from, std::size_t to, Out& out) const;
  template <typename Out>
  void Render(Out& out) const;
  // The text as FlushReport would write it: unfilled markers and a last unpaired 0x03 left out.
  // Exact only while no view and no value holds a 0x02 byte, and no value a 0x03 byte.
  template <typename Out>
  void RenderStripped(Out& out) const;
  // The name between the two bytes of slot id.
  std::string_view NameText(std::size_t id) const;
  // A name found is mostly filled next: its live neighbours start loading while its bytes are
  // compared.
  NameTable::Name* LookupName(std::string_view name, std::uint64_t hash) {
    return names_.Lookup(name, hash, [this](std::size_t id) {
      const Slot& slot = slots_[id];
      if (slot.prevLive != kNone) PrefetchSlot(slot.prevLive);
      if (slot.nextLive != kNone) PrefetchSlot(slot.nextLive);
      return NameText(id);
    });
  }
  void PrefetchSlot(std::size_t id) const {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(&slots_[id]);
#else
    (void)id;
#endif
  }
  // Finds the markers of the views appended since the last call.
  void Tokenize();
  // Counts text of the current stretch (after the last live 0x03 byte).
  void ExtendTail(std::string_view text);
  // Hashes the stretch after live slot id, which ends at the open byte of slot stop (kNone: at
  // pendingOpen_), unless it is hashed.
  void HashAfter(std::size_t id, std::size_t stop);
  // The text of the stretch after live slot id up to slot stop, as HashAfter reads it.
  template <typename Out>
  void EmitAfter(std::size_t id, std::size_t stop, Out& out) const;
  // Fills one live slot, joining the stretches on both sides with the value between.
  void FillSlot(std::size_t id, std::size_t fill);
  // Fills live slot id with a value holding 0x03 bytes, kept at offset base: the text is cut
  // there and the value's markers become slots of their own, between the slot's neighbours.
  void FillSlotWithMarkers(std::size_t id, std::string_view value, std::size_t base);
  // The stretch after slot id is known and sized: hashed and looked up when a name of its size
  // was asked for, else listed for when one is.
  void SettleAfter(std::size_t id);
  // Enters the names of the whole slots from first on, count of them, made from a value.
  void EnterValueNames(std::size_t first, std::size_t count);
  // Fills the stretch after live slot id, which ends at the first live byte of the next one;
  // the value is kept at offset base.
  void FillStretch(std::size_t id, std::string_view value, std::size_t base);
  // Cuts the text from byte x of slot id to byte y of slot next, both included, and puts the
  // value's piece there (made slots from first on); keepNext: slot next keeps a byte after y.
  void CutPieces(std::size_t id, std::size_t x, std::size_t next, std::size_t y, bool keepNext,
                 std::size_t base, std::size_t size, std::size_t first, std::size_t made);
  // The name's first slot made whole again, or none: slots that lost a byte leave its chain.
  void PruneHead(NameTable::Name& entry);
  // The live slots whose stretch is name, byte for byte, in spelling_.
  void FindSpelling(std::string_view name, std::uint64_t hash);
  // ReplaceAll where stretches spell the name: the occurrences in a row are filled every other
  // one, from the first, as the literal search finds them. False when the step must be literal.
  bool FillSpelled(std::string_view name, std::uint64_t hash, std::string_view value,
                   const std::shared_ptr<const void>& keep);
  // The text's stretches between live 0x03 bytes as gaps: 2 id for the name of whole slot id,
  // 2 id + 1 for the stretch after its last live byte.
  static constexpr std::size_t kNoGap = kNone;
  std::size_t NextGap(std::size_t gap) const;
  std::size_t PrevGap(std::size_t gap) const;
  // Where a value whose 0x03 bytes are markers is kept in the offsets from kValueBase on; kNone
  // when they are used up.
  std::size_t AddValueText(std::string_view value);
  // The text in pieces, from the first value whose 0x03 bytes became markers on.
  void StartPieces();
  std::size_t PieceOf(std::size_t slot) const;
  // The live 0x03 bytes of the text.
  std::size_t LiveBytes() const {
    return 2 * unfilledCount_ + liveHalves_ + (pendingOpen_ != kNone ? 1 : 0);
  }
  // For a name holding 0x03, on the split text: true when its marker cannot occur.
  bool SpannedMarkerAbsent(std::string_view name);
  // Whether the step can run on the split text; makes the text literal when it cannot.
  bool Split();
  void Flatten();
  void Clear();
  // The stored parameters from index from on that may occur in the text: those of the live
  // slots and those a stretch spells.
  void CollectStored(const ParamStore& store, std::size_t from);
  // Of those, the ones whose names hold 0x03 bytes.
  void CollectSpanned(const ParamStore& store, std::size_t from);

  const bool literalOnly_;
  bool flat_;
  bool mayUnflatten_;
  std::string flatText_;
  // The literal text of an earlier line, split again: the views point into it.
  std::string ownText_;
  std::vector<std::string_view> views_;
  std::vector<std::size_t> viewStarts_;
  std::size_t size_ = 0;
  std::vector<Slot> slots_;
  ValueArena values_;
  // The value of each fill step, shared by the slots it filled.
  ChunkedList<std::string_view> fills_;
  std::vector<std::shared_ptr<const void>> keptValues_;
  bool valueHasFieldByte_ = false;
  NameTable names_;
  // Names whose text spans two views, copied, by slot; a node keeps its text in place.
  std::unordered_map<std::uint32_t, std::string> spanningNames_;
  std::size_t unfilledCount_ = 0;
  std::size_t liveHalves_ = 0;
  std::size_t filledCount_ = 0;
  // The values whose 0x03 bytes are markers, at offsets from kValueBase on.
  static constexpr std::size_t kValueBase = std::size_t{1} << 31;
  std::vector<std::string_view> valueTexts_;
  std::vector<std::size_t> valueStarts_;
  std::size_t valueSize_ = 0;
  // Once such a value is filled, the text is a chain of pieces in text order, each a run of
  // offsets and the run of slots whose bytes lie in it; a filled slot cut out lies in none.
  // Before that the text is one piece: offsets 0 to size_ and every slot.
  struct Piece {
    Small from;
    Small to;
    Small firstSlot;
    Small endSlot;
    Small next;
  };
  bool pieced_ = false;
  std::vector<Piece> pieces_;
  std::size_t firstPiece_ = 0;
  std::size_t lastPiece_ = 0;
  // The pieces that hold slots, by their first slot.
  std::map<std::uint32_t, std::uint32_t> pieceOfSlot_;
  std::vector<std::size_t> markerOffsets_;
  std::vector<std::size_t> spelling_;
  std::vector<std::size_t> gaps_;
  std::vector<std::size_t> toFill_;
  bool markersAdded_ = false;
  std::size_t pendingOpen_ = kNone;
  std::size_t lastLive_ = kNone;
  // The size of the text since the last live slot's closing byte, while no 0x03 byte follows.
  std::size_t tailSize_ = 0;
  StretchSet stretches_;
  static constexpr std::size_t kWatchedSizes = 4096;
  std::vector<bool> watched_ = std::vector<bool>(kWatchedSizes, false);
  std::unordered_set<std::size_t> longWatched_;
  // The live slots whose stretch has a size no name has asked for, by that size; the short sizes
  // in use are listed so that a flush clears only them.
  std::vector<std::vector<std::uint32_t>> unwatchedShort_;
  std::vector<std::uint32_t> unwatchedSizes_;
  std::unordered_map<std::size_t, std::vector<std::uint32_t>> unwatchedLong_;
  std::size_t tokenizedViews_ = 0;
  std::string render_;
  // While stored parameters are applied: the store and what is still to come, to which a stretch
  // that comes to spell a later name is added.
  const ParamStore* applying_ = nullptr;
  StoredSchedule schedule_;
  std::size_t literalSteps_ = 0;
  std::size_t spelledSteps_ = 0;
};

}  // namespace brindale

#endif  // BRINDALE_ENGINE_REPORT_BUFFER_H_
