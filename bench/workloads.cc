// The workloads of bench/run.sh, generated from a fixed seed, and the floor they are measured
// against.
//
//   workloads gen W SIZE DIR   writes DIR/template.rtf (Brindale), DIR/template.ctpl (ctemplate),
//                              DIR/template.jinja (Jinja2), DIR/data.txt, DIR/expected.rtf (the
//                              report every tool must write) and DIR/chunks (one record a line)
//   workloads floor DIR OUT    writes DIR/expected.rtf to OUT from memory, one write call per
//                              record, and prints the seconds the writes took
//
// W1: SIZE records of 5 fields in an RTF table row. W2: SIZE distinct parameters in a template
// of about 100 bytes per parameter, set by SIZE parameter lines in shuffled order. W3: SIZE
// records of 50 fields. W4: one record of 5 values totalling SIZE bytes. W5: SIZE groups of a
// parameter line (a name the template lacks) and 10 records. W6: W2 with values 0 to 99 and every
// tenth name again in a summary. W7: SIZE parameter lines filling dates in three parts. W8: CSV
// rows of digits-only names with values 0 to 999. W9: an RTF grid of 6-byte names between
// "\cell " stretches of 6 bytes. W10: SIZE groups, a parameter line between every two records.
// W11: SIZE records whose first value spells the next marker's name (the literal rules' case).
// W10 and W11 have no peer templates.
//
// Stress inputs, Brindale only: S1: a record value of SIZE distinct unpaired 0x02 groups (the
// byte 0x02 and three other bytes); S2: a plain template holding SIZE such groups; L: one data
// line of SIZE bytes; T: a template of SIZE bytes with a few parameters and one section; G: SIZE
// records of a section ending in an unpaired 0x03; P: one parameter line of SIZE bytes.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "make_inputs.h"
#include "shapes.h"

namespace {

constexpr std::uint64_t kSeed = 20261223;

using Random = brindale::bench::InputRandom;
using brindale::bench::WriteBrindaleOnly;

// Template text and parameters; a section is written around the row pieces. In RTF a field
// directive drops text up to the next brace unless a directive comes first, so the row and the
// tail each begin with a parameter and nothing is dropped.
struct Piece {
  bool param;
  std::string text;  // literal text, or the parameter's name
};
using Pieces = std::vector<Piece>;
using Values = std::map<std::string, std::string>;

struct Shape {
  Pieces head;
  Pieces row;  // empty: no section
  Pieces tail;
};

std::string RtfHead() {
  return "{\\rtf1\\ansi\\ansicpg1251\\deff0\\nouicompat\\deflang1049{\\fonttbl"
         "{\\f0\\fswiss\\fprq2\\fcharset204 Arial;}{\\f1\\froman\\fprq2\\fcharset204 Times New "
         "Roman;}}\r\n"
         "{\\colortbl ;\\red31\\green56\\blue100;\\red128\\green128\\blue128;}\r\n"
         "\\viewkind4\\uc1 \\paperw11906\\paperh16838\\margl1134\\margr1134\\margt1134\\margb1134"
         "\r\n";
}

enum class Syntax { kBrindale, kCtemplate, kJinja };

std::string Param(Syntax syntax, const std::string& name, bool inRow) {
  const char* open = syntax == Syntax::kBrindale    ? "#"
                     : syntax == Syntax::kCtemplate ? "{{"
                     : inRow                        ? "{{ r."
                                                    : "{{ ";
  const char* close = syntax == Syntax::kBrindale    ? "#"
                      : syntax == Syntax::kCtemplate ? "}}"
                                                     : " }}";
  // Jinja2 takes a name beginning with a digit for a number: such names are looked up by text.
  if (syntax == Syntax::kJinja && !name.empty() && name[0] >= '0' && name[0] <= '9') {
    return std::string(inRow ? "{{ r[\"" : "{{ p[\"") + name + "\"] }}";
  }
  std::string text(open);
  text.append(name).append(close);
  return text;
}

void Render(std::string& out, const Pieces& pieces, Syntax syntax, bool inRow) {
  for (const Piece& piece : pieces) {
    out += piece.param ? Param(syntax, piece.text, inRow) : piece.text;
  }
}

std::string RenderTemplate(const Shape& shape, Syntax syntax) {
  std::string out;
  Render(out, shape.head, syntax, false);
  if (!shape.row.empty()) {
    out += syntax == Syntax::kBrindale    ? "#D1#"
           : syntax == Syntax::kCtemplate ? "{{#ROW}}"
                                          : "{% for r in rows %}";
    Render(out, shape.row, syntax, true);
    out += syntax == Syntax::kBrindale    ? "#D1#"
           : syntax == Syntax::kCtemplate ? "{{/ROW}}"
                                          : "{% endfor %}";
  }
  Render(out, shape.tail, syntax, false);
  return out;
}

void Fill(std::string& out, const Pieces& pieces, const Values& values) {
  for (const Piece& piece : pieces) {
    if (!piece.param) {
      out += piece.text;
    } else if (const auto found = values.find(piece.text); found != values.end()) {
      out += found->second;
    }
  }
}

// Streams the data file, the expected report and its record boundaries.
class Output {
 public:
  // peerCopy: the peers' report differs (see RecordEscaped) and goes to expected-peer.rtf.
  Output(const std::string& dir, const Shape& shape, bool peerCopy = false)
      : dir_(dir), shape_(shape) {
    data_.open(dir + "/data.txt", std::ios::binary);
    expected_.open(dir + "/expected.rtf", std::ios::binary);
    chunks_.open(dir + "/chunks", std::ios::binary);
    if (peerCopy) peer_.open(dir + "/expected-peer.rtf", std::ios::binary);
  }

