// The shapes of bench/run.sh that a data file or a template can be written to hit, each with the
// report it must give.
//
// H1: names that end in "baaaaadcaigbaaab", each beside a stretch between two unfilled markers
// that ends in "adeidbaaaaaaeiha" instead (the two collide for a polynomial at the base the
// stretch hash once had). H2: the same stretches made by a parameter's value. H3: as H1 with
// Thue-Morse words of 2048 letters and their complements, which collide modulo 2^64 for every
// odd base. H4: SIZE names of 272 bytes made of 17 such blocks, which all share one hash. H5:
// H4's names after ten records, half of them set and half left unfilled beside stored names of
// the same hash. H6: parameter lines, every tenth value holding a 0x03 byte. H7: each
// parameter line after one whose name holds a 0x03 byte. H8: SIZE names of which 3 sqrt(SIZE)
// have lengths of their own, spread over the run. H9: one data line of SIZE bytes whose field
// prefix and value are vertical bars. H10: SIZE names the template lacks, stored, then SIZE
// names it has. H11: SIZE lines whose text between two markers is the name of a parameter the
// data sets, in shuffled order.
//
// Memory rows: M1: a template of SIZE markers, one every 10 bytes, every one set. M2: the same
// with one set. M3: a parameter value of SIZE bytes with a brace every 10 bytes, in RTF. M4: a
// name of SIZE bytes. M5: H10.
//
// brindale-check rows: K1: SIZE sections one after the other. K2: SIZE sections nested. K3:
// SIZE sections overlapping. K4: SIZE nested RTF groups, each with a property of its own. K5: an
// RTF template of SIZE bytes, a directive every 28 bytes. K6: one data line of SIZE bytes. K7: an
// RTF template of SIZE bytes whose names hold formatting, for --fix. K8: SIZE records over 999
// sections with text between them, given in an order that writes them ahead of that text. K9:
// SIZE parameters of as many names, a few bytes each. K10: K9 for --fix. K11: SIZE field
// directives of field 1, each in a paragraph of its own. K12: three bands in the group of a table,
// as AbiWord writes it, with SIZE empty groups before the paragraph and the row they begin at,
// for --fix.
#include "shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "make_inputs.h"

namespace brindale::bench {
namespace {

constexpr std::uint64_t kShapeSeed = 20270103;

constexpr char kPairA[] = "baaaaadcaigbaaab";
constexpr char kPairB[] = "adeidbaaaaaaeiha";

std::string Numbered(char letter, std::size_t i) {
  char text[32];
  std::snprintf(text, sizeof text, "%c%06zu", letter, i);
  return text;
}

std::vector<std::size_t> Shuffled(std::size_t n, InputRandom& random) {
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), random.Engine());
  return order;
}

// What the report shows of text whose only marker bytes are 0x03: each one pairs with the next
// and goes with what lies between; a last unpaired one goes alone.
std::string Stripped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '\x03') {
      out += text[i++];
      continue;
    }
    const std::size_t next = text.find('\x03', i + 1);
    i = next == std::string::npos ? i + 1 : next + 1;
  }
  return out;
}

std::string ThueMorse(std::size_t n, bool complement) {
  std::string word(n, 'a');
  for (std::size_t i = 0; i < n; ++i) {
    if ((__builtin_popcountll(i) % 2 == 1) != complement) word[i] = 'b';
  }
  return word;
}

// Template lines holding a name and, between two unfilled markers, its twin; data setting each
// name once, in order.
bool TwinStretches(std::size_t n, const std::string& tailA, const std::string& tailB,
                   bool twinFromValue, const std::string& dir) {
  InputRandom random(kShapeSeed);
  std::string text = "Stretches\n";
  std::string data;
  std::string expected = text;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string id = Numbered('F', i);
    const std::string name = id + tailA;
    const std::string twin = id + tailB;
    const std::string value = random.Words(12);
    const std::string line = "Line " + std::to_string(i) + ": ";
    if (twinFromValue) {
      const std::string holder = Numbered('V', i);
      text += line + "#" + name + "# and #U##" + holder + "##U#.\n";
      data += "|0:" + holder + ":" + twin + "\n";
    } else {
      text += line + "#" + name + "# and #U#" + twin + "#U#.\n";
    }
    data += "|0:" + name + ":" + value + "\n";
    expected += line + value + " and " + twin + ".\n";
  }
  return WriteBrindaleOnly(dir, text, data, {expected});
}

