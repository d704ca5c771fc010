// brindale-data's parts: the CSV reader, the encodings, the exact sums, and whole conversions
// read back by the engine's own parser.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/data/convert.h"
#include "app/data/csv_reader.h"
#include "app/data/decimal_sum.h"
#include "app/data/template_names.h"
#include "app/data/text_encoding.h"
#include "engine/data_line_parser.h"
#include "engine/probe.h"
#include "engine/report_engine.h"
#include "platform/fake_platform.h"
#include "platform/scratch_file.h"

namespace brindale {
namespace {

namespace fs = std::filesystem;

// A file of its own in the temporary folder, removed at the end of the test.
class TempFile {
 public:
  // Creates the file with exactly these bytes, so an empty string makes an empty file that exists.
  // The suffix gives the path the ending a test needs.
  explicit TempFile(const std::string& bytes, const std::string& suffix = ".csv") {
    // gtest's seed comes from the clock, so processes started in one millisecond share it: a
    // name of its own for every run keeps parallel tests out of each other's files.
    static const std::string run =
        std::to_string(std::random_device{}()) + "-" + std::to_string(std::random_device{}());
    // Tells apart the files of one process, as the random part tells apart the processes.
    static int counter = 0;
    path_ = (fs::temp_directory_path() /
             ("brindale-data-test-" + run + "-" + std::to_string(counter++) + suffix))
                .string();
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // bytes are on disk before a test opens the path.
    std::ofstream(path_, std::ios::binary) << bytes;
  }
  ~TempFile() {
    // The overload with an error code does not throw, so a file that is already gone cannot end
    // the test program from a destructor.
    std::error_code error;
    fs::remove(path_, error);
  }
  // The reference lives as long as this object, and so does the file.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Reads in binary, so CR LF comes back as two bytes. A file that cannot be opened gives an empty
// string, the same as an empty file.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// What the reader gave until it stopped: the rows, the line each row starts on, the status that
// ended the reading and the line of a fault.
struct ReadResult {
  std::vector<std::vector<std::string>> records;
  std::vector<std::int64_t> lines;
  CsvStatus last = CsvStatus::kEnd;
  std::int64_t faultLine = 0;
};

ReadResult ReadCsv(const std::string& bytes, char delimiter = ',') {
  TempFile file(bytes);
  // Binary mode keeps the C library from changing CR LF before the reader under test sees it.
  std::FILE* handle = std::fopen(file.path().c_str(), "rb");
  ReadResult result;
  {
    // The inner scope ends the reader before the handle is closed, so it does not outlive the file
    // it reads from.
    CsvReader reader(handle, delimiter);
    CsvRecord record;
    // Any status but a record ends the loop and stays in the result, which is how callers tell a
    // clean end from broken quoting.
    while ((result.last = reader.Next(record)) == CsvStatus::kRecord) {
      std::vector<std::string> fields;
      // The record is filled again by the next call, so its fields are copied into strings of
      // their own.
      for (std::size_t i = 0; i < record.size(); ++i) fields.emplace_back(record.Field(i));
      result.records.push_back(fields);
      result.lines.push_back(record.line);
    }
    result.faultLine = reader.FaultLine();
  }
  std::fclose(handle);
  return result;
}

using Records = std::vector<std::vector<std::string>>;

TEST(CsvReaderTest, ReadsWhatSpreadsheetsWrite) {
  struct Case {
    const char* name;
    std::string bytes;
    char delimiter;
    Records records;
    std::vector<std::int64_t> lines;
  };
  const std::vector<Case> cases = {
      {"lf", "a,b\n1,2\n", ',', {{"a", "b"}, {"1", "2"}}, {1, 2}},
      {"crlf", "a,b\r\n1,2\r\n", ',', {{"a", "b"}, {"1", "2"}}, {1, 2}},
      {"cr", "a,b\r1,2\r", ',', {{"a", "b"}, {"1", "2"}}, {1, 2}},
      {"mixed line ends", "a\r\nb\nc\rd", ',', {{"a"}, {"b"}, {"c"}, {"d"}}, {1, 2, 3, 4}},
      {"no final break", "a,b\n1,2", ',', {{"a", "b"}, {"1", "2"}}, {1, 2}},
      {"quoted delimiter", "\"a,b\",c\n", ',', {{"a,b", "c"}}, {1}},
      {"doubled quotes", "\"say \"\"hi\"\"\",x\n", ',', {{"say \"hi\"", "x"}}, {1}},
      {"quoted line breaks become LF",
       "\"1\r\n2\r3\n4\",x\ny\n",
       ',',
       {{"1\n2\n3\n4", "x"}, {"y"}},
       {1, 5}},
      {"empty fields", ",,\n", ',', {{"", "", ""}}, {1}},
      {"empty quoted field", "\"\",a\n", ',', {{"", "a"}}, {1}},
      {"blank line", "a\n\nb\n", ',', {{"a"}, {""}, {"b"}}, {1, 2, 3}},
      {"semicolon", "a;b,c\n", ';', {{"a", "b,c"}}, {1}},
      {"tab", "a\tb;c\n", '\t', {{"a", "b;c"}}, {1}},
      {"quote inside an unquoted field is text", "12\" pipe,x\n", ',', {{"12\" pipe", "x"}}, {1}},
      {"marker bytes and bars", "\x02|1:\x03,:\n", ',', {{"\x02|1:\x03", ":"}}, {1}},
      {"empty file", "", ',', {}, {}},
  };
  for (const Case& c : cases) {
    const ReadResult result = ReadCsv(c.bytes, c.delimiter);
    EXPECT_EQ(result.last, CsvStatus::kEnd) << c.name;
    EXPECT_EQ(result.records, c.records) << c.name;
    EXPECT_EQ(result.lines, c.lines) << c.name;
  }
}

TEST(CsvReaderTest, LongRecordsCrossTheReadBlocks) {
  // A CR LF split between two blocks of the reader is one line break.
  const std::string first((1 << 20) - 1, 'x');
  // The first field is 1048575 bytes long, which puts the CR at the last byte of the first
  // mebibyte and the LF at the first byte of the second. The quoted field of 3 MiB then has to be
  // put together from more than one block.
  const ReadResult result = ReadCsv(first + "\r\n\"" + std::string(3 << 20, 'y') + "\"\r\nz\r\n");
  ASSERT_EQ(result.records.size(), 3u);
  EXPECT_EQ(result.records[0][0], first);
  EXPECT_EQ(result.records[1][0].size(), 3u << 20);
  EXPECT_EQ(result.records[2][0], "z");
  // Counting the split CR LF twice would give 1, 3 and 4 here.
  EXPECT_EQ(result.lines, (std::vector<std::int64_t>{1, 2, 3}));
}

TEST(CsvReaderTest, RefusesBrokenQuoting) {
  ReadResult result = ReadCsv("a,b\n1,\"open\n2,3\n");
  EXPECT_EQ(result.last, CsvStatus::kUnterminatedQuote);
  EXPECT_EQ(result.faultLine, 2);
  result = ReadCsv("a\n\"x\"y\n");
  EXPECT_EQ(result.last, CsvStatus::kTextAfterQuote);
  EXPECT_EQ(result.faultLine, 2);
}

TEST(CsvReaderTest, DetectsTheDelimiterFromTheFirstRow) {
  EXPECT_EQ(DetectDelimiter("a,b,c"), ',');
  EXPECT_EQ(DetectDelimiter("a;b;c"), ';');
  EXPECT_EQ(DetectDelimiter("a\tb"), '\t');
  // Delimiters inside quotes do not count: two semicolons stand in the quoted field, and the one
  // comma outside decides.
  EXPECT_EQ(DetectDelimiter("\"x;y;z\",b"), ',');
  // A row with one column names no delimiter, and the comma is the default. Two different
  // candidates outside quotes give 0, meaning undecided.
  EXPECT_EQ(DetectDelimiter("single"), ',');
  EXPECT_EQ(DetectDelimiter("a;b,c"), 0);
}

// Encodes one character of the basic plane in one, two or three bytes; larger values have no
// branch here. For example 0x41F becomes 0xD0 0x9F: 0x41F >> 6 is 0x10, and the low six bits are
// 0x1F. Surrogates are not filtered, so the caller has to skip them.
std::string Utf8(std::uint32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

TEST(TextEncodingTest, EveryCharacterOfTheBasicPlaneMapsToItsOwn1251ByteOrIsRefused) {
  std::size_t mapped = 0;
  for (std::uint32_t c = 0; c < 0x10000; ++c) {
    // Surrogates are no characters and have no valid UTF-8 form, so they would fail as malformed
    // input and not as characters 1251 lacks.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string out;
    ConversionFailure failure;
    if (AppendAs1251(Utf8(c), SourceEncoding::kUtf8, out, failure)) {
      ASSERT_EQ(out.size(), 1u) << c;
      // The way back must give the same character, so no two characters can share a byte. With
      // that, the count below shows how many bytes are reached.
      EXPECT_EQ(CodePointOf1251(static_cast<unsigned char>(out[0])), c);
      ++mapped;
    } else {
      // A refused character is reported as its code point, not as -1, which stands for bytes that
      // are no UTF-8.
      EXPECT_EQ(failure.codePoint, static_cast<std::int32_t>(c));
      EXPECT_EQ(failure.offset, 0u);
    }
  }
  // Every byte but 0x98, which the code page leaves undefined.
  EXPECT_EQ(mapped, 255u);
}

TEST(TextEncodingTest, Cp866LettersMapToTheir1251LettersAndBoxDrawingIsRefused) {
  std::size_t mapped = 0;
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    // Built with a length, so byte 0 is a string of one byte and not an empty one.
    std::string out;
    ConversionFailure failure;
    if (AppendAs1251(byte, SourceEncoding::kCp866, out, failure)) ++mapped;
  }
  // 128 ASCII, 66 letters, Є є Ї ї Ў ў, ° · № ¤ and the no-break space.
  EXPECT_EQ(mapped, 128u + 66u + 6u + 5u);
  std::string out;
  ConversionFailure failure;
  ASSERT_TRUE(AppendAs1251("\x8C\xAE\xE1\xAA\xA2\xA0", SourceEncoding::kCp866, out, failure));
  EXPECT_EQ(out, "\xCC\xEE\xF1\xEA\xE2\xE0");  // Москва
  // The conversion appends to its output, so the word from the check before has to go.
  out.clear();
  EXPECT_FALSE(AppendAs1251("ab\xC4", SourceEncoding::kCp866, out, failure));
  // The offset counts the two letters before the bad byte. The code point is the Unicode character
  // that 0xC4 stands for in code page 866, not the byte itself.
  EXPECT_EQ(failure.offset, 2u);
  EXPECT_EQ(failure.codePoint, 0x2500);
}

TEST(TextEncodingTest, MalformedUtf8IsNamedByItsOffset) {
  // Four ways to be malformed: an overlong form of zero, an encoded surrogate, a sequence cut off
  // at the end, and a lead byte for values past U+10FFFF. Each comes after "ab", so the offset
  // must be 2, the first byte of the bad sequence.
  for (const std::string& bad : {std::string("ab\xC0\x80"), std::string("ab\xED\xA0\x80"),
                                 std::string("ab\xD0"), std::string("ab\xF5\x80\x80\x80")}) {
    std::string out;
    ConversionFailure failure;
    EXPECT_FALSE(AppendAs1251(bad, SourceEncoding::kUtf8, out, failure));
    EXPECT_EQ(failure.offset, 2u);
    EXPECT_EQ(failure.codePoint, -1);
  }
}

// Feeds the whole text as one piece and asks for the verdict. The reason is handed on only to
// callers that pass a place for it.
SourceEncoding Detect(const std::string& bytes, std::string* reasonOut = nullptr) {
  EncodingDetector detector;
  detector.Feed(bytes.data(), bytes.size());
  std::string reason;
  const SourceEncoding result = detector.Result(reason);
  if (reasonOut != nullptr) *reasonOut = reason;
  return result;
}

TEST(TextEncodingTest, DetectsTheEncodingOnlyWhenItIsClear) {
  const std::string moscow1251 = "\xCC\xEE\xF1\xEA\xE2\xE0";  // Москва
  const std::string moscow866 = "\x8C\xAE\xE1\xAA\xA2\xA0";
  const std::string paper1251 = "\xC1\xF3\xEC\xE0\xE3\xE0 \xEE\xF4\xE8\xF1\xED\xE0\xFF";
  const std::string paper866 = "\x81\xE3\xAC\xA0\xA3\xA0 \xAE\xE4\xA8\xE1\xAD\xA0\xEF";
  struct Case {
    const char* name;
    std::string bytes;
    SourceEncoding expected;
  };
  // The unknown rows hold too little or contradict themselves: one letter or sign does not settle
  // a code page, and a UTF-8 byte-order mark before bytes that are no UTF-8 is not believed. Plain
  // ASCII is reported as UTF-8. The UTF-16 text is given its length of 6 because it holds zero
  // bytes.
  const std::vector<Case> cases = {
      {"ASCII", "city,sum\nTver,12.50\n", SourceEncoding::kUtf8},
      {"UTF-8", "city\n\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0\n", SourceEncoding::kUtf8},
      {"UTF-8 with BOM",
       "\xEF\xBB\xBF"
       "city\n",
       SourceEncoding::kUtf8},
      {"1251", "city,item\n" + moscow1251 + "," + paper1251 + "\n", SourceEncoding::kWindows1251},
      {"866", "city,item\n" + moscow866 + "," + paper866 + "\n", SourceEncoding::kCp866},
      {"one 1251 letter", "a,\xFF\n", SourceEncoding::kUnknown},
      {"a lone 1251 sign", "n,\xB9\n", SourceEncoding::kUnknown},
      {"BOM then 1251", "\xEF\xBB\xBF" + moscow1251, SourceEncoding::kUnknown},
      {"UTF-16",
       std::string("\xFF\xFE"
                   "a\0b\0",
                   6),
       SourceEncoding::kUnknown},
  };
  for (const Case& c : cases) {
    std::string reason;
    EXPECT_EQ(Detect(c.bytes, &reason), c.expected) << c.name;
    // The reason is checked for the undecided rows alone, where the user needs to be told why.
    if (c.expected == SourceEncoding::kUnknown) {
      EXPECT_FALSE(reason.empty()) << c.name;
    }
  }
}

TEST(TextEncodingTest, ReadsEncodingNames) {
  EXPECT_EQ(EncodingFromName("UTF-8"), SourceEncoding::kUtf8);
  EXPECT_EQ(EncodingFromName("utf8"), SourceEncoding::kUtf8);
  EXPECT_EQ(EncodingFromName("windows-1251"), SourceEncoding::kWindows1251);
  EXPECT_EQ(EncodingFromName("CP1251"), SourceEncoding::kWindows1251);
  EXPECT_EQ(EncodingFromName("866"), SourceEncoding::kCp866);
  EXPECT_EQ(EncodingFromName("koi8-r"), SourceEncoding::kUnknown);
}

TEST(DecimalSumTest, SumsExactlyInTheColumnsStyle) {
  struct Case {
    std::vector<std::string> values;
    std::string total;
  };
  // A total takes its decimal mark, its grouping character and the largest number of places from
  // the values: "1 234,50" and "0,50" give "1 235,00", and "-5" and "2.5" give "-2.5". Empty cells
  // add nothing and blanks around a number are dropped. The long values exceed 64 bits, and ten
  // times 0.1 must be exactly 1.0, which binary floating point does not promise.
  const std::vector<Case> cases = {
      {{"1234.00", "12.50"}, "1246.50"},
      {{"1234", "12.5"}, "1246.5"},  // Calc's export without "as shown"
      {{"1 234,50", "0,50"}, "1 235,00"},
      {{"1\xA0"
        "234,50",
        "765,5"},
       "2\xA0"
       "000,00"},  // a no-break space groups
      {{"1,234.50", "1,000,000.25"}, "1,001,234.75"},
      {{"-5", "2.5"}, "-2.5"},
      {{"+3", "-3.00"}, "0.00"},
      {{"0.1", "0.1", "0.1", "0.1", "0.1", "0.1", "0.1", "0.1", "0.1", "0.1"}, "1.0"},
      {{"99999999999999999999.99", "0.01"}, "100000000000000000000.00"},
      {{"", " 7 ", ""}, "7"},
      {{}, "0"},
      {{"123456789012345678901234567890", "-123456789012345678901234567891"}, "-1"},
  };
  for (const Case& c : cases) {
    DecimalSum sum;
    std::string reason;
    for (const std::string& value : c.values)
      EXPECT_TRUE(sum.Add(value, reason)) << value << reason;
    EXPECT_EQ(sum.Text(), c.total);
  }
}

TEST(DecimalSumTest, RefusesWhatIsNoNumberAndKeepsTheSum) {
  // In the rows with two values the fault is in the mixture: a decimal comma then a decimal point,
  // or a plain blank then a no-break space as the grouping character. The others hold one value
  // that is no number by itself.
  const std::vector<std::vector<std::string>> columns = {
      {"abc"},
      {"12,50", "1.5"},
      {"1 23"},
      {"1,2,3"},
      {"12."},
      {"--1"},
      {"1e5"},
      {"1 234",
       "1\xA0"
       "234"},
  };
  for (const std::vector<std::string>& values : columns) {
    DecimalSum sum;
    std::string reason;
    bool refused = false;
    for (const std::string& value : values) {
      if (!sum.Add(value, reason)) refused = true;
    }
    EXPECT_TRUE(refused) << values.back();
    // The message must name the last value, which is the one that does not fit.
    EXPECT_NE(reason.find(values.back()), std::string::npos) << reason;
  }
  DecimalSum sum;
  std::string reason;
  ASSERT_TRUE(sum.Add("2,50", reason));
  ASSERT_FALSE(sum.Add("x", reason));
  // The refused value leaves the sum and its style as they were, so the total still has a comma
  // and two places.
  EXPECT_EQ(sum.Text(), "2,50");
}

TEST(ProbeTest, TellsWhichNamesTheEngineReadsWhole) {
  struct Case {
    std::string name;
    bool whole;
    bool symbol;
  };
  // A name is read whole when it comes out of a directive as it went in. Forms that mean something
  // else are not: digits with a D, DATE, EOP, FONT= and a leading @. Case matters, since "date" is
  // an ordinary name and "_sym" is no symbol name. RTF hex escapes pass, but not with a marker
  // byte or line break behind them.
  const std::vector<Case> cases = {
      {"price", true, false},
      {"_SYMbol", true, true},
      {"_sym", true, false},
      {"Unit price", false, false},
      {"\xD6\xE5\xED\xE0", false, false},
      {"D1", false, false},
      {"12D", false, false},
      {"DATE", false, false},
      {"EOP", false, false},
      {"FONT=x", false, false},
      {"@x", false, false},
      {"a:b", false, false},
      {"a#b", false, false},
      {"", false, false},
      {"\\'d6\\'e5", true, false},
      {"\\'d6\x03", false, false},
      {"\\'d6\n", false, false},
      {"date", true, false},
  };
  for (const Case& c : cases) {
    const ParamNameReading reading = ReadParamName(c.name);
    EXPECT_EQ(reading.whole, c.whole) << c.name;
    // The symbol flag is compared only for names that are read whole.
    if (c.whole) {
      EXPECT_EQ(reading.symbol, c.symbol) << c.name;
    }
  }
  EXPECT_EQ(ReadParamName("Unit price").cleaned, "Unitprice");
}

TEST(ProbeTest, BreakEscapesAreTheEnginesOwn) {
  // A cell holding the text of a break escape would come out as a break and not as those letters,
  // so it does not count as text. The near miss "|EOX:" does.
  EXPECT_FALSE(EncodesAsText(kLineBreakEscape));
  EXPECT_FALSE(EncodesAsText(kPageBreakEscape));
  EXPECT_TRUE(EncodesAsText("|EOX: |1: {\\}"));
  // A value survives under a prefix that it does not contain. "|01:" and "|1b:" are both different
  // from "|1:", while "a|1:b" would be cut in two.
  EXPECT_TRUE(CarriedWhole("|1:", "a|01:b|1b:"));
  EXPECT_FALSE(CarriedWhole("|1:", "a|1:b"));
}

// Runs a conversion of one CSV file; returns the exit code, with the output and messages.
int Convert(const std::string& csv, std::string& output, std::string& messages,
            std::vector<std::string> options = {}) {
  TempFile input(csv);
  // The output file exists and is empty beforehand, so a refused run that writes nothing leaves an
  // empty output string.
  TempFile out("", ".txt");
  options.push_back("-o");
  options.push_back(out.path());
  options.push_back(input.path());
  DataRequest request;
  std::string reason;
  // An EXPECT and not an ASSERT, because the fatal form returns without a value and this function
  // returns an exit code.
  EXPECT_TRUE(ParseDataArguments(options, request, reason)) << reason;
  std::ostringstream text;
  // With -o among the options the result goes to that file; the standard output passed here is not
  // what the tests read.
  const int code = RunData(request, stdout, text);
  messages = text.str();
  output = ReadAll(out.path());
  return code;
}

// The cells a record line carries, as the engine's parser reads them.
std::vector<std::pair<std::string, std::string>> ParsedFields(std::string_view line) {
  DataRecord record;
  ParseDataRecord(line, record);
  std::vector<std::pair<std::string, std::string>> fields;
  // Takes the raw value, in which a line break is still the engine's escape. Callers therefore
  // compare with the escape and not with a line feed.
  for (const DataField& field : record.fields) fields.emplace_back(field.name, field.rawValue);
  return fields;
}

// Quotes every cell, needed or not, and doubles the quotes inside it: a"b becomes "a""b".
// Delimiters and line breaks need no treatment once they stand between quotes.
std::string CsvQuoted(const std::string& cell) {
  std::string out = "\"";
  for (const char c : cell) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

TEST(ConversionTest, EveryValueOfAnyBytesIsReadBackWholeByTheEngineOrRefused) {
  // Cells of every 1251 byte, weighted towards the ones that matter to the data format.
  const std::string specials = "|:\x02\x03\"\n\r,;EOLP0123#\\{}";
  // A fixed seed gives the same cells on every run, so a failing round can be repeated.
  std::mt19937 random(20240305);
  std::size_t carried = 0;
  std::size_t refused = 0;
  for (int round = 0; round < 300; ++round) {
    const int columns = 1 + static_cast<int>(random() % 4);
    std::string csv;
    // The header is n0, n1 and so on. These names are plain, so a refusal can come only from the
    // values in row 2.
    for (int c = 0; c < columns; ++c) csv += (c ? ",n" : "n") + std::to_string(c);
    csv += "\r\n";
    std::vector<std::string> cells;
    for (int c = 0; c < columns; ++c) {
      std::string cell;
      const int size = static_cast<int>(random() % 12);
      for (int i = 0; i < size; ++i) {
        // Half of the bytes come from the short list. Drawn evenly from 256 values, prefixes and
        // break escapes would hardly turn up in cells of at most 11 bytes.
        char b =
            random() % 2 ? specials[random() % specials.size()] : static_cast<char>(random() % 256);
        if (b == '\x98') b = 'x';  // the one byte 1251 lacks
        cell += b;
      }
      // The reader gives every line break as one LF.
      std::string read;
      for (std::size_t i = 0; i < cell.size(); ++i) {
        // Models the reader's treatment of line breaks: CR LF, CR and LF each count as one. For
        // example CR LF CR becomes two line feeds, because the LF after the first CR is skipped
        // and the second CR stands alone.
        if (cell[i] == '\r') {
          read += '\n';
          if (i + 1 < cell.size() && cell[i + 1] == '\n') ++i;
        } else {
          read += cell[i];
        }
      }
      // The expected cell is the text as read, while the file gets the bytes as drawn.
      cells.push_back(read);
      csv += (c ? "," : "") + CsvQuoted(cell);
    }
    csv += "\r\n";
    std::string output;
    std::string messages;
    // The encoding is given because random bytes would leave its detection open and could refuse a
    // round for another reason.
    const int code = Convert(csv, output, messages, {"--from", "1251"});
    bool carriable = true;
    for (const std::string& cell : cells) {
      // These two conditions are all that may stop a value: a marker byte, or text the engine
      // would turn into something else. They are asked of the cell as read, since that is what
      // would be written.
      if (HasMarkerByte(cell) || !EncodesAsText(cell)) carriable = false;
    }
    if (!carriable) {
      EXPECT_EQ(code, kDataRefused) << messages;
      EXPECT_NE(messages.find(":2: row 2, column "), std::string::npos) << messages;
      // One bad cell refuses the whole file; nothing of the row may reach the output.
      EXPECT_TRUE(output.empty());
      ++refused;
      continue;
    }
    ASSERT_EQ(code, kDataDone) << messages;
    ASSERT_GE(output.size(), 2u);
    ASSERT_EQ(output.substr(output.size() - 2), "\r\n");
    const std::string line = output.substr(0, output.size() - 2);
    // The one data row must be one line: a break from a cell that stayed unescaped would start a
    // new line for the engine.
    ASSERT_EQ(line.find_first_of("\r\n"), std::string::npos);
    const auto fields = ParsedFields(line);
    // A wrong count means that a value held the chosen prefix and was split, or that a field was
    // lost.
    ASSERT_EQ(fields.size(), cells.size()) << line;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      std::string expected;
      for (const char ch : cells[c]) {
        if (ch == '\n') {
          expected += kLineBreakEscape;
        } else {
          expected += ch;
        }
      }
      EXPECT_EQ(fields[c].first, "n" + std::to_string(c));
      EXPECT_EQ(fields[c].second, expected);
    }
    ++carried;
  }
  // Lower bounds on both outcomes keep the test from passing on a mixture in which nearly every
  // round takes the same branch.
  EXPECT_GT(carried, 50u);
  EXPECT_GT(refused, 20u);
}

TEST(ConversionTest, EveryNameIsReadBackWholeByTheEngineOrRefused) {
  // Names of every 1251 byte, under each delimiter, weighted towards the bytes names trip on.
  const std::string specials = "|:\x02\x03\"\n\r,;\t#@\\'{}_ DEFONTATIME=01";
  std::mt19937 random(20240306);
  const std::vector<std::string> delimiters = {",", ";", "tab"};
  std::size_t whole = 0;
  std::size_t refused = 0;
  for (int round = 0; round < 300; ++round) {
    const std::string delimiter = delimiters[round % 3];
    // The command line takes the word "tab", but the file needs the byte itself.
    const char separator = delimiter == "tab" ? '\t' : delimiter[0];
    std::string name;
    const int size = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < size; ++i) {
      char b =
          random() % 2 ? specials[random() % specials.size()] : static_cast<char>(random() % 256);
      if (b == '\x98' || b == '\r' || b == '\n') b = '_';  // 1251 lacks 0x98; breaks are values'
      name += b;
    }
    // The drawn name is quoted, so a delimiter or quote in it belongs to the name. The second
    // column shows that whatever the name holds does not disturb the field after it.
    const std::string csv = CsvQuoted(name) + separator + "other\r\nv" + separator + "w\r\n";
    std::string output;
    std::string messages;
    const int code = Convert(csv, output, messages, {"--from", "1251", "--delimiter", delimiter});
    // The engine's own reading of the name decides what to expect, so the converter may be neither
    // stricter nor more lenient than that.
    if (!ReadParamName(name).whole) {
      EXPECT_EQ(code, kDataRefused) << messages;
      EXPECT_NE(messages.find(":1: row 1, column 1"), std::string::npos) << messages;
      EXPECT_TRUE(output.empty());
      ++refused;
      continue;
    }
    ASSERT_EQ(code, kDataDone) << messages;
    const auto fields = ParsedFields(output.substr(0, output.size() - 2));
    ASSERT_EQ(fields.size(), 2u) << output;
    // Comparing the pair shows that the name came back byte for byte and that its end was not
    // taken for part of the value.
    EXPECT_EQ(fields[0], std::make_pair(name, std::string("v")));
    EXPECT_EQ(fields[1], std::make_pair(std::string("other"), std::string("w")));
    ++whole;
  }
  EXPECT_GT(whole, 20u);
  EXPECT_GT(refused, 100u);
}

TEST(ConversionTest, ChoosesAPrefixNoValueOfTheLineHolds) {
  std::string output;
  std::string messages;
  ASSERT_EQ(Convert("a,b\r\n|1: x,|01:\r\nplain,row\r\n", output, messages), kDataDone) << messages;
  // The first row holds both "|1:" and "|01:", so its prefix gets another zero and becomes
  // "|001:". The choice is made for each line, and the next row goes back to "|1:".
  EXPECT_EQ(output, "|001:a:|1: x|001:b:|01:\r\n|1:a:plain|1:b:row\r\n");
}

TEST(ConversionTest, WritesGroupsWithExactTotals) {
  std::string output;
  std::string messages;
  // A group gives one record of section 1 with its name, one of section 2 for each row, and one of
  // section 3 with the total. The rows keep their numbers as typed, so B's row shows 7 while its
  // total shows 7,00: the places come from the whole column. The group's column is not repeated in
  // section 2.
  const std::string csv = "city;item;sum\nA;x;\"1 234,50\"\nA;y;0,10\nB;z;7\n";
  ASSERT_EQ(Convert(csv, output, messages, {"--group-by", "city", "--sum", "sum"}), kDataDone)
      << messages;
  EXPECT_EQ(output,
            "|1:city:A\r\n|2:item:x|2:sum:1 234,50\r\n|2:item:y|2:sum:0,10\r\n"
            "|3:city:A|3:sum:1 234,60\r\n"
            "|1:city:B\r\n|2:item:z|2:sum:7\r\n|3:city:B|3:sum:7,00\r\n");
}

TEST(ConversionTest, EveryTotalHasThePlacesOfItsWholeColumn) {
  // As Calc writes numbers without "save cell content as shown": 12.5, 1234, 0.99.
  struct Case {
    std::string csv;
    std::string totals;  // the section-3 records, one after the other
  };
  // In the second case A's total is 3,000 because B, which comes later, has three places. A total
  // can therefore be written only once the whole column is known. In the last case an empty cell
  // gives the total 0 and adds no places.
  const std::vector<Case> cases = {
      {"g,v\nA,1.5\nB,2.25\nC,3\n", "|3:g:A|3:v:1.50|3:g:B|3:v:2.25|3:g:C|3:v:3.00"},
      {"g;v\nA;1\nA;2\nB;\"0,125\"\n", "|3:g:A|3:v:3,000|3:g:B|3:v:0,125"},
      {"g,v\nA,\"1 000\"\nB,7.5\n", "|3:g:A|3:v:1 000.0|3:g:B|3:v:7.5"},
      {"g,v\nA,-1\nB,\n", "|3:g:A|3:v:-1|3:g:B|3:v:0"},
  };
  for (const Case& c : cases) {
    std::string output;
    std::string messages;
    ASSERT_EQ(Convert(c.csv, output, messages, {"--group-by", "g", "--sum", "v"}), kDataDone)
        << c.csv << messages;
    std::string totals;
    // Takes each total line from its first "|3:" up to the line end and goes on from there. Such a
    // line holds the prefix twice, once for g and once for v, so going on right behind the first
    // would take the second field again.
    for (std::size_t at = 0; (at = output.find("|3:", at)) != std::string::npos;) {
      const std::size_t end = output.find("\r\n", at);
      totals += output.substr(at, end - at);
      at = end;
    }
    EXPECT_EQ(totals, c.totals) << c.csv;
  }
}

TEST(ConversionTest, RefusesAndWritesNothing) {
  struct Case {
    const char* name;
    std::string csv;
    std::vector<std::string> options;
    std::string message;
  };
  // The messages are pieces of the expected text. Where one begins with a colon, the number after
  // it is the line in the file, followed by the row; header names are row 1. Cases that need an
  // option list it, and the rest rely on detection of the encoding and the delimiter.
  const std::vector<Case> cases = {
      {"empty file", "", {}, "has no rows"},
      {"BOM only", "\xEF\xBB\xBF", {}, "has no rows"},
      {"unterminated quote", "a,b\n1,\"x\n2,3\n", {}, ":2: row 2: the quote"},
      {"text after quote", "a\n\"x\"y\n", {}, ":2: row 2: text follows"},
      {"ragged short",
       "a,b,c\n1,2,3\n4,5\n",
       {},
       ":3: row 3 has 2 cells, and the first row names 3 columns"},
      {"ragged long", "a\n1,2\n", {}, "row 2 has 2 cells"},
      {"name with a blank", "unit price,b\n1,2\n", {}, "column 1 (unit price): this is not a name"},
      {"Cyrillic name",
       "\xD0\xA6\xD0\xB5\xD0\xBD\xD0\xB0\n1\n",
       {},
       "column 1 (\xD0\xA6\xD0\xB5\xD0\xBD\xD0\xB0)"},
      {"field name", "D1\n1\n", {}, "column 1 (D1): this is not a name"},
      {"empty name", "a,\n1,2\n", {}, "column 2: the column has no name"},
      {"duplicate names", "a,a\n1,2\n", {}, "column 2 (a): column 1 has the same name"},
      {"no 1251 form", "a\n\xE4\xB8\xAD\n", {}, ":2: row 2, column 1 (a): the character U+4E2D"},
      {"malformed UTF-8 after --from",
       "a\n\xFF\n",
       {"--from", "utf-8"},
       "the byte 0xFF is no UTF-8"},
      {"ambiguous encoding", "a\n\xB9\n", {}, "--from utf-8, --from 1251 or --from 866"},
      {"break escape as text", "a\nx|EOP:y\n", {}, "|EOP:"},
      {"marker byte", "a\nx\x03y\n", {}, "U+0002 or U+0003"},
      {"line break in a symbol value", "_SYMa\n\"x\ny\"\n", {}, "_SYM value"},
      {"ambiguous delimiter", "a;b,c\n", {}, "give --delimiter"},
      {"unsorted groups",
       "g,v\nA,1\nB,2\nA,3\n",
       {"--group-by", "g"},
       ":4: row 4, column 1 (g): this group began at row 2"},
      {"sum of text",
       "g,v\nA,1\nA,x\n",
       {"--group-by", "g", "--sum", "v"},
       "row 3, column 2 (v): \"x\" is not a number"},
      {"group column missing",
       "g,v\nA,1\n",
       {"--group-by", "h"},
       "--group-by h: the first row names no such column"},
  };
  for (const Case& c : cases) {
    std::string output;
    std::string messages;
    EXPECT_EQ(Convert(c.csv, output, messages, c.options), kDataRefused) << c.name << messages;
    EXPECT_NE(messages.find(c.message), std::string::npos) << c.name << ": " << messages;
    // Several faults stand behind good rows, so this also checks that rows already converted are
    // not left in the output.
    EXPECT_TRUE(output.empty()) << c.name;
  }
}

TEST(ConversionTest, AFailedRunLeavesTheOldOutputAndNoTemporaryFile) {
  // Row 2 is good and row 3 holds a marker byte, so the run fails after it has converted
  // something.
  TempFile input("a\n1\nx\x03\n");
  TempFile out("old", ".txt");
  DataRequest request;
  std::string reason;
  ASSERT_TRUE(ParseDataArguments({"-o", out.path(), input.path()}, request, reason));
  std::ostringstream messages;
  EXPECT_EQ(RunData(request, stdout, messages), kDataRefused);
  // The old contents stay, so the target is not emptied before the conversion is known to succeed.
  EXPECT_EQ(ReadAll(out.path()), "old");
  // A file left behind would carry the output's path with ".data" added. The names are unique to
  // this run, so files of other tests in the folder do not match.
  for (const auto& entry : fs::directory_iterator(fs::path(out.path()).parent_path())) {
    EXPECT_EQ(entry.path().string().find(out.path() + ".data"), std::string::npos) << entry.path();
  }
  // The output may not be an input.
  ASSERT_TRUE(ParseDataArguments({"-o", input.path(), input.path()}, request, reason));
  // Naming the input as the output is a file error and not a refusal of the data: reading and
  // writing the same file would destroy the source.
  EXPECT_EQ(RunData(request, stdout, messages), kDataFileError);
}

TEST(ConversionTest, HeadParametersComeFirst) {
  TempFile head("title,date\nOrders,05.03.2024\n");
  TempFile input("n\n1\n");
  TempFile out("", ".txt");
  DataRequest request;
  std::string reason;
  // The parameter splits at its first "=", which makes the name "who" and the value "A|0:B".
  // Options may also follow the input path, as -o does here.
  ASSERT_TRUE(ParseDataArguments({"--param", "who=A|0:B", "--head", head.path(), "--section", "7",
                                  input.path(), "-o", out.path()},
                                 request, reason));
  std::ostringstream messages;
  ASSERT_EQ(RunData(request, stdout, messages), kDataDone) << messages.str();
  // The order is the command line's parameters, then the head file's columns with one line each,
  // then the records. The first value holds "|0:", so that line alone takes the longer prefix
  // "|00:".
  EXPECT_EQ(ReadAll(out.path()),
            "|00:who:A|0:B\r\n|0:title:Orders\r\n|0:date:05.03.2024\r\n|7:n:1\r\n");
}

// Scratch files for the spool of standard output: none at all, and one that takes no writes
// (as on a full disk).
std::FILE* NoScratchFile() {
  // A null pointer says that no scratch file could be opened.
  return nullptr;
}
// Kept outside the function because a plain function pointer carries no data. The test has to set
// it before the function below is called.
std::string readOnlyScratch;
std::FILE* ScratchFileThatTakesNoWrites() {
  // Opened for reading only, so opening succeeds and the first write fails.
  return std::fopen(readOnlyScratch.c_str(), "rb");
}

// A conversion to standard output, a file of the test's own here; returns the exit code.
int ConvertToStandardOutput(std::vector<std::string> arguments, std::string& output,
                            std::string& messages, std::size_t spoolMemory,
                            std::FILE* (*openScratch)()) {
  DataRequest request;
  std::string reason;
  EXPECT_TRUE(ParseDataArguments(arguments, request, reason)) << reason;
  TempFile out("", ".txt");
  // A file takes the place of standard output so that the test can read back what went out.
  std::FILE* standardOutput = std::fopen(out.path().c_str(), "wb");
  EXPECT_NE(standardOutput, nullptr);
  std::ostringstream text;
  const int code = RunDataForTesting(request, standardOutput, text, spoolMemory, openScratch);
  // Closing flushes the stream, so it has to come before the file is read; otherwise bytes still
  // in the buffer would be missing.
  std::fclose(standardOutput);
  messages = text.str();
  output = ReadAll(out.path());
  return code;
}

TEST(ConversionTest, StandardOutputGetsAllOrNothingWhereverItIsHeldBack) {
  // Rows enough for several output blocks, with quotes, line breaks and prefix texts in them.
  std::string csv = "id,city,note\r\n";
  for (int i = 0; i < 40000; ++i) {
    csv += std::to_string(i) + ",\xD0\x9E\xD0\xBC\xD1\x81\xD0\xBA,";
    // Every seventh note has doubled quotes, a line break and the text "|1:", so that line needs
    // both the break escape and a longer prefix.
    csv += i % 7 == 0 ? "\"a, \"\"b\"\"\nc |1: d\"" : "note " + std::to_string(i * 31);
    csv += "\r\n";
  }
  TempFile good(csv);
  // The same rows with one more whose quote does not close. The header is row 1 and the good rows
  // run to 40001, so the fault is in row 40002.
  TempFile bad(csv + "40000,x,\"never closed\r\n");
  TempFile scratch("");
  readOnlyScratch = scratch.path();
  std::string expected;
  std::string messages;
  // The output written through -o is the reference for all the ways below.
  ASSERT_EQ(Convert(csv, expected, messages), kDataDone) << messages;
  // 3 << 19 is 1572864 bytes, half a mebibyte above the limit of 1 << 20 used below. A shorter
  // result would fit in memory, and the ways that are meant to spill over would not.
  ASSERT_GT(expected.size(), std::size_t{3} << 19);
  struct Way {
    const char* name;
    std::size_t spoolMemory;
    std::FILE* (*openScratch)();
  };
  // The memory limit chooses the path: SIZE_MAX keeps the result in memory, 0 gives it none, and 1
  // << 20 lets it fill up first. The last two ways deny the scratch file, one at opening and one
  // at writing, and the result must still be the same.
  const Way ways[] = {
      {"in memory", SIZE_MAX, OpenScratchFile},
      {"in a scratch file", 0, OpenScratchFile},
      {"in memory, then in a scratch file", 1 << 20, OpenScratchFile},
      {"read twice: no scratch file", 0, NoScratchFile},
      {"read twice: a scratch file that takes no writes", 1 << 20, ScratchFileThatTakesNoWrites},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    std::string output;
    EXPECT_EQ(
        ConvertToStandardOutput({good.path()}, output, messages, way.spoolMemory, way.openScratch),
        kDataDone)
        << messages;
    // A plain truth test, because EXPECT_EQ would print both texts, well over a megabyte each, on
    // a failure.
    EXPECT_TRUE(output == expected) << output.size() << " bytes, not " << expected.size();
    // A fault in the last row, long after the first bytes were held back: nothing goes out.
    EXPECT_EQ(
        ConvertToStandardOutput({bad.path()}, output, messages, way.spoolMemory, way.openScratch),
        kDataRefused);
    EXPECT_NE(messages.find(": row 40002: the quote"), std::string::npos) << messages;
    EXPECT_TRUE(output.empty()) << output.size() << " bytes went out";
  }
}

TEST(ConversionTest, RefusesCommandLinesThatAskForNothingOrTheImpossible) {
  // These lines are refused while they are parsed, so a.csv need not exist. Some values are out of
  // range or not known, and some options lack what they depend on, such as --sum without
  // --group-by. Others do not go together, such as grouping with two inputs or with a section of
  // its own.
  const std::vector<std::vector<std::string>> lines = {
      {},
      {"--section", "0", "a.csv"},
      {"--section", "1000", "a.csv"},
      {"--from", "koi8", "a.csv"},
      {"--delimiter", "|", "a.csv"},
      {"--param", "=x", "a.csv"},
      {"--sum", "x", "a.csv"},
      {"--group-by", "g", "a.csv", "b.csv"},
      {"--group-by", "g", "--section", "2", "a.csv"},
      {"--frob", "a.csv"},
      {"-"},
      {"-o"},
  };
  for (const auto& line : lines) {
    DataRequest request;
    std::string reason;
    EXPECT_FALSE(ParseDataArguments(line, request, reason));
    EXPECT_FALSE(reason.empty());
  }
}

TEST(TemplateNamesTest, ShowsTheLettersOfANameAsWordProcessorsSaveIt) {
  struct Case {
    const char* raw;
    bool cyrillicPage;
    bool shown;
    std::u32string letters;
  };
  const std::vector<Case> cases = {
      {"price_1", false, true, U"price_1"},
      {"\\u1060\\'3f\\u1048\\'3f\\u1054\\'3f", false, true, U"ФИО"},  // LibreOffice
      {"\\u1060\\'d4\\u1048\\'c8", true, true, U"ФИ"},                // its 1251 fallback
      {"\\u1060?\\u1048?", false, true, U"ФИ"},                       // pandoc
      {"\\uc0\\u1060 \\uc0\\u1048 ", false, true, U"ФИ"},             // AbiWord
      {"\\uc2\\u1060\\'3f\\'3f\\u1048??", false, true, U"ФИ"},
      {"\\u-1000?", false, true, std::u32string(1, char32_t(64536))},
      {"\\'d4\\'c8\\'ce", true, true, U"ФИО"},
      {"\\'d4\\'c8\\'ce", false, false, U""},  // another code page's letters
      {"\\'41b", false, true, U"Ab"},
      {"\xD4\xC8", true, true, U"ФИ"},
      {"\xD4\xC8", false, false, U""},
      {"{\\b \\u1060\\'3f}", false, false, U""},
      {"\\lang1049 \\u1060\\'3f", false, false, U""},
      {"\\u1060\\'3f\\par", false, false, U""},
      {"\\u", false, false, U""},
      {"\\u55296?", false, false, U""},  // half a surrogate pair
      {"\\'4", false, false, U""},
      {"a\nb", false, false, U""},
  };
  for (const Case& c : cases) {
    std::u32string letters;
    EXPECT_EQ(ShownName(c.raw, c.cyrillicPage, letters), c.shown) << c.raw;
    // The letters are compared only for names that can be shown.
    if (c.shown) {
      EXPECT_EQ(letters, c.letters) << c.raw;
    }
  }
}

// The report of an engine run, on the fake platform.
std::string Report(const std::string& templateText, const std::string& data) {
  // All three files live in the fake platform, so the engine runs without touching the disk.
  FakePlatform platform;
  platform.AddFile("t.rtf", templateText);
  platform.AddFile("d.txt", data);
  std::int32_t lineNumber = 0;
  EXPECT_EQ(GenerateReport("d.txt", "t.rtf", "r.rtf", LineCallback(), lineNumber, platform), kOk);
  return platform.FileBytes("r.rtf");
}

// Cyrillic columns written under the names the template's own compile holds for their letters:
// the engine's run with the data file then fills them.
TEST(ConversionTest, ACyrillicColumnIsWrittenAsTheTemplateSpellsIt) {
  // The bytes are 1251 and no encoding is given, so the test also depends on these seven letters
  // being enough to detect it.
  const std::string csv = "\xD4\xC8\xCE,n\r\n\xC8\xE2\xE0\xED,1\r\n";  // ФИО,n / Иван,1
  struct Case {
    const char* name;
    std::string templateText;
    std::string firstLine;
  };
  const std::vector<Case> cases = {
      {"LibreOffice", "{\\rtf1\\ansi #D1#{}#\\u1060\\'3f\\u1048\\'3f\\u1054\\'3f# #n##D1#{}}",
       "|1:\\u1060\\'3f\\u1048\\'3f\\u1054\\'3f:\xC8\xE2\xE0\xED|1:n:1\r\n"},
      {"LibreOffice in 1251",
       "{\\rtf1\\ansi\\ansicpg1251 #D1#{}#\\u1060\\'d4\\u1048\\'c8\\u1054\\'ce# #n##D1#{}}",
       "|1:\\u1060\\'d4\\u1048\\'c8\\u1054\\'ce:\xC8\xE2\xE0\xED|1:n:1\r\n"},
      {"after --fix", "{\\rtf1\\ansi\\ansicpg1251 #D1#{}#\\'d4\\'c8\\'ce# #n##D1#{}}",
       "|1:\\'d4\\'c8\\'ce:\xC8\xE2\xE0\xED|1:n:1\r\n"},
      {"pandoc, cleaned", "{\\rtf1\\ansi #D1#{}#\\u1060?\\u1048?\\u1054?# #n##D1#{}}",
       "|1:u1060u1048u1054:\xC8\xE2\xE0\xED|1:n:1\r\n"},
      {"a plain template", "#D1##\\u1060?\\u1048?\\u1054?# #n##D1#",
       "|1:u1060u1048u1054:\xC8\xE2\xE0\xED|1:n:1\r\n"},
      {"twice, one spelling",
       "{\\rtf1 #\\u1060\\'3f\\u1048\\'3f\\u1054\\'3f##D1#{}#\\u1060\\'3f\\u1048\\'3f\\u1054\\'3f# "
       "#n##D1#{}}",
       "|1:\\u1060\\'3f\\u1048\\'3f\\u1054\\'3f:\xC8\xE2\xE0\xED|1:n:1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFile templateFile(c.templateText, ".rtf");
    std::string output;
    std::string messages;
    ASSERT_EQ(Convert(csv, output, messages, {"--template", templateFile.path()}), kDataDone)
        << messages;
    EXPECT_EQ(output, c.firstLine);
    const std::string report = Report(c.templateText, output);
    // The two directives stand one blank apart, so the filled copy must show the name, a blank and
    // 1. This proves that the engine finds the parameter under the name written.
    EXPECT_NE(report.find("\xC8\xE2\xE0\xED 1"), std::string::npos) << report;
  }
  // A parameter given on the command line, in UTF-8.
  TempFile templateFile("{\\rtf1 #\\u1060\\'3f\\u1048\\'3f\\u1054\\'3f#}", ".rtf");
  std::string output;
  std::string messages;
  ASSERT_EQ(
      Convert("n\r\n1\r\n", output, messages,
              {"--template", templateFile.path(), "--param", "\xD0\xA4\xD0\x98\xD0\x9E=\xD0\x98"}),
      kDataDone)
      << messages;
  // The command line is UTF-8 whatever the data file is. The name takes the template's spelling,
  // and the value becomes the single 1251 byte 0xC8.
  EXPECT_EQ(output, "|0:\\u1060\\'3f\\u1048\\'3f\\u1054\\'3f:\xC8\r\n|1:n:1\r\n");
}

TEST(ConversionTest, RefusesACyrillicColumnTheTemplateCannotHold) {
  struct Case {
    const char* name;
    std::string templateText;
    std::string csv;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"AbiWord's escapes clean to nothing", "{\\rtf1 #\\uc0\\u1060 \\uc0\\u1048 #}",
       "\xD4\xC8\n1\n",
       "the template's #\xD0\xA4\xD0\x98# compiles to an empty name, which no data line can fill"},
      {"no such letters", "{\\rtf1 #\\u1060\\'3f#}", "\xD4\xC8\n1\n",
       "the template has no parameter that shows these letters"},
      {"hex escapes of another code page", "{\\rtf1\\ansi\\ansicpg1252 #\\'d4\\'c8#}",
       "\xD4\xC8\n1\n", "the template has no parameter that shows these letters"},
      {"two spellings", "{\\rtf1\\ansi\\ansicpg1251 #\\u1060\\'3f\\u1048\\'3f# #\\'d4\\'c8#}",
       "\xD4\xC8\n1\n", "the template holds these letters under 2 spellings"},
      {"two columns, one spelling", "{\\rtf1 #\\u1060?# #u1060#}", "\xD4,u1060\n1,2\n",
       "column 2 (u1060): column 1 is written under the same name, u1060"},
      {"an unclosed directive", "{\\rtf1 #\\u1060\\'3f}", "\xD4\n1\n",
       "a directive is never closed"},
  };
  for (const Case& c : cases) {
    TempFile templateFile(c.templateText, ".rtf");
    std::string output;
    std::string messages;
    // The encoding is given so that detecting it from one or two letters plays no part.
    EXPECT_EQ(
        Convert(c.csv, output, messages, {"--from", "1251", "--template", templateFile.path()}),
        kDataRefused)
        << c.name;
    EXPECT_NE(messages.find(c.message), std::string::npos) << c.name << ": " << messages;
    EXPECT_TRUE(output.empty()) << c.name;
  }
  // Without the template, the refusal says how to give it.
  std::string output;
  std::string messages;
  EXPECT_EQ(Convert("\xD4\xC8\n1\n", output, messages, {"--from", "1251"}), kDataRefused);
  // The same column without a template is refused too, but with advice, since the template could
  // supply a name the engine reads whole.
  EXPECT_NE(messages.find("--template FILE writes the column as that template spells it"),
            std::string::npos)
      << messages;
  // A template that cannot be read is a file error.
  DataRequest request;
  std::string reason;
  ASSERT_TRUE(ParseDataArguments({"--template", "/nonexistent/t.rtf", "x.csv"}, request, reason));
  std::ostringstream text;
  // An unreadable template has its own exit code, so a caller can tell it from data that was read
  // and refused.
  EXPECT_EQ(RunData(request, stdout, text), kDataFileError);
  // The option without its value already fails in parsing.
  EXPECT_FALSE(ParseDataArguments({"--template"}, request, reason));
}

}  // namespace
}  // namespace brindale