  void ParamLine(const std::string& name, const std::string& value) {
    data_ << "|0:" << name << ':' << value << '\n';
    params_[name] = value;
  }

  // Head with the parameters set so far; call before the first record.
  void Head() {
    Chunk([&](std::string& out) { Fill(out, shape_.head, params_); });
  }

  void Record(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string line;
    Values values;
    for (const auto& [name, value] : fields) {
      line.append("|1:").append(name).append(":").append(value);
      values[name] = value;
    }
    data_ << line << '\n';
    Chunk([&](std::string& out) { Fill(out, shape_.row, values); });
  }

  void Tail() {
    Chunk([&](std::string& out) { Fill(out, shape_.tail, params_); });
  }

  // A record whose report text differs from its values (marker bytes are stripped).
  void RecordAs(const std::vector<std::pair<std::string, std::string>>& fields,
                const Values& shown) {
    std::string line;
    for (const auto& [name, value] : fields)
      line.append("|1:").append(name).append(":").append(value);
    data_ << line << '\n';
    Chunk([&](std::string& out) { Fill(out, shape_.row, shown); });
  }

  // A record of an RTF template whose values hold RTF's special bytes: Brindale escapes them,
  // the peers (which have no RTF escaping) write them as they are.
  void RecordEscaped(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string line;
    Values raw;
    Values escaped;
    for (const auto& [name, value] : fields) {
      line.append("|1:").append(name).append(":").append(value);
      raw[name] = value;
      escaped[name] = RtfEscaped(value);
    }
    data_ << line << '\n';
    std::string peerText;
    Fill(peerText, shape_.row, raw);
    peer_ << peerText;
    Chunk([&](std::string& out) { Fill(out, shape_.row, escaped); }, false);
  }

  // The tail with its last literal piece shown as text.
  void TailAs(const std::string& lastText) {
    Pieces tail = shape_.tail;
    tail.back().text = lastText;
    Chunk([&](std::string& out) { Fill(out, tail, params_); });
  }

  bool Close() {
    WriteFile("template.rtf", RenderTemplate(shape_, Syntax::kBrindale));
    WriteFile("template.ctpl", RenderTemplate(shape_, Syntax::kCtemplate));
    WriteFile("template.jinja", RenderTemplate(shape_, Syntax::kJinja));
    data_.close();
    expected_.close();
    chunks_.close();
    if (peer_.is_open()) peer_.close();
    return ok_ && data_ && expected_ && chunks_ && peer_;
  }

