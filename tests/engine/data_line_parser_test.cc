/*
 * Runs tables of literal data lines through ParseDataRecord and compares what comes out with
 * hand-written results. The first test looks at how a line is split: its field number, then the
 * names and raw values that FieldsOf copies out of the record. The second goes one step further
 * and hands the parsed field's raw value and symbol name to EncodeValue, so its expected texts
 * depend on parser and encoder together. It also ties the parser's plain flag to what the encoder
 * returns.
 */
#include "engine/data_line_parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/value_encoding.h"
#include "tests/support/bytes.h"

namespace brindale {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;  // name, value as written

// Compared as a whole vector, so a missing, extra or swapped field fails, not just a wrong value.
Fields FieldsOf(const DataRecord& record) {
  Fields fields;
  for (const DataField& field : record.fields) {
    fields.emplace_back(std::string(field.name), std::string(field.rawValue));
  }
  return fields;
}

TEST(DataLineParser, SplitsPrefixNamesAndValues) {
  struct Row {
    const char* name;
    std::string line;
    // 0 when the number text does not parse, as in "|7 :". Values such as -1 and 1000 are expected
    // unchanged, so parsing applies no range limit.
    std::int32_t fieldNumber;
    Fields fields;
  };
  // A new parameter starts only where the line's own prefix text recurs. In
  // "|007:a:1|7:b:2|007:c:3" the prefix is "|007:", so "|7:b:2" stays in the value of a although 7
  // is the same number. In the last row the prefix has nine "|0" and the value is followed by ten:
  // the first belongs to the value and the match starts at the second.
  const Row rows[] = {
      {"parameter line", "|0:T:x", 0, {{"T", "x"}}},
      {"record with a second parameter", "|2:a:1|2:b:2", 2, {{"a", "1"}, {"b", "2"}}},
      {"prefix compared as text", "|007:a:1|7:b:2|007:c:3", 7, {{"a", "1|7:b:2"}, {"c", "3"}}},
      {"empty number text", "|:a:1", 0, {{"a", "1"}}},
      {"leading blank skipped", "| 7:a:1", 7, {{"a", "1"}}},
      {"trailing blank makes the number invalid", "|7 :a:1", 0, {{"a", "1"}}},
      {"hexadecimal number", "|$A:a:1", 10, {{"a", "1"}}},
      {"negative number returned as it is", "|-1:a:b", -1, {{"a", "b"}}},
      {"names are not trimmed", "|1: my name :v", 1, {{" my name ", "v"}}},
      {"name of blanks", "|1:  :v", 1, {{"  ", "v"}}},
      {"value with colons", "|0:t:12:30", 0, {{"t", "12:30"}}},
      {"empty value", "|2:a:|2:b:x", 2, {{"a", ""}, {"b", "x"}}},
      {"value ending the line with its prefix", "|2:a:x|2:", 2, {{"a", "x"}}},
      {"case kept", "|0:Title:X", 0, {{"Title", "X"}}},
      {"zero byte in a value", Bytes("|0:t:a\0b", 8), 0, {{"t", Bytes("a\0b", 3)}}},
      {"three parameters", "|3:a:1|3:b:|3: c :3:4", 3, {{"a", "1"}, {"b", ""}, {" c ", "3:4"}}},
      {"prefix without a name ends the line", "|1:a:x|1:zzz", 1, {{"a", "x"}}},
      {"leading zeros repeated", "|01:a:1|01:b:2|1:c:3", 1, {{"a", "1"}, {"b", "2|1:c:3"}}},
      {"marker bytes are ordinary",
       "|1:\x03:\x02|1:a\x03"
       "b:\x03",
       1,
       {{"\x03", "\x02"},
        {"a\x03"
         "b",
         "\x03"}}},
      {"no colon", "abc", 0, {}},
      {"colon first", ":a:b", 0, {}},
      {"no vertical bar first", "x|1:a:b", 0, {}},
      {"lower-case dos is no switch but no parameter either", "|dos:", 0, {}},
      {"prefix alone", "|5:", 5, {}},
      {"no colon after the name", "|5:abc", 5, {}},
      {"empty name", "|5::x", 5, {}},
      {"out of range is still returned", "|1000:", 1000, {}},
      {"long prefix, partial copies in the value",
       "|000000000000000000001:a:x|00000000000000000000|0000000000000000000001:b|"
       "000000000000000000001:c:y",
       1,
       {{"a", "x|00000000000000000000|0000000000000000000001:b"}, {"c", "y"}}},
      {"long prefix that overlaps itself",
       "|0|0|0|0|0|0|0|0|0:a:x|0|0|0|0|0|0|0|0|0|0:b:y",
       0,
       {{"a", "x|0"}, {"b", "y"}}},
  };
  // The second pass sends every row through one record in table order, so fields left over from an
  // earlier line show up: "no colon" expects none right after a row that yields two.
  for (const bool reused : {false, true}) {
    // A record kept from line to line caches the last prefix's number: it must follow each line.
    DataRecord record;
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (reused ? ", record reused" : ""));
      DataRecord fresh;
      DataRecord& used = reused ? record : fresh;
      // No row expects -99, so a parse that leaves the number unset fails.
      used.fieldNumber = -99;
      ParseDataRecord(row.line, used);
      EXPECT_EQ(used.fieldNumber, row.fieldNumber);
      EXPECT_EQ(FieldsOf(used), row.fields);
    }
  }
}

TEST(DataLineParser, ValueEncodingInBothModes) {
  // The final space ends the last control word, so it is there even when the value is empty.
  const std::string symbolOpen = "{\\f3\\lang1033\\langfe1049\\langnp1033 ";
  struct Row {
    const char* name;
    std::string paramName;
    std::string value;
    bool rtf;
    std::string encoded;
  };
  // Replaced text is not scanned again: "|EO|EOL:L:|EOP" loses only its middle "|EOL:", and the
  // pieces around it do not join into another keyword.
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
    // The value may hold colons, since the name ends at the first one, but a "|1:" inside it would
    // start a second field.
    const std::string line = "|1:" + row.paramName + ":" + row.value;
    DataRecord record;
    ParseDataRecord(line, record);
    // Must stop the test here, because the next line indexes the first field.
    ASSERT_EQ(record.fields.size(), 1u);
    const DataField& field = record.fields[0];
    EXPECT_EQ(field.name, row.paramName);
    const std::string encoded = EncodeValue(field.rawValue, field.symbolName, row.rtf);
    EXPECT_EQ(ShowMarkers(encoded), ShowMarkers(row.encoded));
    // A value the parser calls plain is written as it stands.
    if (field.plain && !field.symbolName) {
      // Symbol fields are left out because they gain a group around even an empty value.
      EXPECT_EQ(encoded, row.value);
    }
  }
}

}  // namespace
}  // namespace brindale