// 17 blocks of the colliding pair, chosen by the bits of i: 2^17 names of 272 bytes, one hash.
std::string BlockName(std::size_t i) {
  std::string name;
  for (int bit = 0; bit < 17; ++bit) name += (i >> bit & 1) != 0 ? kPairB : kPairA;
  return name;
}

bool SharedHashNames(std::size_t n, const std::string& dir) {
  InputRandom random(kShapeSeed);
  n = std::min<std::size_t>(n, std::size_t{1} << 17);
  std::string text = "Items\n";
  std::string expected = text;
  std::vector<std::string> values(n);
  for (std::size_t i = 0; i < n; ++i) {
    values[i] = random.Words(8);
    text += "Item " + std::to_string(i) + ": #" + BlockName(i) + "#\n";
    expected += "Item " + std::to_string(i) + ": " + values[i] + "\n";
  }
  std::string data;
  for (const std::size_t i : Shuffled(n, random)) {
    data += "|0:" + BlockName(i) + ":" + values[i] + "\n";
  }
  return WriteBrindaleOnly(dir, text, data, {expected});
}

// Ten records, then the even names of the template's tail and, for each odd one, a name of the
// same hash that the template lacks: the odd markers stay unfilled until the end, beside as many
// stored names of their hash.
bool SharedHashNamesAfterRecords(std::size_t n, const std::string& dir) {
  InputRandom random(kShapeSeed);
  n = std::min<std::size_t>(n, std::size_t{1} << 16);
  const std::size_t twin = std::size_t{1} << 16;
  std::string text = "Items\n#D1#row #A#\n#D1#";
  std::string data;
  std::vector<std::string> chunks;
  std::string pending = "Items\n";
  for (int r = 0; r < 10; ++r) {
    const std::string value = random.Word();
    data += "|1:A:" + value + "\n";
    chunks.push_back(pending + "row " + value + "\n");
    pending.clear();
  }
  std::string tail;
  std::vector<std::string> values(n);
  for (std::size_t i = 0; i < n; ++i) {
    values[i] = random.Words(8);
    text += "Item " + std::to_string(i) + ": #" + BlockName(i) + "#\n";
    tail += "Item " + std::to_string(i) + ": " + (i % 2 == 0 ? values[i] : std::string()) + "\n";
  }
  for (const std::size_t i : Shuffled(n, random)) {
    data += "|0:" + BlockName(i % 2 == 0 ? i : i | twin) + ":" + values[i] + "\n";
  }
  chunks.push_back(tail);
  return WriteBrindaleOnly(dir, text, data, chunks);
}

// A paragraph of words and one marker for each of n names Fi; values[i] fills Fi.
std::string ParagraphTemplate(std::size_t n, std::size_t words, InputRandom& random,
                              const std::vector<std::string>& values, std::string& filled) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string head = "P" + std::to_string(i) + " " + random.Words(words) + " ";
    text += head + "#F" + std::to_string(i) + "# end\n";
    filled += head + values[i] + " end\n";
  }
  return text;
}

bool MarkerByteValues(std::size_t n, const std::string& dir) {
  InputRandom random(kShapeSeed);
  std::vector<std::string> values(n);
  for (std::size_t i = 0; i < n; ++i) {
    values[i] = i % 10 == 9 ? random.Words(10) + "\x03" + random.Words(10) : random.Words(20);
  }
  std::string filled;
  const std::string text = ParagraphTemplate(n, 12, random, values, filled);
  std::string data;
  for (const std::size_t i : Shuffled(n, random)) {
    data += "|0:F" + std::to_string(i) + ":" + values[i] + "\n";
  }
  return WriteBrindaleOnly(dir, text, data, {Stripped(filled)});
}

bool MarkerByteNames(std::size_t n, const std::string& dir) {
  InputRandom random(kShapeSeed);
  std::vector<std::string> values(n);
  for (std::string& value : values) value = random.Words(20);
  std::string filled;
  const std::string text = ParagraphTemplate(n, 12, random, values, filled);
  std::string data;
  for (const std::size_t i : Shuffled(n, random)) {
    data += "|0:" + Numbered('N', i) + "\x03:x\n";
    data += "|0:F" + std::to_string(i) + ":" + values[i] + "\n";
  }
  return WriteBrindaleOnly(dir, text, data, {filled});
}

