# cmake -DQXTOOL=path -DHELP2MAN=path -DOUT=qxtool.1 -P qxtool_man.cmake
# The man page from `qxtool --help` and `--version`, with a COMMANDS section
# made of each sub-command's own --help, so the page says what the tool says.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${QXTOOL} --list-commands OUTPUT_VARIABLE _list RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${QXTOOL} --list-commands failed (${_rc})")
endif()
string(REPLACE "\n" ";" _lines "${_list}")
set(_include "[COMMANDS]\n")
foreach(_line IN LISTS _lines)
  if(_line STREQUAL "")
    continue()
  endif()
  string(REGEX REPLACE "\t.*" "" _name "${_line}")
  execute_process(COMMAND ${QXTOOL} ${_name} --help OUTPUT_VARIABLE _help RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${QXTOOL} ${_name} --help failed (${_rc})")
  endif()
  # roff: a backslash is written \e, and a line may not begin with . or '
  string(REPLACE "\\" "\\e" _help "${_help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" _help "${_help}")
  string(APPEND _include ".SS ${_name}\n.nf\n${_help}.fi\n")
endforeach()
string(APPEND _include "[ENVIRONMENT]\nThe library reads the variables listed in the README of qxcommon; none is required.\n")
file(WRITE ${OUT}.include "${_include}")
execute_process(COMMAND ${HELP2MAN} --no-info --section=1
                        "--name=the qxcommon library from a shell" --include=${OUT}.include
                        --output=${OUT} ${QXTOOL}
                RESULT_VARIABLE _rc ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "help2man failed: ${_err}")
endif()
