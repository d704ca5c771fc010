# Runs one end-to-end case folder: copies its inputs into a scratch folder, runs the program
# there and compares the exit code, the report and the messages with the expected ones.
#
# A case folder holds the inputs (any files) and:
#   args               optional: one argument a line (default: data.txt template.rtf report.rtf -)
#   expected_exit      the exit code
#   expected_report    optional: the report's exact bytes (the report is the third argument)
#   expected_stderr    optional: the exact text on standard error
#   expected_stderr.windows  optional: the same for a Windows program, where the system's reasons
#                      for a failure read differently
#   expected_no_report optional: present when the report must not exist afterwards
#   unchanged          optional: names of inputs, one a line, that must keep their bytes
#
# Called with -DPROGRAM=... -DCASE_DIR=... -DWORK_DIR=... and optionally -DLAUNCHER=... (what runs
# the program, such as Wine for a Windows build) and -DCHECK_STDERR=OFF (for a program whose
# messages are boxes, not standard error).
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(GLOB inputs LIST_DIRECTORIES false "${CASE_DIR}/*")
foreach(input IN LISTS inputs)
  get_filename_component(name "${input}" NAME)
  if(NOT name MATCHES "^(args|expected_.*|unchanged)$")
    file(COPY "${input}" DESTINATION "${WORK_DIR}")
  endif()
endforeach()

set(arguments data.txt template.rtf report.rtf -)
if(EXISTS "${CASE_DIR}/args")
  file(STRINGS "${CASE_DIR}/args" arguments)
endif()
list(GET arguments 2 report)

# A new session has no controlling terminal, so the step-through box cannot be shown and no test
# waits for an answer.
find_program(SETSID setsid)
set(launcher)
if(SETSID)
  set(launcher "${SETSID}" -w)
endif()
list(APPEND launcher ${LAUNCHER})
execute_process(COMMAND ${launcher} "${PROGRAM}" ${arguments}
  WORKING_DIRECTORY "${WORK_DIR}"
  INPUT_FILE /dev/null
  RESULT_VARIABLE exit_code
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)

set(failures "")
file(READ "${CASE_DIR}/expected_exit" expected_exit)
string(STRIP "${expected_exit}" expected_exit)
if(NOT exit_code STREQUAL expected_exit)
  string(APPEND failures "exit code ${exit_code}, expected ${expected_exit}\n")
endif()
if(EXISTS "${CASE_DIR}/expected_report")
  if(NOT EXISTS "${WORK_DIR}/${report}")
    string(APPEND failures "no report ${report}\n")
  else()
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
      "${WORK_DIR}/${report}" "${CASE_DIR}/expected_report" RESULT_VARIABLE differs)
    if(differs)
      string(APPEND failures "report ${WORK_DIR}/${report} differs from expected_report\n")
    endif()
  endif()
endif()
if(EXISTS "${CASE_DIR}/expected_no_report" AND EXISTS "${WORK_DIR}/${report}")
  string(APPEND failures "report ${report} exists\n")
endif()
if(NOT DEFINED CHECK_STDERR)
  set(CHECK_STDERR ON)
endif()
set(expected_stderr "${CASE_DIR}/expected_stderr")
if(LAUNCHER AND EXISTS "${CASE_DIR}/expected_stderr.windows")
  set(expected_stderr "${CASE_DIR}/expected_stderr.windows")
endif()
if(CHECK_STDERR AND EXISTS "${expected_stderr}")
  file(READ "${expected_stderr}" expected_err)
  if(NOT err STREQUAL expected_err)
    string(APPEND failures "standard error:\n${err}\nexpected:\n${expected_err}\n")
  endif()
endif()
if(EXISTS "${CASE_DIR}/unchanged")
  file(STRINGS "${CASE_DIR}/unchanged" kept)
  foreach(name IN LISTS kept)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
      "${WORK_DIR}/${name}" "${CASE_DIR}/${name}" RESULT_VARIABLE differs)
    if(differs)
      string(APPEND failures "${name} was changed\n")
    endif()
  endforeach()
endif()
if(failures)
  message(FATAL_ERROR "case ${CASE_DIR}:\n${failures}stderr was:\n${err}")
endif()