bool ManyNameLengths(std::size_t n, const std::string& dir) {
  const auto lengths = static_cast<std::size_t>(3 * std::sqrt(static_cast<double>(n)));
  const std::size_t every = std::max<std::size_t>(1, n / std::max<std::size_t>(1, lengths));
  std::string text;
  std::string data;
  std::string expected;
  for (std::size_t i = 0; i < n; ++i) {
    std::string name = Numbered('F', i);
    if (i % every == 0 && i / every < lengths)
      name = Numbered('G', i) + std::string(1 + i / every, 'x');
    const std::string value = std::to_string(i % 1000);
    const char* after = i % 10 == 9 ? "\n" : " ";
    text += "#" + name + "#" + after;
    expected += value + after;
    data += "|0:" + name + ":" + value + "\n";
  }
  return WriteBrindaleOnly(dir, text, data, {expected});
}

bool BarPrefix(std::size_t bytes, const std::string& dir) {
  const std::size_t prefix = bytes / 3;
  const std::size_t value = bytes - prefix - 4;
  const std::string bars(value, '|');
  return WriteBrindaleOnly(dir, "<#A#>\n", "|" + std::string(prefix, '|') + ":A:" + bars + "\n",
                           {"<" + bars + ">\n"});
}

bool StoredNames(std::size_t n, const std::string& dir) {
  InputRandom random(kShapeSeed);
  std::vector<std::string> values(n);
  for (std::string& value : values) value = random.Words(10);
  std::string filled;
  const std::string text = ParagraphTemplate(n, 8, random, values, filled);
  std::string data;
  for (const std::size_t i : Shuffled(n, random)) data += "|0:" + Numbered('X', i) + ":x\n";
  for (const std::size_t i : Shuffled(n, random)) {
    data += "|0:F" + std::to_string(i) + ":" + values[i] + "\n";
  }
  return WriteBrindaleOnly(dir, text, data, {filled});
}

// Each line's text between the markers of Ai and Bi is the name Ni, which the data sets: the
// stretch goes with its markers' names, and they pair up, so the line keeps only Vi's value.
bool SpelledNames(std::size_t n, const std::string& dir) {
  InputRandom random(kShapeSeed);
  std::vector<std::string> values(n);
  for (std::string& value : values) value = random.Words(4);
  std::string text;
  std::string expected;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string line = "Line " + std::to_string(i) + ": ";
    text += line + "#" + Numbered('V', i) + "# #" + Numbered('A', i) + "#" + Numbered('N', i) +
            "#" + Numbered('B', i) + "# end\n";
    expected += line + values[i] + "  end\n";
  }
  std::string data;
  for (const std::size_t i : Shuffled(n, random)) {
    data += "|0:" + Numbered('N', i) + ":x\n";
    data += "|0:" + Numbered('V', i) + ":" + values[i] + "\n";
  }
  return WriteBrindaleOnly(dir, text, data, {expected});
}

// One marker every 10 bytes: "#F000123#" and one byte of text.
bool DenseMarkers(std::size_t n, bool everySet, const std::string& dir) {
  InputRandom random(kShapeSeed);
  std::string text;
  std::string expected;
  text.reserve(n * 10);
  for (std::size_t i = 0; i < n; ++i) {
    text += "#" + Numbered('F', i) + "#.";
    expected += (everySet || i == 0 ? std::to_string(i % 100) : std::string()) + ".";
  }
  std::string data;
  if (everySet) {
    for (const std::size_t i : Shuffled(n, random)) {
      data += "|0:" + Numbered('F', i) + ":" + std::to_string(i % 100) + "\n";
    }
  } else {
    data = "|0:" + Numbered('F', 0) + ":0\n";
  }
  return WriteBrindaleOnly(dir, text, data, {expected});
}

std::string Letters(std::size_t n, InputRandom& random) {
  std::string text(n, 'a');
  for (char& c : text) c = static_cast<char>('a' + random.Below(26));
  return text;
}

bool BraceValue(std::size_t bytes, const std::string& dir) {
  InputRandom random(kShapeSeed);
  const std::string unit = Letters(9 * 1000, random);
  std::string value;
  std::string encoded;
  value.reserve(bytes);
  encoded.reserve(bytes / 10 * 13 + 16);
  for (std::size_t i = 0; value.size() + 10 <= bytes; i = (i + 9) % unit.size()) {
    value.append(unit, i, 9).push_back('{');
    encoded.append(unit, i, 9).append("\\'7B");
  }
  return WriteBrindaleOnly(dir, "{\\rtf1 <#A#>}", "|0:A:" + value + "\n",
                           {"{\\rtf1 <" + encoded + ">}"});
}