 private:
  template <typename Make>
  void Chunk(Make make, bool peerToo = true) {
    std::string out;
    make(out);
    if (out.empty()) return;
    expected_ << out;
    if (peerToo && peer_.is_open()) peer_ << out;
    chunks_ << out.size() << '\n';
  }

  static std::string RtfEscaped(const std::string& value) {
    std::string out;
    for (const char c : value) {
      if (c == '\\') {
        out += "\\'5C";
      } else if (c == '{') {
        out += "\\'7B";
      } else if (c == '}') {
        out += "\\'7D";
      } else {
        out += c;
      }
    }
    return out;
  }

  void WriteFile(const std::string& name, const std::string& text) {
    std::ofstream file(dir_ + "/" + name, std::ios::binary);
    file << text;
    ok_ = ok_ && static_cast<bool>(file);
  }

  std::string dir_;
  const Shape& shape_;
  std::ofstream data_;
  std::ofstream expected_;
  std::ofstream chunks_;
  std::ofstream peer_;
  Values params_;
  bool ok_ = true;
};

const char kRowFormat[] =
    "\\trowd\\trgaph108\\trleft0\\clbrdrb\\brdrdot\\brdrw5 \\cellx567\\clbrdrb\\brdrdot\\brdrw5 "
    "\\cellx5670\\clbrdrb\\brdrdot\\brdrw5 \\cellx6804\\clbrdrb\\brdrdot\\brdrw5 "
    "\\cellx8221\\clbrdrb\\brdrdot\\brdrw5 \\cellx9638\r\n\\pard\\intbl ";

// Head with TITLE, a five-cell table row, tail with TOTAL.
Shape InvoiceShape() {
  Shape shape;
  shape.head = {{false, RtfHead() + "\\pard\\sa120\\cf1\\b\\fs36 "},
                {true, "TITLE"},
                {false, "\\cf0\\b0\\fs20\\par\r\n" + std::string(kRowFormat)}};
  shape.row = {{true, "NO"},    {false, "\\cell "},
               {true, "NAME"},  {false, "\\cell\\qr "},
               {true, "QTY"},   {false, "\\cell\\qr "},
               {true, "PRICE"}, {false, "\\cell\\qr "},
               {true, "SUM"},   {false, "\\cell\\row\r\n" + std::string(kRowFormat)}};
  shape.tail = {{true, "TOTAL"}, {false, "\\cell\\row\r\n\\pard\\par\r\n}\r\n"}};
  return shape;
}

std::string Amount(Random& random) {
  return std::to_string(1 + random.Below(99999)) + "." + std::to_string(10 + random.Below(90));
}

bool W1(std::size_t records, const std::string& dir) {
  Random random(kSeed);
  const Shape shape = InvoiceShape();
  Output out(dir, shape);
  out.ParamLine("TITLE", "Invoice " + random.Words(20));
  out.Head();
  for (std::size_t i = 1; i <= records; ++i) {
    out.Record({{"NO", std::to_string(i)},
                {"NAME", random.Words(10 + random.Below(30))},
                {"QTY", std::to_string(1 + random.Below(100))},
                {"PRICE", Amount(random)},
                {"SUM", Amount(random)}});
  }
  out.ParamLine("TOTAL", Amount(random));
  out.Tail();
  return out.Close();
}

// Lower-case Windows-1251 Cyrillic words (0xE0 to 0xFF), one in four capitalised, about length
// bytes.
std::string CyrillicWords(Random& random, std::size_t length) {
  std::string text;
  while (text.size() < length) {
    if (!text.empty()) text += ' ';
    std::string word(2 + random.Below(10), 'a');
    for (char& c : word) c = static_cast<char>(0xE0 + random.Below(32));
    if (random.Below(4) == 0) word[0] = static_cast<char>(word[0] - 0x20);
    text += word;
  }
  return text;
}

// W12: W1 with Windows-1251 text, 15 % of the names holding a backslash or braces.
bool W12(std::size_t records, const std::string& dir) {
  Random random(kSeed);
  const Shape shape = InvoiceShape();
  Output out(dir, shape, true);
  out.ParamLine("TITLE", CyrillicWords(random, 20));
  out.Head();
  for (std::size_t i = 1; i <= records; ++i) {
    std::string name = CyrillicWords(random, 10 + random.Below(30));
    if (random.Below(100) < 15) {
      switch (random.Below(3)) {
        case 0:
          name += " {" + random.Word() + "}";
          break;
        case 1:
          name = "C:\\" + random.Word() + "\\" + name;
          break;
        default:
          name.insert(name.size() / 2, "{\\b}");
          break;
      }
    }
    out.RecordEscaped({{"NO", std::to_string(i)},
                       {"NAME", name},
                       {"QTY", std::to_string(1 + random.Below(100))},
                       {"PRICE", Amount(random)},
                       {"SUM", Amount(random)}});
  }
  out.ParamLine("TOTAL", Amount(random));
  out.Tail();
  return out.Close();
}

// W2's paragraphs: fifty words of text, then the name Fi, one paragraph for each of params names.
void AddNameParagraphs(Shape& shape, std::size_t params, Random& random) {
  for (std::size_t i = 0; i < params; ++i) {
    shape.head.push_back({false, "\\pard\\sa60\\f0\\fs20 " + random.Words(50) + " "});
    shape.head.push_back({true, "F" + std::to_string(i)});
    shape.head.push_back({false, "\\par\r\n"});
  }
}

// 0 to n-1 in the order the parameter lines set them.
std::vector<std::size_t> ShuffledOrder(std::size_t n, Random& random) {
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), random.Engine());
  return order;
}

