#include "engine/data_line_parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/bytes.h"

namespace brindale {
namespace {

constexpr char kUntouched[] = "(untouched)";

std::string Marker(const std::string& name) {
  return "\x03" + name + "\x03";
}

TEST(DataLineParser, FirstCallSplitsPrefixNameValueAndRest) {
  struct Row {
    const char* name;
    std::string line;
    std::int32_t fieldNumber;
    std::string paramName;  // without its marker bytes; empty: no parameter
    std::string value;
    std::string rest;
  };
  const Row rows[] = {
      {"parameter line", "|0:T:x", 0, "T", "x", ""},
      {"record with a second parameter", "|2:a:1|2:b:2", 2, "a", "1", "|2:b:2"},
      {"prefix compared as text", "|007:a:1|7:b:2|007:c:3", 7, "a", "1|7:b:2", "|007:c:3"},
      {"empty number text", "|:a:1", 0, "a", "1", ""},
      {"leading blank skipped", "| 7:a:1", 7, "a", "1", ""},
      {"trailing blank makes the number invalid", "|7 :a:1", 0, "a", "1", ""},
      {"hexadecimal number", "|$A:a:1", 10, "a", "1", ""},
      {"negative number returned as it is", "|-1:a:b", -1, "a", "b", ""},
      {"names are not trimmed", "|1: my name :v", 1, " my name ", "v", ""},
      {"name of blanks", "|1:  :v", 1, "  ", "v", ""},
      {"value with colons", "|0:t:12:30", 0, "t", "12:30", ""},
      {"empty value", "|2:a:|2:b:x", 2, "a", "", "|2:b:x"},
      {"value ending the line with its prefix", "|2:a:x|2:", 2, "a", "x", "|2:"},
      {"case kept", "|0:Title:X", 0, "Title", "X", ""},
      {"zero byte in a value", Bytes("|0:t:a\0b", 8), 0, "t", Bytes("a\0b", 3), ""},
      {"long prefix, partial copies in the value",
       "|000000000000000000001:a:x|00000000000000000000|0000000000000000000001:b|"
       "000000000000000000001:c:y",
       1, "a", "x|00000000000000000000|0000000000000000000001:b", "|000000000000000000001:c:y"},
      {"long prefix that overlaps itself", "|0|0|0|0|0|0|0|0|0:a:x|0|0|0|0|0|0|0|0|0|0:b:y", 0, "a",
       "x|0", "|0|0|0|0|0|0|0|0|0:b:y"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string line = row.line;
    std::string name = kUntouched;
    std::string value = kUntouched;
    std::int32_t fieldNumber = -99;
    ParseDataLine(line, name, value, fieldNumber, false);
    EXPECT_EQ(fieldNumber, row.fieldNumber);
    EXPECT_EQ(ShowMarkers(name), ShowMarkers(Marker(row.paramName)));
    EXPECT_EQ(ShowMarkers(value), ShowMarkers(row.value));
    EXPECT_EQ(ShowMarkers(line), ShowMarkers(row.rest));
  }
}

TEST(DataLineParser, LineWithoutParameterGivesEmptyNameAndKeepsValue) {
  struct Row {
    const char* name;
    std::string line;
    std::int32_t fieldNumber;
    std::string rest;
  };
  const Row rows[] = {
      {"no colon", "abc", 0, "abc"},
      {"colon first", ":a:b", 0, ":a:b"},
      {"no vertical bar first", "x|1:a:b", 0, "x|1:a:b"},
      {"lower-case dos is no switch but no parameter either", "|dos:", 0, ""},
      {"prefix alone", "|5:", 5, ""},
      {"no colon after the name", "|5:abc", 5, "abc"},
      {"empty name", "|5::x", 5, ":x"},
      {"out of range is still returned", "|1000:", 1000, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string line = row.line;
    std::string name = kUntouched;
    std::string value = kUntouched;
    std::int32_t fieldNumber = -99;
    ParseDataLine(line, name, value, fieldNumber, false);
    EXPECT_EQ(fieldNumber, row.fieldNumber);
    EXPECT_EQ(name, "");
    EXPECT_EQ(value, kUntouched);
    EXPECT_EQ(line, row.rest);
  }
}

TEST(DataLineParser, FurtherCallsDeliverEachParameterUntilAnEmptyName) {
  struct Row {
    const char* name;
    std::string line;
    std::vector<std::pair<std::string, std::string>> params;
  };
  const Row rows[] = {
      {"three parameters", "|3:a:1|3:b:|3: c :3:4", {{"a", "1"}, {"b", ""}, {" c ", "3:4"}}},
      {"prefix without a name ends the line", "|1:a:x|1:zzz", {{"a", "x"}}},
      {"leading zeros repeated", "|01:a:1|01:b:2|1:c:3", {{"a", "1"}, {"b", "2|1:c:3"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string line = row.line;
    std::vector<std::pair<std::string, std::string>> got;
    std::string name;
    std::string value;
    std::int32_t fieldNumber = 0;
    // Each call consumes at least the prefix, so this ends.
    for (ParseDataLine(line, name, value, fieldNumber, false); !name.empty();
         ParseDataLine(line, name, value, fieldNumber, false)) {
      got.emplace_back(name.substr(1, name.size() - 2), value);
    }
    EXPECT_EQ(got, row.params);
  }
}

TEST(DataLineParser, ValueEncodingInBothModes) {
  const std::string symbolOpen = "{\\f3\\lang1033\\langfe1049\\langnp1033 ";
  struct Row {
    const char* name;
    std::string paramName;
    std::string value;
    bool rtf;
    std::string encoded;
  };
  const Row rows[] = {
      {"rtf escapes", "t", "\\a{", true, "\\'5Ca\\'7B"},
      {"closing brace", "t", "x}y", true, "x\\'7Dy"},
      {"every special byte grows by three", "t", "\\\\{}", true, "\\'5C\\'5C\\'7B\\'7D"},
      {"plain mode leaves specials", "t", "\\{}", false, "\\{}"},
      {"line break in rtf", "t", "one|EOL:two", true, "one{\\par}two"},
      {"line break in plain", "t", "one|EOL:two", false, "one\r\ntwo"},
      {"page breaks in rtf", "t", "|EOP:|EOP:", true, "{\\page}{\\page}"},
      {"page breaks in plain", "t", "|EOP:|EOP:", false, "\x0E\x0E"},
      {"inserted group is not escaped", "t", "\\|EOL:}", true, "\\'5C{\\par}\\'7D"},
      {"no new escape from neighbours", "t", "|EO|EOL:L:|EOP", false, "|EO\r\nL:|EOP"},
      {"escape keywords are upper case", "t", "|eol:|Eop:", false, "|eol:|Eop:"},
      {"symbol group", "_SYMx", "AB", true, symbolOpen + "\\'41\\'42 }"},
      {"symbol group outside rtf", "_SYMx", "AB", false, symbolOpen + "\\'41\\'42 }"},
      {"symbol name alone", "_SYM", "", false, symbolOpen + " }"},
      {"symbol escapes and high bytes are hex", "_SYM", "|EOL:{\xFF", true,
       symbolOpen + "\\'7C\\'45\\'4F\\'4C\\'3A\\'7B\\'FF }"},
      {"lower-case _sym is ordinary", "_symx", "\\|EOP:", true, "\\'5C{\\page}"},
      {"_SYM must start the name", "x_SYM", "{", true, "\\'7B"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string line = "|1:" + row.paramName + ":" + row.value;
    std::string name;
    std::string value;
    std::int32_t fieldNumber = 0;
    ParseDataLine(line, name, value, fieldNumber, row.rtf);
    EXPECT_EQ(ShowMarkers(name), ShowMarkers(Marker(row.paramName)));
    EXPECT_EQ(ShowMarkers(value), ShowMarkers(row.encoded));
  }
}

}  // namespace
}  // namespace brindale
