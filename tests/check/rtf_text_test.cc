#include "app/check/rtf_text.h"

#include <gtest/gtest.h>

namespace brindale {
namespace {

TEST(StripControlWords, TakesOutWhatWordProcessorsPutIntoNames) {
  struct Row {
    const char* raw;
    const char* stripped;
  };
  const Row rows[] = {
      {"TI}{\\loch\\b\\loch\nTL}{\\loch\nE", "TITLE"},  // control words ended by line breaks
      {"{\\b TI}TLE", "TITLE"},
      {"\\lang1049 NAME", "NAME"},
      {"\\fs-24 A\\~B", "AB"},                                 // negative parameter, control symbol
      {"A\\'c8B", "AB"},                                       // a hex escape is no name byte
      {"NO{\\*\\bkmkstart bm1}{\\*\\bkmkend bm1}TE", "NOTE"},  // bookmarks do not show
      {"A{\\*\\x {\\y \\}z}}B", "AB"},  // nested groups and an escaped brace in a destination
      {"A{\\*\\x B", "A"},              // a destination the name cuts short
      {"_a1", "_a1"},
  };
  for (const Row& row : rows) EXPECT_EQ(StripControlWords(row.raw), row.stripped) << row.raw;
}

}  // namespace
}  // namespace brindale