bool W2(std::size_t params, const std::string& dir) {
  Random random(kSeed);
  Shape shape;
  shape.head.push_back({false, RtfHead()});
  AddNameParagraphs(shape, params, random);
  shape.head.push_back({false, "}\r\n"});
  const std::vector<std::size_t> order = ShuffledOrder(params, random);
  Output out(dir, shape);
  for (const std::size_t i : order) out.ParamLine("F" + std::to_string(i), random.Words(20));
  out.Head();
  return out.Close();
}

bool W3(std::size_t records, const std::string& dir) {
  Random random(kSeed);
  Shape shape = InvoiceShape();
  shape.row.clear();
  for (int f = 0; f < 50; ++f) {
    shape.row.push_back({true, "C" + std::to_string(f)});
    shape.row.push_back({false, f + 1 < 50 ? "\\cell " : "\\cell\\row\r\n"});
  }
  shape.row.push_back({false, kRowFormat});
  Output out(dir, shape);
  out.ParamLine("TITLE", "Table " + random.Words(20));
  out.Head();
  std::vector<std::pair<std::string, std::string>> fields(50);
  for (std::size_t i = 0; i < records; ++i) {
    for (int f = 0; f < 50; ++f) fields[f] = {"C" + std::to_string(f), random.Word()};
    out.Record(fields);
  }
  out.ParamLine("TOTAL", Amount(random));
  out.Tail();
  return out.Close();
}

bool W4(std::size_t bytes, const std::string& dir) {
  Random random(kSeed);
  const Shape shape = InvoiceShape();
  Output out(dir, shape);
  out.ParamLine("TITLE", "One large record");
  out.Head();
  out.Record({{"NO", "1"},
              {"NAME", random.Words(bytes / 5)},
              {"QTY", random.Words(bytes / 5)},
              {"PRICE", random.Words(bytes / 5)},
              {"SUM", random.Words(bytes - 3 * (bytes / 5))}});
  out.ParamLine("TOTAL", Amount(random));
  out.Tail();
  return out.Close();
}

bool W5(std::size_t groups, const std::string& dir) {
  Random random(kSeed);
  Shape shape = InvoiceShape();
  Output out(dir, shape);
  out.ParamLine("TITLE", "Groups");
  out.Head();
  std::size_t no = 0;
  for (std::size_t g = 0; g < groups; ++g) {
    out.ParamLine("GROUP" + std::to_string(g), random.Words(10));
    for (int r = 0; r < 10; ++r) {
      out.Record({{"NO", std::to_string(++no)},
                  {"NAME", random.Words(10 + random.Below(30))},
                  {"QTY", std::to_string(1 + random.Below(100))},
                  {"PRICE", Amount(random)},
                  {"SUM", Amount(random)}});
    }
  }
  out.ParamLine("TOTAL", Amount(random));
  out.Tail();
  return out.Close();
}

