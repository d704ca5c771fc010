#include "app/check/data_check.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/check/check.h"
#include "tests/support/check_findings.h"

namespace brindale {
namespace {

// Inputs that broken copies of the checker got wrong, with what the checker prints of each.
TEST(DataCheck, PrintsWhatBrokenCopiesGotWrong) {
  // In the row about another section, #D1# fills columns 1 to 4 and x column 5, so #A# is reported
  // at t:1:6. The record of field 1 gives B, which stands in section 2 alone, so two warnings come
  // out: nothing sets A, and B fills nothing. Two lines that set the unknown ZZ both count as
  // parameter lines, yet one warning at the first of them covers both. In the last row the END
  // after a space is an ordinary parameter, so the END right after #D1# is one too and is reported
  // at column 9.
  const FindingsRow rows[] = {
      {"field 999 is in range", "#A#", "|999:A:x\n",
       "d: 1 line, 0 parameter lines, 1 record line\n"
       "d:1:1: warning: the template has no section 999: records of field 999 are ignored (line "
       "1)\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"a name the template lacks is named once", "#A#", "|0:ZZ:1\n|0:ZZ:2\n",
       "d: 2 lines, 2 parameter lines, 0 record lines\n"
       "t:1:1: warning: no data line sets the parameter A\n"
       "d:1:1: warning: the template has no parameter ZZ; this line sets nothing\n"
       "0 errors, 2 warnings, 0 notes\n"},
      {"a name of another section", "#D1#x#A##D1##D2#x#B##D2#", "|1:B:x\n",
       "d: 1 line, 0 parameter lines, 1 record line\n"
       "t:1:6: warning: no data line sets the parameter A (no record of field 1 gives it)\n"
       "d:1:1: warning: B is not in section 1, so it fills no record's copy (line 1)\n"
       "0 errors, 2 warnings, 0 notes\n"},
      {"a parameter also after its section", "#D1##A##D1##A#", "|0:A:x\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "0 errors, 0 warnings, 0 notes\n"},
      {"a separator inside a section is the records' to set", "#D1##A##D1#", "|1:\n",
       "d: 1 line, 0 parameter lines, 1 record line\n"
       "t:1:5: warning: no data line sets the parameter A (no record of field 1 gives it)\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"a separator is one only where every directive of it is", "#D1##D1##END# #END#", "|1:\n",
       "d: 1 line, 0 parameter lines, 1 record line\n"
       "t:1:9: warning: no data line sets the parameter END\n"
       "0 errors, 1 warning, 0 notes\n"},
  };
  ExpectFindings(rows);
}

// Records of a band of rows that ends its table, one after another: each is a table of its own.
TEST(DataCheck, WarnsOfRecordsThatEachMakeATableOfTheirOwn) {
  // Section 1 holds a heading and a table's first row; section 2 holds the item row together with
  // the empty \pard\par paragraph that ends the table. The middle group {#D1##D2#} closes the one
  // and opens the other. Every character counts for the expected position: t:1:125 is the \row of
  // the item row, so text added before it moves the number in the first row below.
  const char* twoBands =
      "{\\rtf1 \\pard T\\par {#D1#}{}\\pard G #G#\\par \\trowd\\cellx1\\pard\\intbl H\\cell\\row "
      "{#D1##D2#}{}\\trowd\\cellx1\\pard\\intbl #I#\\cell\\row \\pard\\par {#D2#}{}\\pard "
      "End\\par}";
  const FindingsRow rows[] = {
      {"items in a row", twoBands, "|1:G:a\n|2:I:1\n|2:I:2\n|1:G:b\n|2:I:3\n|2:I:4\n",
       "d: 6 lines, 0 parameter lines, 6 record lines\n"
       "d:3:1: warning: this record of field 2 follows another one (line 2), and section 2 ends "
       "its table (it holds the table's end and the empty paragraph after it, at t:1:125): each "
       "record comes out as a table of its own; end the section at the end of its last row, before "
       "the table's end, so that the rows make one table that the text after it ends\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"one item per group", twoBands, "|1:G:a\n|2:I:1\n|1:G:b\n|2:I:3\n",
       "d: 4 lines, 0 parameter lines, 4 record lines\n"
       "0 errors, 0 warnings, 0 notes\n"},
      {"a totals band after the items",
       "{\\rtf1 {#D2#}{}\\trowd\\cellx1\\pard\\intbl #I#\\cell\\row "
       "{#D2##D3#}{}\\trowd\\cellx1\\pard\\intbl S\\cell\\row \\pard\\par {#D3#}{}\\pard "
       "End\\par}",
       "|2:I:1\n|2:I:2\n|3:\n",
       "d: 3 lines, 0 parameter lines, 3 record lines\n"
       "t:1:9: warning: there is no section of field 1, so no record writes the template head: the "
       "records come first and the head follows them at the end, unless a parameter line pulls it "
       "forward\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"a card per record",
       "{\\rtf1 {#D1#}{}\\trowd\\cellx1\\pard\\intbl #I#\\cell\\row \\pard "
       "Note\\par {#D1#}{}\\pard End\\par}",
       "|1:I:1\n|1:I:2\n",
       "d: 2 lines, 0 parameter lines, 2 record lines\n"
       "0 errors, 0 warnings, 0 notes\n"},
      {"rows and no paragraph",
       "{\\rtf1 {#D1#}{}\\trowd\\cellx1\\pard\\intbl #I#\\cell\\row "
       "{#D1#}{}\\pard End\\par}",
       "|1:I:1\n|1:I:2\n",
       "d: 2 lines, 0 parameter lines, 2 record lines\n"
       "0 errors, 0 warnings, 0 notes\n"},
      {"a plain template", "#D1#<tr><td>#I#</td></tr>\\row \\par#D1#", "|1:I:1\n|1:I:2\n",
       "d: 2 lines, 0 parameter lines, 2 record lines\n"
       "0 errors, 0 warnings, 0 notes\n"},
  };
  ExpectFindings(rows);
}

// AbiWord writes "#000000; ...#" in its cell properties, a destination no reader shows: left
// unset, the report drops it there unseen; only data that sets it, or a name that also shows,
// is worth a word.
TEST(DataCheck, WeighsNamesInsideHiddenDestinations) {
  // Between the two # signs of the cell properties stands "000000; s:", which cleaning leaves as
  // the name 000000s; the fourth row's data sets that name. A name counts as hidden when its whole
  // directive lies inside the {\* group, also in a group within it. In "#N}#" the group closes
  // before the directive does, so N is reported as unset at column 14. An escaped brace is text:
  // \{ opens no group, which leaves N visible, and \} closes none, which leaves it hidden. Without
  // {\rtf1 the same braces mean nothing and N is an ordinary parameter.
  const FindingsRow rows[] = {
      {"cell properties", "{\\rtf1 #A#{\\*\\abicellprops c:#000000; s:#}\\cell}", "|0:A:x\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "0 errors, 0 warnings, 0 notes\n"},
      {"in a section", "{\\rtf1 {#D1#}{}r{\\*\\abicellprops c:#000000; s:#}#B#\\par {#D1#}{}}",
       "|1:B:x\n",
       "d: 1 line, 0 parameter lines, 1 record line\n"
       "0 errors, 0 warnings, 0 notes\n"},
      {"inside a group inside it", "{\\rtf1 {\\*\\x {\\y #N#}}#A#}", "|0:A:x\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "0 errors, 0 warnings, 0 notes\n"},
      {"set by a parameter line", "{\\rtf1 #A#{\\*\\abicellprops c:#000000; s:#}\\cell}",
       "|0:A:x\n|0:000000s:y\n",
       "d: 2 lines, 2 parameter lines, 0 record lines\n"
       "d:2:1: warning: this line sets the parameter 000000s, which the template holds only inside "
       "the RTF group \"{\\*\\abicellprops\" (t:1:11), whose text no reader shows: the report "
       "writes the value there, unseen\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"set by a record", "{\\rtf1 {#D1#}{}r{\\*\\x #N#}\\par {#D1#}{}}", "|1:N:y\n",
       "d: 1 line, 0 parameter lines, 1 record line\n"
       "d:1:1: warning: this line sets the parameter N, which the template holds only inside the "
       "RTF group \"{\\*\\x\" (t:1:17), whose text no reader shows: the report writes the value "
       "there, unseen\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"also where it shows", "{\\rtf1 {\\*\\x #N#}#N#}", "|0:A:x\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "t:1:14: warning: no data line sets the parameter N\n"
       "d:1:1: warning: the template has no parameter A; this line sets nothing\n"
       "0 errors, 2 warnings, 0 notes\n"},
      {"a group that shows", "{\\rtf1 {\\b #N#}#A#}", "|0:A:x\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "t:1:12: warning: no data line sets the parameter N\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"closed before the name ends", "{\\rtf1 {\\*\\x #N}#}", "|0:A:x\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "t:1:14: warning: no data line sets the parameter N\n"
       "d:1:1: warning: the template has no parameter A; this line sets nothing\n"
       "0 errors, 2 warnings, 0 notes\n"},
      {"closed before the name", "{\\rtf1 {\\*\\x a}#N#}", "|0:A:x\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "t:1:16: warning: no data line sets the parameter N\n"
       "d:1:1: warning: the template has no parameter A; this line sets nothing\n"
       "0 errors, 2 warnings, 0 notes\n"},
      {"an escaped brace", "{\\rtf1 \\{\\*\\x #N#}", "|0:A:x\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "t:1:15: warning: no data line sets the parameter N\n"
       "d:1:1: warning: the template has no parameter A; this line sets nothing\n"
       "0 errors, 2 warnings, 0 notes\n"},
      {"an escaped brace inside", "{\\rtf1 {\\*\\x \\}#N#}#A#}", "|0:A:x\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "0 errors, 0 warnings, 0 notes\n"},
      {"a plain template", "{\\*\\x #N#}#A#", "|0:A:x\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "t:1:7: warning: no data line sets the parameter N\n"
       "0 errors, 1 warning, 0 notes\n"},
  };
  ExpectFindings(rows);
}

// A name the compiler reads as a keyword is never a parameter: the data's value shows nowhere,
// and the data line says so once, naming the template's directive.
TEST(DataCheck, WarnsOfDataThatSetsAKeyword) {
  struct Row {
    const char* name;
    const char* templateText;
    const char* data;
    const char* findings;
  };
  const Row rows[] = {
      {"a column called DATE", "#D1##NO# #DATE#\n#D1#", "|1:NO:1|1:DATE:01.02.2020\n|1:NO:2\n",
       "d: 2 lines, 0 parameter lines, 2 record lines\n"
       "d:1:1: warning: DATE cannot be a parameter name: the template's #DATE# (t:1:10) is "
       "today's date, in every copy of section 1, whatever the data says, so this value shows "
       "nowhere (line 1); to fill it from the data, give it another name in both files, such as "
       "DATE_\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"a formatted keyword on parameter lines", "{\\rtf1 {\\b D}ATE: #{\\b DATE}#}",
       "|0:DATE:x\n|0:DATE:y\n",
       "d: 2 lines, 2 parameter lines, 0 record lines\n"
       "d:1:1: warning: DATE cannot be a parameter name: the template's #{\\b DATE}# (t:1:19) is "
       "today's date, whatever the data says, so this value shows nowhere (lines 1 and 2); to "
       "fill it from the data, give it another name in both files, such as DATE_\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"a keyword the template does not write", "#A#", "|0:A:x\n|0:TIME:12:00\n",
       "d: 2 lines, 2 parameter lines, 0 record lines\n"
       "d:2:1: warning: TIME cannot be a parameter name: a directive #TIME# is the time of the "
       "run, so this value shows nowhere (line 2); to fill it from the data, give it another name "
       "in both files, such as TIME_\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"a page break", "#A##EOP#", "|0:A:x\n|0:EOP:y\n",
       "d: 2 lines, 2 parameter lines, 0 record lines\n"
       "d:2:1: warning: EOP cannot be a parameter name: the template's #EOP# (t:1:4) is a page "
       "break, whatever the data says, so this value shows nowhere (line 2); to fill it from the "
       "data, give it another name in both files, such as EOP_\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"a field name", "#D1##A##D1#", "|1:A:x|1:D1:y\n",
       "d: 1 line, 0 parameter lines, 1 record line\n"
       "d:1:1: warning: D1 cannot be a parameter name: the template's #D1# (t:1:1) is the start "
       "or end of section 1, whatever the data says, so this value shows nowhere (line 1); to "
       "fill it from the data, give it another name in both files, such as D1_\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"a font file", "#FONT=a.ttf#", "|0:FONT=a.ttf:x\n|0:attf:y\n",
       "d: 2 lines, 2 parameter lines, 0 record lines\n"
       "d:1:1: warning: FONT=a.ttf cannot be a parameter name: the template's #FONT=a.ttf# (t:1:1) "
       "is a font file to register, whatever the data says, so this value shows nowhere (line "
       "1); to fill it from the data, give it another name in both files, one that does not "
       "begin with \"FONT=\"\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"a delimiter change", "#@$#$A$", "|0:@$:x\n|0:A:y\n",
       "d: 2 lines, 2 parameter lines, 0 record lines\n"
       "d:1:1: warning: @$ cannot be a parameter name: the template's #@$# (t:1:1) is a change of "
       "the delimiter, whatever the data says, so this value shows nowhere (line 1); to fill it "
       "from the data, give it another name in both files, one that does not begin with \"@\"\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"lower case is a name", "#date#", "|0:date:x\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "t:1:1: note: \"date\" is a parameter: the keyword DATE is written in upper case\n"
       "0 errors, 0 warnings, 1 note\n"},
      {"a longer name is a name", "#DATE1#", "|0:DATE1:x\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "0 errors, 0 warnings, 0 notes\n"},
  };
  for (const Row& row : rows) {
    // Adds the row's name to a failure inside this turn of the loop; the long expected texts alone
    // would not tell quickly which row differs.
    SCOPED_TRACE(row.name);
    // Findings gives the output as one text, so an extra finding, another order or a wrong total
    // fails the row as surely as a changed word.
    EXPECT_EQ(Findings(row.templateText, row.data), row.findings);
  }
}

// Records of a later section written while the text before it still waits in the template come
// out ahead of that text: the record line says which text, which line writes it and what to do.
TEST(DataCheck, WarnsOfRecordsThatOvertakeTheTextBeforeTheirSection) {
  struct Row {
    const char* name;
    const char* templateText;
    const char* data;
    const char* findings;
  };
  const Row rows[] = {
      {"text with no parameter of its own", "#D1#r#D1#Payments#D2#p#D2#", "|1:\n|2:\n",
       "d: 2 lines, 0 parameter lines, 2 record lines\n"
       "d:2:1: warning: this record of field 2 comes out before the text between sections 1 and 2 "
       "(\"Payments\"), which has not been written yet: only the end of the data writes it, after "
       "every record from this line on; no parameter line can write it in its place, since it "
       "holds no parameter of its own: add one, such as #BEFORE2#, and give \"|0:BEFORE2:\" before "
       "this line\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"a parameter line after the records", "#D1#r#D1##T#Payments#D2#p#D2#", "|1:\n|2:\n|0:T:x\n",
       "d: 3 lines, 1 parameter line, 2 record lines\n"
       "d:2:1: warning: this record of field 2 comes out before the text between sections 1 and 2 "
       "(\"#T#Payments\"), which has not been written yet: line 3 writes it only then, after every "
       "record from this line on; give line 3 before this line\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"the template's order", "#D1#r#D1##T#Payments#D2#p#D2#", "|1:\n|0:T:x\n|2:\n",
       "d: 3 lines, 1 parameter line, 2 record lines\n"
       "0 errors, 0 warnings, 0 notes\n"},
      {"a line that pulls past two texts", "#D1#r#D1##T1#A#D2#p#D2##T2#B#D3#q#D3#",
       "|1:\n|2:\n|3:\n|0:T2:x\n",
       "d: 4 lines, 1 parameter line, 3 record lines\n"
       "t:1:10: note: no data line sets the parameter T1: right after a field directive it is "
       "taken for a separator, and the report leaves it out\n"
       "d:2:1: warning: this record of field 2 comes out before the text between sections 1 and 2 "
       "(\"#T1#A\"), which has not been written yet: line 4 writes it only then, after every "
       "record from this line on; a parameter line for T1 before this line (\"|0:T1:\" and its "
       "value) writes it in its place\n"
       "d:3:1: warning: this record of field 3 comes out before the text between sections 2 and 3 "
       "(\"#T2#B\"), which has not been written yet: line 4 writes it only then, after every "
       "record from this line on; give line 4 before this line\n"
       "0 errors, 2 warnings, 1 note\n"},
      {"a page break between the sections", "#D1#r#D1##EOP##D2#p#D2#", "|1:\n|2:\n",
       "d: 2 lines, 0 parameter lines, 2 record lines\n"
       "d:2:1: warning: this record of field 2 comes out before the text between sections 1 and 2 "
       "(\"#EOP#\"), which has not been written yet: only the end of the data writes it, after "
       "every record from this line on; no parameter line can write it in its place, since it "
       "holds no parameter of its own: add one, such as #BEFORE2#, and give \"|0:BEFORE2:\" "
       "before this line\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"bands", "#D1#h#D1##D2#i#D2#", "|1:\n|2:\n|1:\n|2:\n",
       "d: 4 lines, 0 parameter lines, 4 record lines\n"
       "0 errors, 0 warnings, 0 notes\n"},
      {"formatting only", "{\\rtf1 {#D1#}{}r{#D1#}{}\\par\\pard {#D2#}{}p{#D2#}{}}", "|1:\n|2:\n",
       "d: 2 lines, 0 parameter lines, 2 record lines\n"
       "0 errors, 0 warnings, 0 notes\n"},
      {"Cyrillic text",
       "{\\rtf1\\ansi\\ansicpg1251 "
       "{#D1#}{}r{#D1#}{}{\\'cf\\'eb\\'e0\\u1090?\\par}{#D2#}{}p{#D2#}{}}",
       "|1:\n|2:\n",
       "d: 2 lines, 0 parameter lines, 2 record lines\n"
       "d:2:1: warning: this record of field 2 comes out before the text between sections 1 and 2 "
       "(\"Плат\"), which has not been written yet: only the end of the data writes it, after "
       "every record from this line on; no parameter line can write it in its place, since it "
       "holds no parameter of its own: add one, such as #BEFORE2#, and give \"|0:BEFORE2:\" before "
       "this line\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"a section inside another", "#D1#a#D2#b#D2#c#D1#X#D3#d#D3#", "|1:\n|3:\n",
       "d: 2 lines, 0 parameter lines, 2 record lines\n"
       "t:1:6: warning: section 2 lies inside section 1: its records are written on their own, "
       "never inside the copies of section 1\n"
       "d:2:1: warning: this record of field 3 comes out before the text between sections 1 and 3 "
       "(\"X\"), which has not been written yet: only the end of the data writes it, after every "
       "record from this line on; no parameter line can write it in its place, since it holds no "
       "parameter of its own: add one, such as #BEFORE3#, and give \"|0:BEFORE3:\" before this "
       "line\n"
       "0 errors, 2 warnings, 0 notes\n"},
      {"an optional section left out", "#D1#a#D1#X#D2#b#D2#Y#D3#c#D3#", "|1:\n|3:\n",
       "d: 2 lines, 0 parameter lines, 2 record lines\n"
       "d:2:1: warning: this record of field 3 comes out before the text between sections 1 and 2 "
       "(\"X\"), which has not been written yet: only the end of the data writes it, after every "
       "record from this line on; no parameter line can write it in its place, since it holds no "
       "parameter of its own: add one, such as #BEFORE2#, and give \"|0:BEFORE2:\" before this "
       "line\n"
       "d:2:1: warning: this record of field 3 comes out before the text between sections 2 and 3 "
       "(\"Y\"), which has not been written yet: only the end of the data writes it, after every "
       "record from this line on; no parameter line can write it in its place, since it holds no "
       "parameter of its own: add one, such as #BEFORE3#, and give \"|0:BEFORE3:\" before this "
       "line\n"
       "0 errors, 2 warnings, 0 notes\n"},
      {"the first record of a later section", "#D1#a#D1#X#D2#b#D2#", "|2:\n|1:\n",
       "d: 2 lines, 0 parameter lines, 2 record lines\n"
       "d:1:1: warning: this record of field 2 comes out before the text between sections 1 and 2 "
       "(\"X\"), which has not been written yet: only the end of the data writes it, after every "
       "record from this line on; no parameter line can write it in its place, since it holds no "
       "parameter of its own: add one, such as #BEFORE2#, and give \"|0:BEFORE2:\" before this "
       "line\n"
       "0 errors, 1 warning, 0 notes\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Findings(row.templateText, row.data), row.findings);
  }
}

// A data file that fails while it is read is an error, told where it failed, and so is a
// template whose end cannot be tested: neither may pass for a short or an empty file.
TEST(DataCheck, TellsAFileThatFailsWhileItIsRead) {
  struct Row {
    const char* name;
    // Calls are counted by kind: opens, reads and end tests each have their own count. That is why
    // 2 reaches the data file for kOpen and kRead, while kAtEnd needs 3 to get there.
    PlatformOp op;
    int nth;  // counted from the template's first call
    const char* told;
  };
  // The template is read first, and with its short text it takes one open, one read and two end
  // tests. So the second open and the second read belong to the data file, and so does the third
  // end test, the one before its first line; the first end test is the template's. A change in how
  // often the template's file is read or tested shifts these numbers.
  const Row rows[] = {
      {"a data read fails", PlatformOp::kRead, 2,
       "d:1:1: error: the data file could not be read past this line\n"},
      {"the data file's end test fails", PlatformOp::kAtEnd, 3,
       "d: error: the end of the data file could not be tested before its first line; brindale "
       "stops there with code 217\n"},
      {"the template's end test fails", PlatformOp::kAtEnd, 1,
       "t: error: cannot read the template file: error 5\n"},
      {"the data file cannot be opened", PlatformOp::kOpen, 2,
       "d: error: cannot open the data file: error 5\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new fake per row keeps the call counts and the planned failure of one row out of the next.
    DroppingFake fake;
    // The template's one parameter is set by the data's one line, so the pair gives no finding of
    // its own; what the row looks for comes from the failing call.
    fake.AddFile("t", "#A#");
    fake.AddFile("d", "|0:A:x\n");
    // Has to come before RunCheck, since the calls it counts are made there.
    fake.FailNth(row.op, row.nth, true);
    CheckRequest request;
    request.templateFile = "t";
    request.dataFile = "d";
    // Turns the system's error number into text; two of the messages, for the template's end test
    // and for the data file's open, end with it as "error 5". The lambda holds the fake by
    // reference, which works because the fake lives until the end of this turn of the loop and
    // RunCheck is called within it.
    request.errorText = [&fake](int osError) { return fake.ErrorText(osError); };
    std::ostringstream out;
    // The code is checked as well as the text, since either could be right without the other.
    EXPECT_EQ(RunCheck(request, fake, out), kCheckErrors);
    // Looks for the one message and leaves the rest of the output open; when it is missing, the
    // failure shows all that was printed.
    EXPECT_NE(out.str().find(row.told), std::string::npos) << out.str();
  }
}

// A value's line break begins a paragraph with the formatting of the one it is in: in a paragraph
// with a page break before it, every line of the value starts a page. The warning says in which
// copies, and offers --fix only where --fix writes the break so that the lines do not repeat it.
TEST(DataCheck, WarnsOfALineBreakValueInAParagraphThatBreaksThePage) {
  // Ends the warnings for which --fix has no cure; the first row, which --fix can repair, ends in
  // its own bracketed text instead. It closes the line, so a row goes straight on with the totals.
  // Being a plain array, it cannot be joined to a string literal with +; the sums in the rows work
  // because a std::string comes in before it.
  const char kKeepOut[] =
      "; keep the value out of that paragraph: give the paragraph with the page break text of its "
      "own (a date, a heading) and the value a paragraph after it\n";
  // The part that these warnings share. A row puts the place and the value before it, as in
  // "t:1:40: warning: the value of A (d:1)", and the copies concerned after it, since it stops
  // right after "so ".
  const std::string breaks =
      " has line breaks (|EOL:) and lands in a paragraph that breaks the page before it; each "
      "line break begins a paragraph of the same formatting, so ";
  // The section opens inside the paragraph that has \pagebb and closes inside one that begins with
  // a bare \pard. The first copy's value therefore lands in the page-break paragraph, while a
  // second copy starts in the plain one where the first ended, so the first copy alone is named.
  // #D1# starts at column 36 and #A# at column 40, which are the two positions the expected texts
  // give.
  const std::string lettersAsTyped =
      "{\\rtf1 \\pard Head\\par \\pard\\pagebb{#D1##A#}\\par \\pard x\\par \\pard{#D1#}\\par}";
  // The warning about the section itself, whatever its values are. Both rows that use
  // lettersAsTyped expect it. In the |EOP: row it is the one finding left, which shows that the
  // warning about line breaks has gone and nothing else has.
  const std::string ownPageBreak =
      "t:1:36: warning: section 1 begins and ends inside paragraphs of different formatting: with "
      "no record, the paragraph at line 1 takes this block's formatting; with records, every copy "
      "after the first loses the page break before its first paragraph and runs on from the copy "
      "before it (--fix moves its field directives to the starts of the rows or paragraphs)\n";
  const std::string rows[][4] = {
      {"typed after the page break: the first letter, and --fix repairs it", lettersAsTyped,
       "|1:A:a|EOL:b\n|1:A:c\n",
       "d: 2 lines, 0 parameter lines, 2 record lines\n" + ownPageBreak +
           "t:1:40: warning: the value of A (d:1)" + breaks +
           "in the first copy of section 1 every line of the value starts a page of its own "
           "(--fix writes the page break as a page break at the paragraph's start, which the "
           "lines do not repeat)\n0 errors, 2 warnings, 0 notes\n"},
      {"a page break of its own is no line break's", lettersAsTyped, "|1:A:a|EOP:b\n",
       "d: 1 line, 0 parameter lines, 1 record line\n" + ownPageBreak +
           "0 errors, 1 warning, 0 notes\n"},
      {"at the start of the text: every letter, which --fix cannot mend",
       "{\\rtf1 {#D1#}{}\\pard\\pagebb{#A#}\\par \\pard x\\par {#D1#}{}\\pard{}\\par}",
       "|1:A:a\n|1:A:b|EOL:c\n",
       "d: 2 lines, 0 parameter lines, 2 record lines\nt:1:29: warning: the value of A (d:2)" +
           breaks + "in every copy of section 1 every line of the value starts a page of its own" +
           kKeepOut + "0 errors, 1 warning, 0 notes\n"},
      {"the page break written at the paragraph's start, as --fix writes it",
       "{\\rtf1 \\pard Head\\par {#D1#}{}\\pard{\\page}{#A#}\\par \\pard x\\par "
       "{#D1#}{}\\pard{}\\par}",
       "|1:A:a|EOL:b\n",
       "d: 1 line, 0 parameter lines, 1 record line\n0 errors, 0 warnings, 0 notes\n"},
      {"a later paragraph of the section",
       "{\\rtf1 \\pard a\\par {#D1#}{}\\pard x\\par \\pard\\pagebb #A#\\par {#D1#}{}\\pard y\\par}",
       "|1:A:a|EOL:b\n",
       "d: 1 line, 0 parameter lines, 1 record line\nt:1:53: warning: the value of A (d:1)" +
           breaks + "in every copy of section 1 every line of the value starts a page of its own" +
           kKeepOut + "0 errors, 1 warning, 0 notes\n"},
      {"a section that ends where it began breaks the page in every copy",
       "{\\rtf1 \\pard Head\\par \\pard\\pagebb{#D1##A#}\\par \\pard x\\par "
       "\\pard\\pagebb{#D1#}\\par}",
       "|1:A:a|EOL:b\n",
       "d: 1 line, 0 parameter lines, 1 record line\nt:1:40: warning: the value of A (d:1)" +
           breaks + "in every copy of section 1 every line of the value starts a page of its own" +
           kKeepOut + "0 errors, 1 warning, 0 notes\n"},
      {"without records, a parameter line", "{\\rtf1 \\pard\\pagebb #T#\\par \\pard b\\par}",
       "|0:T:a|EOL:b\n",
       "d: 1 line, 1 parameter line, 0 record lines\nt:1:21: warning: the value of T (d:1)" +
           breaks + "every line of the value starts a page of its own" + kKeepOut +
           "0 errors, 1 warning, 0 notes\n"},
      {"the page break ends with its paragraph", "{\\rtf1 \\pard\\pagebb a\\par \\pard #T#\\par}",
       "|0:T:a|EOL:b\n",
       "d: 1 line, 1 parameter line, 0 record lines\n0 errors, 0 warnings, 0 notes\n"},
      {"a symbol's value has no line break", "{\\rtf1 \\pard\\pagebb #_SYMX#\\par}",
       "|0:_SYMX:a|EOL:b\n",
       "d: 1 line, 1 parameter line, 0 record lines\n0 errors, 0 warnings, 0 notes\n"},
      {"a record's value fills only its section",
       "{\\rtf1 \\pard{#D1##T#}\\par\\pard{#D1#}\\par \\pard\\pagebb #T#\\par}", "|1:T:a|EOL:b\n",
       "d: 1 line, 0 parameter lines, 1 record line\n0 errors, 0 warnings, 0 notes\n"},
      {"a plain template has no paragraphs", "\\pagebb #T#", "|0:T:a|EOL:b\n",
       "d: 1 line, 1 parameter line, 0 record lines\n0 errors, 0 warnings, 0 notes\n"},
  };
  // The binding takes the four strings by position, so a row must keep the order name, template,
  // data, findings; all four have the same type, and the compiler would not notice a swap.
  for (const auto& [name, templateText, data, findings] : rows) {
    SCOPED_TRACE(name);
    // Findings is given its data as a character pointer in the other tests too; the row's string
    // keeps this one valid for the call.
    EXPECT_EQ(Findings(templateText, data.c_str()), findings);
  }
}

// Fonts without a character set in a document without a code page show Windows-1251 data as
// Western letters.
TEST(DataCheck, WarnsOfCyrillicDataUnderFontsWithoutACharset) {
  struct Row {
    const char* name;
    // The warning needs three things at once: an RTF template, neither a code page nor a charset
    // for the value's font, and data with bytes of 0x80 and above. The last four rows take away
    // one each: by \ansicpg1251, by \fcharset0, by Ivanov in ASCII, or by a template that is not
    // RTF.
    const char* templateText;
    // The data is written as single bytes: \xC8\xE2\xE0\xED\xEE\xE2 is Иванов in Windows-1251, and
    // \x88\xA2\xA0\xAD\xAE\xA2 spells the same name in the DOS code page 866. A \x escape takes in
    // all the hex digits that follow it, so in a new row a byte followed by a digit or a letter
    // from A to F has to end its string literal; the compiler joins the pieces again.
    const char* data;
    // The warning shows a word of the data twice, as it is meant and as a Western reader draws the
    // same bytes: C8 is И in Windows-1251 and È in Windows-1252, E2 is в and â. From "Иванов И."
    // it quotes just the first word.
    const char* findings;
  };
  const Row rows[] = {
      {"pandoc -s with Windows-1251 data",
       "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 \\fswiss Helvetica;}}\n{\\pard Dear #NAME#,\\par}\n}",
       "|0:NAME:\xC8"
       "\xE2"
       "\xE0"
       "\xED"
       "\xEE"
       "\xE2"
       " \xC8"
       ".\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "t:1:19: warning: the fonts declare no character set (\\fcharset) and the document no code "
       "page (\\ansicpg), so viewers read the data's Windows-1251 text as Western letters: "
       "\"Иванов\" (d:1) shows as \"Èâàíîâ\"; write \\ansicpg1251 after \"{\\rtf1\\ansi\" in the "
       "template's first line (--fix writes it), or save the template as RTF from a word "
       "processor\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"the same after |DOS:",
       "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 \\fswiss Helvetica;}}\n{\\pard Dear #NAME#,\\par}\n}",
       "|DOS:\n|0:NAME:\x88"
       "\xA2"
       "\xA0"
       "\xAD"
       "\xAE"
       "\xA2"
       "\n",
       "d: 2 lines, 1 parameter line, 0 record lines\n"
       "t:1:19: warning: the fonts declare no character set (\\fcharset) and the document no code "
       "page (\\ansicpg), so viewers read the data's Windows-1251 text as Western letters: "
       "\"Иванов\" (d:2) shows as \"Èâàíîâ\"; write \\ansicpg1251 after \"{\\rtf1\\ansi\" in the "
       "template's first line (--fix writes it), or save the template as RTF from a word "
       "processor\n"
       "0 errors, 1 warning, 0 notes\n"},
      // Where some fonts declare a charset, the one a value is set in tells.
      {"a value in a font without a charset beside one with",
       "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fcharset0 Serif;}{\\f1 Sans;}}\n{\\f1 #NAME#}\\par}",
       "|0:NAME:\xC8"
       "\xE2"
       "\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "t:1:31: note: 1 charset declaration \"\\fcharset0\" (Western) will be written as "
       "\"\\fcharset204\" (Cyrillic)\n"
       "t:2:6: warning: the font of NAME declares no character set (\\fcharset) and the document "
       "no code page (\\ansicpg), so viewers read the data's Windows-1251 text as Western letters: "
       "\"Ив\" (d:1) shows as \"Èâ\"; write \\ansicpg1251 after \"{\\rtf1\\ansi\" in the "
       "template's first line (--fix writes it), or save the template as RTF from a word "
       "processor\n"
       "0 errors, 1 warning, 1 note\n"},
      {"values only in fonts with a charset",
       "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fcharset0 Serif;}{\\f1 Sans;}}\n{\\f1 x}#NAME#\\par}",
       "|0:NAME:\xC8"
       "\xE2"
       "\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "t:1:31: note: 1 charset declaration \"\\fcharset0\" (Western) will be written as "
       "\"\\fcharset204\" (Cyrillic)\n"
       "0 errors, 0 warnings, 1 note\n"},
      {"a value in a font of another charset, no code page",
       "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fcharset238 Serif;}}\n#NAME#\\par}",
       "|0:NAME:\xC8"
       "\xE2"
       "\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "d:1:1: warning: bytes of 0x80 and above are read in ANSI mode and copied as they are, "
       "while "
       "the font of NAME (t:2:1) declares the character set 238 (\\fcharset238), so they will show "
       "as that character set's letters there\n"
       "0 errors, 1 warning, 0 notes\n"},
      // Its own letter would change with the code page, so --fix leaves it.
      {"a Western letter of the template's own",
       "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 \\fswiss Helvetica;}}\n{\\pard Ch\\'e8re #NAME#,"
       "\\par}\n}",
       "|0:NAME:\xC8"
       "\xE2"
       "\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "t:1:19: warning: the fonts declare no character set (\\fcharset) and the document no code "
       "page (\\ansicpg), so viewers read the data's Windows-1251 text as Western letters: "
       "\"Ив\" (d:1) shows as \"Èâ\"; write \\ansicpg1251 after \"{\\rtf1\\ansi\" in the "
       "template's first line, or save the template as RTF from a word processor\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"a declared code page",
       "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0 \\fswiss Helvetica;}}\n{\\pard Dear "
       "#NAME#,\\par}\n}",
       "|0:NAME:\xC8"
       "\xE2"
       "\xE0"
       "\xED"
       "\xEE"
       "\xE2"
       "\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "0 errors, 0 warnings, 0 notes\n"},
      {"a declared charset",
       "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fcharset0 \\fswiss Helvetica;}}\n{\\pard Dear "
       "#NAME#,\\par}\n}",
       "|0:NAME:\xC8"
       "\xE2"
       "\xE0"
       "\xED"
       "\xEE"
       "\xE2"
       "\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "t:1:31: note: 1 charset declaration \"\\fcharset0\" (Western) will be written as "
       "\"\\fcharset204\" (Cyrillic)\n"
       "0 errors, 0 warnings, 1 note\n"},
      {"ASCII data",
       "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 \\fswiss Helvetica;}}\n{\\pard Dear #NAME#,\\par}\n}",
       "|0:NAME:Ivanov\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "0 errors, 0 warnings, 0 notes\n"},
      {"a plain template", "Dear #NAME#",
       "|0:NAME:\xC8"
       "\xE2"
       "\xE0"
       "\xED"
       "\xEE"
       "\xE2"
       "\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "0 errors, 0 warnings, 0 notes\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Findings(row.templateText, row.data), row.findings);
  }
}

// A name of Cyrillic letters written in RTF escapes is kept as written, so the data's
// Windows-1251 spelling of the same letters never fills it: one finding ties the two.
TEST(DataCheck, TiesANameInEscapesToTheDataLineSpellingItsLetters) {
  // In the templates that begin "{\rtf1\ansi\ansicpg1252 Dear " the name starts at column 30:
  // "{\rtf1\ansi" is 11 characters, \ansicpg1252 takes columns 12 to 23, and the space and "Dear "
  // end at 29. The note about the code page points at column 12 for the same reason.
  struct Row {
    const char* name;
    const char* templateText;
    // \xD4\xC8\xCE is ФИО in Windows-1251, which matches neither spelling of the template byte for
    // byte. The rows without a warning spell what the engine keeps instead: the escapes
    // themselves, or u1060u1048u1054.
    const char* data;
    // When the letters match, one finding stands in for the two that an unmatched name gives. With
    // ИМЯ in the data and ФИО in the template the letters differ, and both come out: no line sets
    // the parameter, and the data line sets nothing.
    const char* findings;
  };
  const Row rows[] = {
      {"LibreOffice's escapes and a parameter line",
       "{\\rtf1\\ansi\\ansicpg1252 Dear #\\u1060\\'3f\\u1048\\'3f\\u1054\\'3f#!}",
       "|0:\xD4"
       "\xC8"
       "\xCE"
       ":x\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "t:1:12: note: the template declares code page 1252, while Brindale's text is Windows-1251 "
       "and the engine changes only \"\\fcharset0\" to \"\\fcharset204\": readers that go by the "
       "code page show Cyrillic as its letters; declare \\ansicpg1251\n"
       "t:1:30: warning: the parameter name \"\\u1060\\'3f\\u1048\\'3f\\u1054\\'3f\" is \"ФИО\" "
       "written in RTF escapes, which the engine keeps as they are written, so the data's \"ФИО\" "
       "(d:1) does not fill it and the report leaves it out; Brindale reads letters outside A to Z "
       "in a name only as escapes: name the parameter in Latin letters in both files, or write the "
       "name in the data as the template has it, \"\\u1060\\'3f\\u1048\\'3f\\u1054\\'3f\""
       " (brindale-data --template TEMPLATE writes a spreadsheet's columns so)\n"
       "d:1:1: warning: bytes of 0x80 and above are read in ANSI mode and copied as they are, "
       "while the template declares code page 1252 (t:1:12), and the font of "
       "\\u1060\\'3f\\u1048\\'3f\\u1054\\'3f (t:1:30) declares no character set: they will show "
       "as that code page's letters\n"
       "0 errors, 2 warnings, 1 note\n"},
      {"a record field", "{\\rtf1 #D1#{}#\\u1060\\'3f\\u1048\\'3f\\u1054\\'3f##D1#{}}",
       "|1:\xD4"
       "\xC8"
       "\xCE"
       ":x\n",
       "d: 1 line, 0 parameter lines, 1 record line\n"
       "t:1:8: warning: section 1 opens more groups than it closes, or fewer: every copy changes "
       "the formatting of the text after it (move its field directives to the starts of the rows "
       "or paragraphs; --fix cannot, and says why)\n"
       "t:1:14: warning: the parameter name \"\\u1060\\'3f\\u1048\\'3f\\u1054\\'3f\" is \"ФИО\" "
       "written in RTF escapes, which the engine keeps as they are written, so the data's \"ФИО\" "
       "(d:1) does not fill it and the report leaves it out; Brindale reads letters outside A to Z "
       "in a name only as escapes: name the parameter in Latin letters in both files, or write the "
       "name in the data as the template has it, \"\\u1060\\'3f\\u1048\\'3f\\u1054\\'3f\""
       " (brindale-data --template TEMPLATE writes a spreadsheet's columns so)\n"
       "0 errors, 2 warnings, 0 notes\n"},
      {"hex escapes of a Cyrillic document", "{\\rtf1\\ansi\\ansicpg1251 Dear #\\'d4\\'c8\\'ce#!}",
       "|0:\xD4"
       "\xC8"
       "\xCE"
       ":x\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "t:1:30: warning: the parameter name \"\\'d4\\'c8\\'ce\" is \"ФИО\" written in RTF escapes, "
       "which the engine keeps as they are written, so the data's \"ФИО\" (d:1) does not fill it "
       "and the report leaves it out; Brindale reads letters outside A to Z in a name only as "
       "escapes: name the parameter in Latin letters in both files, or write the name in the data "
       "as the template has it, \"\\'d4\\'c8\\'ce\""
       " (brindale-data --template TEMPLATE writes a spreadsheet's columns so)\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"letters and a digit", "{\\rtf1 #\\u1060\\'3f_1#}",
       "|0:\xD4"
       "_1:x\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "t:1:8: warning: the parameter name \"\\u1060\\'3f_1\" is \"Ф_1\" written in RTF escapes, "
       "which the engine keeps as they are written, so the data's \"Ф_1\" (d:1) does not fill it "
       "and the report leaves it out; Brindale reads letters outside A to Z in a name only as "
       "escapes: name the parameter in Latin letters in both files, or write the name in the data "
       "as the template has it, \"\\u1060\\'3f_1\""
       " (brindale-data --template TEMPLATE writes a spreadsheet's columns so)\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"the data spells the template's escapes",
       "{\\rtf1\\ansi\\ansicpg1252 Dear #\\u1060\\'3f\\u1048\\'3f\\u1054\\'3f#!}",
       "|0:\\u1060\\'3f\\u1048\\'3f\\u1054\\'3f:x\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "t:1:12: note: the template declares code page 1252, while Brindale's text is Windows-1251 "
       "and the engine changes only \"\\fcharset0\" to \"\\fcharset204\": readers that go by the "
       "code page show Cyrillic as its letters; declare \\ansicpg1251\n"
       "0 errors, 0 warnings, 1 note\n"},
      {"a Cyrillic document's Unicode escapes",
       "{\\rtf1\\ansi\\ansicpg1251 Dear #\\u1060\\'3f\\u1048\\'3f\\u1054\\'3f#!}",
       "|0:\xD4\xC8\xCE:x\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "t:1:30: warning: the parameter name \"\\u1060\\'3f\\u1048\\'3f\\u1054\\'3f\" is \"ФИО\" "
       "written in RTF escapes, which the engine keeps as they are written, so the data's \"ФИО\" "
       "(d:1) does not fill it and the report leaves it out; Brindale reads letters outside A to "
       "Z in a name only as escapes: name the parameter in Latin letters in both files, or write "
       "the name in the data as \"\\'d4\\'c8\\'ce\", and brindale-check --fix OUT rewrites the "
       "template's name to match\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"the data spells the letters as --fix writes them",
       "{\\rtf1\\ansi\\ansicpg1251 Dear #\\u1060\\'3f\\u1048\\'3f\\u1054\\'3f#!}",
       "|0:\\'D4\\'C8\\'CE:x\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "t:1:30: warning: the parameter name \"\\u1060\\'3f\\u1048\\'3f\\u1054\\'3f\" is \"ФИО\" "
       "written in RTF escapes, which the engine keeps as they are written, so the data's "
       "\"\\'D4\\'C8\\'CE\" (d:1), the same letters in hex escapes of code page 1251, does not "
       "fill it; brindale-check --fix OUT rewrites the name as the data spells it\n"
       "0 errors, 1 warning, 0 notes\n"},
      // With Windows-1251 text in the data and no code page, --fix declares the Cyrillic one
      // and writes names in it: a Western letter then has no hex escape, and --fix is not offered.
      {"a Western letter where --fix declares the Cyrillic code page",
       "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 Dear #caf\\u233\\'3f#, #X#\\par}",
       "|0:caf\\'e9:x\n|0:X:\xCF\xF0\xE8\xE2\xE5\xF2\n",
       "d: 2 lines, 2 parameter lines, 0 record lines\n"
       "t:1:8: warning: the fonts declare no character set (\\fcharset) and the document no code "
       "page (\\ansicpg), so viewers read the data's Windows-1251 text as Western letters: "
       "\"Привет\" (d:2) shows as \"Ïðèâåò\"; write \\ansicpg1251 after \"{\\rtf1\\ansi\" in the "
       "template's first line (--fix writes it), or save the template as RTF from a word "
       "processor\n"
       "t:1:38: warning: the parameter name \"caf\\u233\\'3f\" is \"café\" written in RTF escapes, "
       "which the engine keeps as they are written, so the data's \"café\" (d:1) does not fill "
       "it and the report leaves it out; Brindale reads letters outside A to Z in a name only as "
       "escapes: name the parameter in Latin letters in both files, or write the name in the "
       "data as the template has it, \"caf\\u233\\'3f\" (brindale-data --template TEMPLATE "
       "writes a spreadsheet's columns so)\n"
       "0 errors, 2 warnings, 0 notes\n"},
      // pandoc's escapes, with no hex escape, are cleaned to other letters, and AbiWord's to
      // nothing: the data must spell what is left, or nothing can.
      {"pandoc's Unicode escapes", "{\\rtf1\\ansi\\ansicpg1251 Dear #\\u1060?\\u1048?\\u1054?#!}",
       "|0:\xD4\xC8\xCE:x\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "t:1:30: warning: the parameter \"ФИО\" is saved as Unicode escapes without a hex escape "
       "(\"\\u1060?\\u1048?\\u1054?\"), which the engine cleans to u1060u1048u1054, so the "
       "data's \"ФИО\" (d:1) does not fill it and the report leaves it out: write the name in the "
       "data as u1060u1048u1054 (brindale-data --template TEMPLATE writes a spreadsheet's columns "
       "so), or name the parameter in Latin letters in both files\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"pandoc's escapes in a record field", "{\\rtf1 #D1#{}#\\u1060?\\u1048?##D1#{}}",
       "|1:\xD4\xC8:x\n",
       "d: 1 line, 0 parameter lines, 1 record line\n"
       "t:1:8: warning: section 1 opens more groups than it closes, or fewer: every copy changes "
       "the formatting of the text after it (move its field directives to the starts of the rows "
       "or paragraphs; --fix cannot, and says why)\n"
       "t:1:14: warning: the parameter \"ФИ\" is saved as Unicode escapes without a hex escape "
       "(\"\\u1060?\\u1048?\"), which the engine cleans to u1060u1048, so the data's \"ФИ\" (d:1) "
       "does not fill it and the report leaves it out: write the name in the data as u1060u1048 "
       "(brindale-data --template TEMPLATE writes a spreadsheet's columns so), or name the "
       "parameter in Latin letters in both files\n"
       "0 errors, 2 warnings, 0 notes\n"},
      {"pandoc's escapes as the data spells the cleaned name",
       "{\\rtf1\\ansi\\ansicpg1251 Dear #\\u1060?\\u1048?\\u1054?#!}", "|0:u1060u1048u1054:x\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "0 errors, 0 warnings, 0 notes\n"},
      {"AbiWord's Unicode escapes",
       "{\\rtf1\\ansi\\ansicpg1251 Dear #\\uc0\\u1060 \\uc0\\u1048 \\uc0\\u1054 #!}",
       "|0:\xD4\xC8\xCE:x\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "t:1:30: warning: this parameter's name is empty once its formatting is cleaned out: no "
       "data line can fill it\n"
       "t:1:30: warning: the parameter \"ФИО\" is saved as Unicode escapes without a hex escape "
       "(\"\\uc0\\u1060 \\uc0\\u1048 \\uc0\\u1054 \"), which the engine cleans to an empty "
       "name, so no data line can fill it and the data's \"ФИО\" (d:1) fills nothing: name the "
       "parameter in Latin letters in both files\n"
       "0 errors, 2 warnings, 0 notes\n"},
      {"another name", "{\\rtf1\\ansi\\ansicpg1252 Dear #\\u1060\\'3f\\u1048\\'3f\\u1054\\'3f#!}",
       "|0:\xC8"
       "\xCC"
       "\xDF"
       ":x\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "t:1:12: note: the template declares code page 1252, while Brindale's text is Windows-1251 "
       "and the engine changes only \"\\fcharset0\" to \"\\fcharset204\": readers that go by the "
       "code page show Cyrillic as its letters; declare \\ansicpg1251\n"
       "t:1:30: warning: no data line sets the parameter \\u1060\\'3f\\u1048\\'3f\\u1054\\'3f\n"
       "d:1:1: warning: the template has no parameter \"ИМЯ\"; this line sets nothing; a "
       "template's parameter name holds letters outside A to Z only as RTF escapes, which the "
       "data line must then spell: name the parameter in Latin letters in both files\n"
       "d:1:1: warning: bytes of 0x80 and above are read in ANSI mode and copied as they are, "
       "while the template declares code page 1252 (t:1:12), and the font of "
       "\\u1060\\'3f\\u1048\\'3f\\u1054\\'3f (t:1:30) declares no character set: they will show "
       "as that code page's letters\n"
       "0 errors, 3 warnings, 1 note\n"},
      {"another name on a record", "{\\rtf1\\ansi\\ansicpg1251 {#D1#}{}#FIO#{#D1#}{}}",
       "|1:\xC8\xCC\xDF:x\n",
       "d: 1 line, 0 parameter lines, 1 record line\n"
       "t:1:33: warning: no data line sets the parameter FIO (no record of field 1 gives it)\n"
       "d:1:1: warning: the template has no parameter \"ИМЯ\": this field of records of field 1 "
       "fills nothing (line 1); a template's parameter name holds letters outside A to Z only as "
       "RTF escapes, which the data line must then spell: name the parameter in Latin letters in "
       "both files\n"
       "0 errors, 2 warnings, 0 notes\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The comparison covers the findings beside the tied one as well: the three templates with
    // \ansicpg1252 also get the note on their code page, so a change to that note's wording has to
    // be made in three rows here.
    EXPECT_EQ(Findings(row.templateText, row.data), row.findings);
  }
}

}  // namespace
}  // namespace brindale