bool LongName(std::size_t bytes, const std::string& dir) {
  InputRandom random(kShapeSeed);
  const std::string name = Letters(bytes, random);
  return WriteBrindaleOnly(dir, "<#" + name + "#>\n", "|0:" + name + ":value\n", {"<value>\n"});
}

// The checker's shapes have no report; expected.rtf stays empty.
bool CheckOnly(const std::string& dir, const std::string& text, const std::string& data) {
  return WriteBrindaleOnly(dir, text, data, {});
}

// The field directive with the letter after the number: "#D1234#" reads three digits, "#1234D#"
// all of them.
std::string FieldDirective(std::size_t i) {
  return "#" + std::to_string(i) + "D#";
}

bool SectionsInRow(std::size_t n, const std::string& dir) {
  std::string text = "Sections\n";
  for (std::size_t i = 1; i <= n; ++i) text += FieldDirective(i) + "s" + FieldDirective(i) + "\n";
  return CheckOnly(dir, text, "");
}

bool SectionsNested(std::size_t n, bool overlapping, const std::string& dir) {
  std::string text = "Sections\n";
  for (std::size_t i = 1; i <= n; ++i) text += FieldDirective(i);
  text += "x";
  for (std::size_t k = 0; k < n; ++k) text += FieldDirective(overlapping ? k + 1 : n - k);
  return CheckOnly(dir, text + "\n", "");
}

// Each group sets a character property of its own ("\\ul" and three letters: "\\ulaab"), so the
// formatting in force grows with the depth.
bool NestedGroups(std::size_t n, const std::string& dir) {
  std::string text = "{\\rtf1\\ansi ";
  for (std::size_t i = 0; i < n; ++i) {
    const std::string word = {static_cast<char>('a' + i / 676 % 26),
                              static_cast<char>('a' + i / 26 % 26),
                              static_cast<char>('a' + i % 26)};
    text += "{\\ul" + word + " ";
  }
  text += "#A#";
  text += std::string(n, '}');
  return CheckOnly(dir, text + "}", "");
}

// A unit of 28 bytes: a paragraph mark, a parameter (a date every 100th) and filler.
bool DenseDirectives(std::size_t bytes, const std::string& dir) {
  InputRandom random(kShapeSeed);
  std::string text = RtfHead();
  text.reserve(bytes + 64);
  for (std::size_t i = 0; text.size() + 28 < bytes; ++i) {
    std::string unit =
        i % 100 == 99 ? "\\par #DATE# " : "\\par #P" + std::to_string(i % 1000) + "# ";
    unit += Letters(28 - 1 - unit.size(), random) + " ";
    text += unit;
  }
  return CheckOnly(dir, text + "}\r\n", "");
}

bool CheckLongLine(std::size_t bytes, const std::string& dir) {
  InputRandom random(kShapeSeed);
  return CheckOnly(dir, "{\\rtf1\\ansi <#A#>\\par}", "|0:A:" + random.Words(bytes) + "\n");
}

// Names with formatting inside, as a word processor splits them: what --fix moves out.
bool BrokenNames(std::size_t bytes, const std::string& dir) {
  InputRandom random(kShapeSeed);
  std::string text = RtfHead();
  text.reserve(bytes + 64);
  for (std::size_t i = 0; text.size() + 64 < bytes; ++i) {
    text += "\\par Total: {\\b #TOT}{\\b0 AL" + std::to_string(i % 1000) + "#} " +
            random.Words(30) + "\r\n";
  }
  return CheckOnly(dir, text + "}\r\n", "");
}

// Every record lands ahead of the text before its section: the data check follows each one.
bool RecordsAheadOfText(std::size_t records, const std::string& dir) {
  InputRandom random(kShapeSeed);
  std::string text = RtfHead();
  for (int n = 1; n <= 999; ++n) {
    const std::string field = std::to_string(n);
    text += "{#D" + field + "#}{}\\par #A# " + random.Words(20) + "{#D" + field +
            "#}{}\\par Total #T" + field + "# " + random.Words(20) + "\r\n";
  }
  std::string data;
  for (std::size_t i = 0; i < records; ++i) {
    data += "|" + std::to_string(999 - random.Below(999)) + ":A:" + random.Words(3) + "\n";
  }
  for (int n = 1; n <= 999; ++n) data += "|0:T" + std::to_string(n) + ":1\n";
  return CheckOnly(dir, text + "}\r\n", data);
}