// W6: W2's shape with short values (0 to 99) and every tenth name again in a summary at the end.
bool W6(std::size_t params, const std::string& dir) {
  Random random(kSeed);
  Shape shape;
  shape.head.push_back({false, RtfHead()});
  AddNameParagraphs(shape, params, random);
  shape.head.push_back({false, "\\pard Summary: "});
  for (std::size_t i = 9; i < params; i += 10) {
    shape.head.push_back({true, "F" + std::to_string(i)});
    shape.head.push_back({false, "; "});
  }
  shape.head.push_back({false, "\\par\r\n}\r\n"});
  const std::vector<std::size_t> order = ShuffledOrder(params, random);
  Output out(dir, shape);
  for (const std::size_t i : order) {
    out.ParamLine("F" + std::to_string(i), std::to_string(random.Below(100)));
  }
  out.Head();
  return out.Close();
}

// W7: dates in three parts, DAYi.MONTHi.YEARi, a parameter line for each part.
bool W7(std::size_t lines, const std::string& dir) {
  Random random(kSeed);
  Shape shape;
  shape.head.push_back({false, RtfHead()});
  const std::size_t dates = lines / 3;
  for (std::size_t i = 0; i < dates; ++i) {
    const std::string n = std::to_string(i);
    shape.head.push_back({false, "\\pard Item " + n + " due "});
    shape.head.push_back({true, "DAY" + n});
    shape.head.push_back({false, "."});
    shape.head.push_back({true, "MONTH" + n});
    shape.head.push_back({false, "."});
    shape.head.push_back({true, "YEAR" + n});
    shape.head.push_back({false, "\\par\r\n"});
  }
  shape.head.push_back({false, "}\r\n"});
  Output out(dir, shape);
  const auto two = [](std::size_t v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  for (std::size_t i = 0; i < dates; ++i) {
    const std::string n = std::to_string(i);
    out.ParamLine("DAY" + n, two(1 + random.Below(28)));
    out.ParamLine("MONTH" + n, two(1 + random.Below(12)));
    out.ParamLine("YEAR" + n, std::to_string(2000 + random.Below(30)));
  }
  out.Head();
  return out.Close();
}

// W8: CSV rows of ten digits-only names, each set by a parameter line to a number 0 to 999.
bool W8(std::size_t params, const std::string& dir) {
  Random random(kSeed);
  Shape shape;
  for (std::size_t i = 0; i < params; ++i) {
    shape.head.push_back({true, std::to_string(10000 + i)});
    shape.head.push_back({false, i % 10 == 9 ? "\r\n" : ","});
  }
  const std::vector<std::size_t> order = ShuffledOrder(params, random);
  Output out(dir, shape);
  for (const std::size_t i : order) {
    out.ParamLine(std::to_string(10000 + i), std::to_string(random.Below(1000)));
  }
  out.Head();
  return out.Close();
}

// W9: an RTF grid of 6-byte names, each between "\cell " stretches of the same 6 bytes.
bool W9(std::size_t params, const std::string& dir) {
  Random random(kSeed);
  Shape shape;
  shape.head.push_back({false, RtfHead()});
  for (std::size_t i = 0; i < params; ++i) {
    if (i % 8 == 0) shape.head.push_back({false, kRowFormat});
    char name[8];
    std::snprintf(name, sizeof name, "G%05zu", i % 100000);
    shape.head.push_back({true, name});
    shape.head.push_back({false, i % 8 == 7 ? "\\cell\\row\r\n" : "\\cell "});
  }
  shape.head.push_back({false, "\\pard\\par\r\n}\r\n"});
  Output out(dir, shape);
  for (std::size_t i = 0; i < params && i < 100000; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "G%05zu", i);
    out.ParamLine(name, std::to_string(random.Below(1000)));
  }
  out.Head();
  return out.Close();
}

