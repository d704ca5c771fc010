#include "app/guarded_main.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine_error.h"

namespace brindale {
namespace {

// What escapes a program's work is told with the engine's own texts and ends with kErrFatal;
// what the work returns is the exit code.
TEST(RunGuarded, WhatEscapesIsToldOnceAndEndsAsAFatalFailure) {
  struct Row {
    const char* name;
    int (*work)();
    int code;
    std::vector<std::string> told;
  };
  const Row rows[] = {
      {"a result", [] { return 3; }, 3, {}},
      {"out of memory",
       []() -> int { throw std::bad_alloc(); },
       kErrFatal,
       {std::string(kOutOfMemoryText)}},
      {"a standard exception",
       []() -> int { throw std::runtime_error("x"); },
       kErrFatal,
       {std::string(kUnexpectedText)}},
      {"anything else", []() -> int { throw 7; }, kErrFatal, {std::string(kUnexpectedText)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> told;
    EXPECT_EQ(RunGuarded(row.work, [&](std::string_view text) { told.emplace_back(text); }),
              row.code);
    EXPECT_EQ(told, row.told);
  }
  EXPECT_EQ(kOutOfMemoryText, "There is not enough memory for this run.");
  EXPECT_EQ(kUnexpectedText, "The run failed unexpectedly.");
}

}  // namespace
}  // namespace brindale
