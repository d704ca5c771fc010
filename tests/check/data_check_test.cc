#include "app/check/data_check.h"

#include <gtest/gtest.h>

#include "tests/support/check_findings.h"

namespace brindale {
namespace {

// Inputs that broken copies of the checker got wrong, with what the checker prints of each.
TEST(DataCheck, PrintsWhatBrokenCopiesGotWrong) {
  struct Row {
    const char* name;
    const char* templateText;
    const char* data;
    const char* findings;
  };
  const Row rows[] = {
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
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Findings(row.templateText, row.data), row.findings);
  }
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
    SCOPED_TRACE(row.name);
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
       "record from this line on; a parameter line for T1 before this line writes it in its place\n"
       "d:3:1: warning: this record of field 3 comes out before the text between sections 2 and 3 "
       "(\"#T2#B\"), which has not been written yet: line 4 writes it only then, after every "
       "record from this line on; give line 4 before this line\n"
       "0 errors, 2 warnings, 1 note\n"},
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

}  // namespace
}  // namespace brindale