// W10: SIZE groups, each a heading with two parameters and a section of two records; a
// parameter line between every two records sets the next heading's first parameter, and the
// second stays unfilled in the text it pulls.
bool W10(std::size_t groups, const std::string& dir) {
  Random random(kSeed);
  std::string templateText = "Groups\r\n";
  std::string data;
  std::vector<std::string> chunks;
  std::string pending = "Groups\r\n";
  for (std::size_t g = 0; g < groups; ++g) {
    const std::string n = std::to_string(g);
    templateText += "Group " + n + ": #P" + n + "# (#Q" + n + "#)\r\n#D1#  #NAME# #QTY#\r\n#D1#";
    const std::string value = random.Word();
    data += "|0:P" + n + ":" + value + "\n";
    pending += "Group " + n + ": " + value + " ()\r\n";
    for (int r = 0; r < 2; ++r) {
      const std::string name = random.Word();
      const std::string qty = std::to_string(1 + random.Below(100));
      data += "|1:NAME:" + name + "|1:QTY:" + qty + "\n";
      pending += "  " + name + " " + qty + "\r\n";
      chunks.push_back(pending);
      pending.clear();
    }
  }
  templateText += "End\r\n";
  chunks.push_back("End\r\n");
  return WriteBrindaleOnly(dir, templateText, data, chunks);
}

// W11: records whose first value spells the name of the marker after it: between the two
// markers around it, the value and their bytes spell that name, which the next parameter fills.
bool W11(std::size_t records, const std::string& dir) {
  Random random(kSeed);
  const std::string templateText = "Spelled\r\n#D1#<#X##K##Y#> #V#\r\n#D1#End\r\n";
  std::string data;
  std::vector<std::string> chunks;
  std::string pending = "Spelled\r\n";
  for (std::size_t i = 0; i < records; ++i) {
    const std::string words = random.Words(20);
    data += "|1:K:Y|1:Y:w|1:V:" + words + "\n";
    pending += "<> " + words + "\r\n";
    chunks.push_back(pending);
    pending.clear();
  }
  chunks.push_back("End\r\n");
  return WriteBrindaleOnly(dir, templateText, data, chunks);
}

// G: SIZE records of a section whose text between two markers ends in an unpaired 0x03.
bool G(std::size_t records, const std::string& dir) {
  const std::string gap(63, 'g');
  const std::string templateText = "#D1##A#" + gap + "#B#\x03#D1#";
  std::string data;
  std::vector<std::string> chunks;
  for (std::size_t i = 0; i < records; ++i) {
    data += "|1:A:v\n";
    chunks.push_back("v" + gap);
  }
  return WriteBrindaleOnly(dir, templateText, data, chunks);
}

// P: one parameter line whose value is SIZE bytes, in a plain template.
bool P(std::size_t bytes, const std::string& dir) {
  Random random(kSeed);
  const std::string value = random.Words(bytes);
  return WriteBrindaleOnly(dir, "<p>#A#</p>\n", "|0:A:" + value + "\n", {"<p>" + value + "</p>\n"});
}

// The i-th of many distinct groups: 0x02 and three printable bytes other than '#' and '|'.
std::string Group(std::size_t i) {
  static const std::string kBytes = [] {
    std::string bytes;
    for (char c = 0x20; c < 0x7F; ++c) {
      if (c != '#' && c != '|') bytes += c;
    }
    return bytes;
  }();
  const std::size_t n = kBytes.size();
  return {'\x02', kBytes[i % n], kBytes[i / n % n], kBytes[i / n / n % n]};
}

// Plain templates: the stress inputs are about the engine, not the RTF escapes.
Shape PlainShape() {
  Shape shape;
  shape.head = {{false, "<h1>"}, {true, "TITLE"}, {false, "</h1>\n<table>\n"}};
  shape.row = {{true, "A"}, {false, " | "}, {true, "B"}, {false, "\n"}};
  shape.tail = {{true, "TOTAL"}, {false, "</table>\n"}};
  return shape;
}

