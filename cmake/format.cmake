# Runs clang-format over the project's own C++ sources (never over fixtures or corpora).
file(GLOB_RECURSE sources
  ${ROOT}/app/*.cc ${ROOT}/app/*.h ${ROOT}/engine/*.cc ${ROOT}/engine/*.h
  ${ROOT}/platform/*.cc ${ROOT}/platform/*.h ${ROOT}/tests/*.cc ${ROOT}/tests/*.h
  ${ROOT}/bench/*.cc ${ROOT}/bench/*.h ${ROOT}/fuzz/*.cc)
find_program(CLANG_FORMAT NAMES clang-format clang-format-14 REQUIRED)
if(MODE STREQUAL "fix")
  execute_process(COMMAND ${CLANG_FORMAT} -i ${sources} RESULT_VARIABLE rc)
else()
  execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${sources} RESULT_VARIABLE rc)
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "clang-format found files to change; run the format-fix target")
endif()
