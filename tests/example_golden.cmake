# Runs the program on the three examples, as the quick start does, and compares the reports with
# their golden copies byte for byte. The examples use no DATE or TIME directive, so nothing in
# the reports depends on when the test runs.
#
# Called with -DPROGRAM=... -DEXAMPLES=... -DGOLDEN=... -DWORK_DIR=... and optionally
# -DLAUNCHER=... (what runs the program, such as Wine for a Windows build).
# After a deliberate change of an example, refresh the golden copies from WORK_DIR.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

set(failures "")
foreach(pair IN ITEMS "invoice-data.txt|invoice.rtf|invoice-report.rtf"
                      "list-data.txt|list.html|list-report.html"
                      "stock-data.txt|stock.rtf|stock-report.rtf")
  string(REPLACE "|" ";" names "${pair}")
  list(GET names 0 data)
  list(GET names 1 template)
  list(GET names 2 report)
  execute_process(COMMAND ${LAUNCHER} "${PROGRAM}" "${EXAMPLES}/${data}" "${EXAMPLES}/${template}"
                          "${WORK_DIR}/${report}" -
    INPUT_FILE /dev/null
    RESULT_VARIABLE exit_code
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  if(NOT exit_code STREQUAL "0")
    string(APPEND failures "${template}: exit code ${exit_code}, expected 0; stderr:\n${err}\n")
    continue()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
    "${WORK_DIR}/${report}" "${GOLDEN}/${report}" RESULT_VARIABLE differs)
  if(differs)
    string(APPEND failures "${WORK_DIR}/${report} differs from ${GOLDEN}/${report}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