bool S1(std::size_t groups, const std::string& dir) {
  const Shape shape = PlainShape();
  Output out(dir, shape);
  out.ParamLine("TITLE", "groups");
  out.Head();
  std::string value;
  for (std::size_t i = 0; i < groups; ++i) value += Group(i);
  out.RecordAs({{"A", value}, {"B", "b"}}, {{"A", ""}, {"B", "b"}});
  out.ParamLine("TOTAL", "t");
  out.Tail();
  return out.Close();
}

bool S2(std::size_t groups, const std::string& dir) {
  Shape shape = PlainShape();
  std::string text;
  for (std::size_t i = 0; i < groups; ++i) text += Group(i) + "x";
  shape.tail.push_back({false, text});
  Output out(dir, shape);
  out.ParamLine("TITLE", "groups");
  out.Head();
  out.Record({{"A", "a"}, {"B", "b"}});
  out.ParamLine("TOTAL", "t");
  out.TailAs(std::string(groups, 'x'));
  return out.Close();
}

bool L(std::size_t bytes, const std::string& dir) {
  Random random(kSeed);
  const Shape shape = PlainShape();
  Output out(dir, shape);
  out.ParamLine("TITLE", "one line");
  out.Head();
  out.Record({{"A", random.Words(bytes)}, {"B", "b"}});
  out.ParamLine("TOTAL", "t");
  out.Tail();
  return out.Close();
}

bool T(std::size_t bytes, const std::string& dir) {
  Random random(kSeed);
  Shape shape = PlainShape();
  shape.tail.push_back({false, random.Words(bytes)});
  Output out(dir, shape);
  out.ParamLine("TITLE", "large template");
  out.Head();
  for (int i = 0; i < 10; ++i) out.Record({{"A", random.Word()}, {"B", random.Word()}});
  out.ParamLine("TOTAL", "t");
  out.Tail();
  return out.Close();
}

bool ReadAll(const std::string& path, std::string& bytes) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  bytes = text.str();
  return static_cast<bool>(file);
}

int Floor(const std::string& dir, const std::string& outPath) {
  std::string report;
  std::string chunkText;
  if (!ReadAll(dir + "/expected.rtf", report) || !ReadAll(dir + "/chunks", chunkText)) return 2;
  std::vector<std::size_t> chunks;
  std::istringstream sizes(chunkText);
  for (std::size_t size = 0; sizes >> size;) chunks.push_back(size);
  const auto start = std::chrono::steady_clock::now();
  const int fd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return 2;
  std::size_t done = 0;
  for (const std::size_t size : chunks) {
    if (write(fd, report.data() + done, size) != static_cast<ssize_t>(size)) return 2;
    done += size;
  }
  if (close(fd) != 0 || done != report.size()) return 2;
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%.6f\n", took.count());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "gen") == 0) {
    const std::string workload = argv[2];
    const auto size = static_cast<std::size_t>(std::strtoull(argv[3], nullptr, 10));
    const std::string dir = argv[4];
    using Generator = bool (*)(std::size_t, const std::string&);
    static const std::pair<const char*, Generator> kGenerators[] = {
        {"W1", W1}, {"W2", W2}, {"W3", W3}, {"W4", W4},   {"W5", W5},   {"W6", W6},
        {"W7", W7}, {"W8", W8}, {"W9", W9}, {"W10", W10}, {"W11", W11}, {"W12", W12},
        {"S1", S1}, {"S2", S2}, {"L", L},   {"T", T},     {"G", G},     {"P", P}};
    const auto found = std::find_if(std::begin(kGenerators), std::end(kGenerators),
                                    [&](const auto& entry) { return workload == entry.first; });
    if (found == std::end(kGenerators)) {
      bool known = false;
      const bool ok = brindale::bench::GenerateShape(workload, size, dir, known);
      return !known ? 64 : ok ? 0 : 1;
    }
    const bool ok = found->second(size, dir);
    return ok ? 0 : 1;
  }
  if (argc == 4 && std::strcmp(argv[1], "floor") == 0) return Floor(argv[2], argv[3]);
  std::fprintf(stderr,
               "usage: workloads gen W1..W12|S1|S2|L|T|G|P|H1..H11|M1..M5|K1..K7 SIZE DIR | "
               "workloads floor DIR OUT\n");
  return 64;
}