// What the checker keeps a directive and a name: nothing else in the template costs memory.
bool DistinctNames(std::size_t n, const std::string& dir) {
  std::string text = RtfHead();
  for (std::size_t i = 0; i < n; ++i) {
    text += "#N" + std::to_string(i) + "# ";
    if (i % 8 == 7) text += "\\par\r\n";
  }
  return CheckOnly(dir, text + "}\r\n", "");
}

// One section and every other directive of its field outside it: each is a place --fix would
// write safely.
bool RepeatedField(std::size_t n, const std::string& dir) {
  std::string text = RtfHead();
  char line[32];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(line, sizeof line, "\\par #D1# text %04zu\r\n", i % 10000);
    text += line;
  }
  return CheckOnly(dir, text + "}\r\n", "");
}

// Every empty group is a place of its own where a directive may stand.
bool BandsInAGroup(std::size_t n, const std::string& dir) {
  std::string empty;
  for (std::size_t i = 0; i < n; ++i) empty += "{}";
  const std::string text =
      "{\\rtf1 " + empty + "\\pard\\b{#D1##G#}\\par{\n\\trowd\\cellx1\n" +
      "\\pard\\plain\\intbl{H}\\cell\\row\n" + empty +
      "\\trowd\\cellx1\n\\pard\\plain\\intbl{#D1##D2##I#}\\cell\\row\n" +
      "\\trowd\\cellx1\n\\pard\\plain\\intbl{#D2##D3#Total}\\cell\\row}\\par\n" +
      "\\pard\\plain{#D3#}End\\par}\r\n";
  return CheckOnly(dir, text, "");
}

}  // namespace

bool WriteBrindaleOnly(const std::string& dir, const std::string& templateText,
                       const std::string& data, const std::vector<std::string>& chunks) {
  std::ofstream templateFile(dir + "/template.rtf", std::ios::binary);
  templateFile << templateText;
  std::ofstream dataFile(dir + "/data.txt", std::ios::binary);
  dataFile << data;
  std::ofstream expected(dir + "/expected.rtf", std::ios::binary);
  std::ofstream sizes(dir + "/chunks", std::ios::binary);
  for (const std::string& chunk : chunks) {
    expected << chunk;
    sizes << chunk.size() << '\n';
  }
  return templateFile && dataFile && expected && sizes;
}

bool GenerateShape(const std::string& shape, std::size_t size, const std::string& dir,
                   bool& found) {
  found = true;
  const std::string pairA = kPairA;
  const std::string pairB = kPairB;
  if (shape == "H1") return TwinStretches(size, pairA, pairB, false, dir);
  if (shape == "H2") return TwinStretches(size, pairA, pairB, true, dir);
  if (shape == "H3")
    return TwinStretches(size, ThueMorse(2048, false), ThueMorse(2048, true), false, dir);
  if (shape == "H4") return SharedHashNames(size, dir);
  if (shape == "H5") return SharedHashNamesAfterRecords(size, dir);
  if (shape == "H6") return MarkerByteValues(size, dir);
  if (shape == "H7") return MarkerByteNames(size, dir);
  if (shape == "H8") return ManyNameLengths(size, dir);
  if (shape == "H9") return BarPrefix(size, dir);
  if (shape == "H10" || shape == "M5") return StoredNames(size, dir);
  if (shape == "H11") return SpelledNames(size, dir);
  if (shape == "M1") return DenseMarkers(size, true, dir);
  if (shape == "M2") return DenseMarkers(size, false, dir);
  if (shape == "M3") return BraceValue(size, dir);
  if (shape == "M4") return LongName(size, dir);
  if (shape == "K1") return SectionsInRow(size, dir);
  if (shape == "K2") return SectionsNested(size, false, dir);
  if (shape == "K3") return SectionsNested(size, true, dir);
  if (shape == "K4") return NestedGroups(size, dir);
  if (shape == "K5") return DenseDirectives(size, dir);
  if (shape == "K6") return CheckLongLine(size, dir);
  if (shape == "K7") return BrokenNames(size, dir);
  if (shape == "K8") return RecordsAheadOfText(size, dir);
  if (shape == "K9" || shape == "K10") return DistinctNames(size, dir);
  if (shape == "K11") return RepeatedField(size, dir);
  if (shape == "K12") return BandsInAGroup(size, dir);
  found = false;
  return false;
}

}  // namespace brindale::bench
