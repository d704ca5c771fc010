// Benchmark inputs, generated from a fixed seed so every run measures the same bytes. Nothing
// generated here is committed.
#ifndef BRINDALE_BENCH_MAKE_INPUTS_H_
#define BRINDALE_BENCH_MAKE_INPUTS_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

namespace brindale::bench {

inline constexpr std::uint64_t kSeed = 20240305;

class InputRandom {
 public:
  explicit InputRandom(std::uint64_t seed = kSeed) : engine_(seed) {}

  std::size_t Below(std::size_t n) {
    return static_cast<std::size_t>(engine_() % static_cast<std::uint64_t>(n));
  }

  // A lower-case word of 2 to 11 letters.
  std::string Word() {
    std::string word(2 + Below(10), 'a');
    for (char& c : word) c = static_cast<char>('a' + Below(26));
    return word;
  }

  // Words separated by spaces, about length bytes.
  std::string Words(std::size_t length) {
    std::string text;
    while (text.size() < length) {
      if (!text.empty()) text += ' ';
      text += Word();
    }
    return text;
  }

  std::string Amount() {
    return std::to_string(1 + Below(99999)) + "." + std::to_string(10 + Below(90));
  }

  std::mt19937_64& Engine() { return engine_; }

 private:
  std::mt19937_64 engine_;
};

// What a word processor writes before the first paragraph.
inline std::string RtfHead() {
  return "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1033{\\fonttbl"
         "{\\f0\\fswiss\\fprq2\\fcharset0 Arial;}{\\f1\\froman\\fprq2\\fcharset0 Times New Roman;}"
         "{\\f2\\fmodern\\fprq1\\fcharset0 Courier New;}}\r\n"
         "{\\colortbl ;\\red31\\green56\\blue100;\\red128\\green128\\blue128;}\r\n"
         "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
         "\\paperw11906\\paperh16838\\margl1134\\margr1134\\margt1134\\margb1134\r\n";
}

// An RTF template of about size bytes holding the given number of directives, evenly spread
// through paragraphs of filler text: parameters (some with formatting inside the name), field
// directives in their own paragraph as a word processor saves them, escaped delimiters, dates
// and page breaks.
inline std::string MakeCompileTemplate(std::size_t size, std::size_t directives,
                                       std::uint64_t seed = kSeed) {
  InputRandom random(seed);
  std::string text = RtfHead();
  text.reserve(size + 4096);
  const std::size_t gap = directives == 0 ? size : size / directives;
  for (std::size_t i = 0; i < directives; ++i) {
    const std::size_t target = text.size() + gap;
    text += "\\pard\\sa60\\f0\\fs20 ";
    switch (random.Below(10)) {
      case 0:
      case 1:
        text += "{\\f0 #D" + std::to_string(1 + random.Below(9)) + "#}{\\f0 \\par }\r\n";
        break;
      case 2:
        text += "Total: {\\b #TOT}{\\b0 AL#} ";
        break;
      case 3:
        text += "No. ## ";
        break;
      case 4:
        text += "#DATE# ";
        break;
      case 5:
        text += "#EOP#";
        break;
      default:
        text += "#P" + std::to_string(random.Below(1000)) + "_" + random.Word() + "# ";
        break;
    }
    while (text.size() + 6 < target) {
      text += random.Words(std::min<std::size_t>(70, target - text.size() - 6)) + "\\par\r\n";
    }
  }
  while (text.size() + 6 < size) text += random.Words(70) + "\\par\r\n";
  text += "}\r\n";
  return text;
}

// Plain text in which every field directive is followed by ordinary words and the first "}"
// comes only at the very end: every drop looks for that one far brace.
inline std::string MakeFarBraceTemplate(std::size_t directives, std::uint64_t seed = kSeed) {
  InputRandom random(seed);
  std::string text = "{\\rtf1\\ansi ";
  for (std::size_t i = 0; i < directives; ++i) text += "#D1# " + random.Words(40) + " ";
  text += "}";
  return text;
}

// The invoice of examples/: a head with four parameters, a table row section of field 1 with
// five parameters, a tail with two.
inline std::string MakeInvoiceTemplate() {
  std::string text = RtfHead();
  text +=
      "\\pard\\qr\\sa40\\cf2\\f0\\fs18 #SELLER#\\par\r\n"
      "\\pard\\qr\\sa360 #SELLERADDR#\\cf0\\par\r\n"
      "\\pard\\sa120\\cf1\\b\\fs36 #TITLE#\\cf0\\b0\\fs20\\par\r\n"
      "\\pard\\sa360 Customer: {\\b #CUST}{\\b0 OMER#}\\par\r\n"
      "\\trowd\\trgaph108\\trleft0\\cellx567\\cellx5670\\cellx6804\\cellx8221\\cellx9638\r\n"
      "\\pard\\intbl\\b ##\\cell Item\\cell\\qr Qty\\cell\\qr Price\\cell\\qr "
      "Amount\\cell\\b0\\row\r\n"
      "\\pard\\f0\\fs20{\\f0 #D1#}{\\f0 \\par }\r\n"
      "\\trowd\\trgaph108\\trleft0\\clbrdrb\\brdrdot\\brdrw5 \\cellx567\\clbrdrb\\brdrdot\\brdrw5 "
      "\\cellx5670\\clbrdrb\\brdrdot\\brdrw5 \\cellx6804\\clbrdrb\\brdrdot\\brdrw5 "
      "\\cellx8221\\clbrdrb\\brdrdot\\brdrw5 \\cellx9638\r\n"
      "\\pard\\intbl #NO#\\cell #NAME#\\cell\\qr #QTY#\\cell\\qr #PRICE#\\cell\\qr "
      "#SUM#\\cell\\row\r\n"
      "\\pard\\f0\\fs20{\\f0 #D1#}{\\f0 \\par }\r\n"
      "\\pard\\sb240\\sa360\\qr\\b Total: #TOTAL#\\b0\\par\r\n"
      "\\pard\\sa60\\i #NOTE#\\i0\\par\r\n"
      "}\r\n";
  return text;
}

// Data for MakeInvoiceTemplate: the head's parameters, records lines of field 1 with five
// parameters each (a few values with braces and line breaks), the tail's parameters; CR LF.
inline std::string MakeInvoiceData(std::size_t records, std::uint64_t seed = kSeed) {
  InputRandom random(seed);
  std::string data =
      "# generated invoice data\r\n"
      "|0:SELLER:" +
      random.Words(20) +
      "\r\n"
      "|0:SELLERADDR:" +
      random.Words(50) +
      "\r\n"
      "|0:TITLE:Invoice No. 2024-117\r\n"
      "|0:CUSTOMER:" +
      random.Words(25) + "\r\n";
  data.reserve(records * 110 + 1024);
  for (std::size_t i = 1; i <= records; ++i) {
    std::string name = random.Words(10 + random.Below(30));
    if (random.Below(20) == 0) name += " {" + random.Word() + "}|EOL:" + random.Word();
    data += "|1:NO:" + std::to_string(i) + "|1:NAME:" + name +
            "|1:QTY:" + std::to_string(1 + random.Below(100)) + "|1:PRICE:" + random.Amount() +
            "|1:SUM:" + random.Amount() + "\r\n";
  }
  data += "|0:TOTAL:" + random.Amount() + "\r\n|0:NOTE:" + random.Words(60) + "\r\n";
  return data;
}

// A template of n distinct parameters and no section, and a data file that sets each once: every
// parameter line scans the whole ReportBuffer.
inline std::string MakeParamTemplate(std::size_t n) {
  std::string text = RtfHead();
  for (std::size_t i = 0; i < n; ++i) {
    text += "\\pard Field " + std::to_string(i) + ": #F" + std::to_string(i) + "#\\par\r\n";
  }
  text += "}\r\n";
  return text;
}

inline std::string MakeParamData(std::size_t n, std::uint64_t seed = kSeed) {
  InputRandom random(seed);
  std::string data;
  for (std::size_t i = 0; i < n; ++i) {
    data += "|0:F" + std::to_string(i) + ":" + random.Words(20) + "\r\n";
  }
  return data;
}

}  // namespace brindale::bench

#endif  // BRINDALE_BENCH_MAKE_INPUTS_H_
