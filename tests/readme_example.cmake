# Runs the README's worked example through the program: the fenced blocks that follow the
# comments <!-- worked example: template -->, <!-- worked example: data --> and
# <!-- worked example: report --> are the template, the data file and the expected report.
#
# Called with -DPROGRAM=... -DREADME=... -DWORK_DIR=... [-DLAUNCHER=...]
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(READ "${README}" text)

function(extract part out_var)
  string(FIND "${text}" "<!-- worked example: ${part} -->" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "README.md has no <!-- worked example: ${part} --> block")
  endif()
  string(SUBSTRING "${text}" ${at} -1 rest)
  # The block: from the line after the opening fence to the closing fence.
  string(FIND "${rest}" "```" open)
  string(SUBSTRING "${rest}" ${open} -1 rest)
  string(FIND "${rest}" "\n" eol)
  math(EXPR start "${eol} + 1")
  string(SUBSTRING "${rest}" ${start} -1 rest)
  string(FIND "${rest}" "```" close)
  string(SUBSTRING "${rest}" 0 ${close} block)
  set(${out_var} "${block}" PARENT_SCOPE)
endfunction()

extract(template template)
extract(data data)
extract(report expected)
file(WRITE "${WORK_DIR}/template.html" "${template}")
file(WRITE "${WORK_DIR}/data.txt" "${data}")
execute_process(COMMAND ${LAUNCHER} "${PROGRAM}" data.txt template.html report.html -
  WORKING_DIRECTORY "${WORK_DIR}"
  INPUT_FILE /dev/null
  RESULT_VARIABLE exit_code
  ERROR_VARIABLE err)
if(NOT exit_code STREQUAL "0")
  message(FATAL_ERROR "the worked example exited with ${exit_code}: ${err}")
endif()
file(READ "${WORK_DIR}/report.html" report)
if(NOT report STREQUAL expected)
  message(FATAL_ERROR "the worked example's report differs from README.md:\n${report}\nexpected:\n${expected}")
endif()
