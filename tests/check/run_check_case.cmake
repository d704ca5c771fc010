# Runs one brindale-check case folder: copies its inputs into a scratch folder, runs the checker
# there and compares its exit code and output with the expected ones, and that it left every
# input as it was and wrote no file.
#
# A case folder holds the inputs (any files) and:
#   args             the checker's arguments, one a line
#   expected_output  the exact text on standard output (line ends compared as LF);
#                    expected_output.windows instead in a cross build where it exists (the
#                    system's reasons read differently there)
#   expected_exit    the exit code
#   expected_stderr  optional: the exact text on standard error (otherwise it must be empty)
#   expected_written_NAME  optional: the run must write the file NAME with exactly these bytes
#   inputs_from      optional: the name of another case folder whose inputs are copied too
#   posix_only       optional: the case names POSIX files (/proc); a cross build passes it
#
# Called with -DPROGRAM=... -DCASE_DIR=... -DWORK_DIR=... and optionally -DEMULATOR=... (the
# cross build's CMAKE_CROSSCOMPILING_EMULATOR, e.g. wine); -DUPDATE=ON rewrites the expected
# files from the run instead of comparing (check the diff before committing it).
cmake_policy(SET CMP0057 NEW)  # if(... IN_LIST ...)
if(EMULATOR AND EXISTS "${CASE_DIR}/posix_only")
  return()
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(GLOB inputs LIST_DIRECTORIES false "${CASE_DIR}/*")
if(EXISTS "${CASE_DIR}/inputs_from")
  file(STRINGS "${CASE_DIR}/inputs_from" from)
  file(GLOB more LIST_DIRECTORIES false "${CASE_DIR}/../${from}/*")
  list(APPEND inputs ${more})
endif()
set(input_names)
set(input_paths)
foreach(input IN LISTS inputs)
  get_filename_component(name "${input}" NAME)
  if(NOT name MATCHES "^(args|expected_.*|inputs_from|posix_only|README.*)$")
    file(COPY "${input}" DESTINATION "${WORK_DIR}")
    list(APPEND input_names "${name}")
    list(APPEND input_paths "${input}")
  endif()
endforeach()

set(arguments)
if(EXISTS "${CASE_DIR}/args")
  file(STRINGS "${CASE_DIR}/args" arguments)
endif()

execute_process(COMMAND ${EMULATOR} "${PROGRAM}" ${arguments}
  WORKING_DIRECTORY "${WORK_DIR}"
  RESULT_VARIABLE exit_code
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
string(REPLACE "\r\n" "\n" out "${out}")
string(REPLACE "\r\n" "\n" err "${err}")

file(GLOB written_expected RELATIVE "${CASE_DIR}" "${CASE_DIR}/expected_written_*")
set(written_names)
foreach(expected IN LISTS written_expected)
  string(REGEX REPLACE "^expected_written_" "" name "${expected}")
  list(APPEND written_names "${name}")
endforeach()

if(UPDATE)
  foreach(name IN LISTS written_names)
    if(EXISTS "${WORK_DIR}/${name}")
      file(COPY_FILE "${WORK_DIR}/${name}" "${CASE_DIR}/expected_written_${name}")
    endif()
  endforeach()
  file(WRITE "${CASE_DIR}/expected_output" "${out}")
  file(WRITE "${CASE_DIR}/expected_exit" "${exit_code}\n")
  if(NOT err STREQUAL "")
    file(WRITE "${CASE_DIR}/expected_stderr" "${err}")
  else()
    file(REMOVE "${CASE_DIR}/expected_stderr")
  endif()
  return()
endif()

set(failures "")
file(READ "${CASE_DIR}/expected_exit" expected_exit)
string(STRIP "${expected_exit}" expected_exit)
if(NOT exit_code STREQUAL expected_exit)
  string(APPEND failures "exit code ${exit_code}, expected ${expected_exit}\n")
endif()
set(expected_output_file "${CASE_DIR}/expected_output")
if(EMULATOR AND EXISTS "${CASE_DIR}/expected_output.windows")
  set(expected_output_file "${CASE_DIR}/expected_output.windows")
endif()
file(READ "${expected_output_file}" expected_out)
if(NOT out STREQUAL expected_out)
  string(APPEND failures "standard output:\n${out}\nexpected:\n${expected_out}\n")
endif()
set(expected_err "")
if(EXISTS "${CASE_DIR}/expected_stderr")
  file(READ "${CASE_DIR}/expected_stderr" expected_err)
endif()
# An emulator may print its own messages on standard error.
if(NOT EMULATOR AND NOT err STREQUAL expected_err)
  string(APPEND failures "standard error:\n${err}\nexpected:\n${expected_err}\n")
endif()
foreach(name input IN ZIP_LISTS input_names input_paths)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
    "${WORK_DIR}/${name}" "${input}" RESULT_VARIABLE differs)
  if(differs)
    string(APPEND failures "${name} was changed\n")
  endif()
endforeach()
foreach(name IN LISTS written_names)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
    "${WORK_DIR}/${name}" "${CASE_DIR}/expected_written_${name}" RESULT_VARIABLE differs)
  if(differs)
    string(APPEND failures "${name} is not as expected_written_${name}\n")
  endif()
  list(APPEND input_names "${name}")
endforeach()
file(GLOB after LIST_DIRECTORIES true RELATIVE "${WORK_DIR}" "${WORK_DIR}/*")
foreach(name IN LISTS after)
  if(NOT name IN_LIST input_names)
    string(APPEND failures "the checker left ${name} behind\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "case ${CASE_DIR}:\n${failures}")
endif()
