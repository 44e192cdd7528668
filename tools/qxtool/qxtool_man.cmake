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
string(APPEND _include "[ENVIRONMENT]
None is required; the README of qxcommon describes each.
.TP
.B QXCOMMON_DRIVE_X
the directory a Windows path on drive X: maps to (default /)
.TP
.B QXCOMMON_ACP
the iconv name of the ANSI code page
.TP
.B QXCOMMON_PASSWORD_FILE
the owner-only settings file of the library-wide password
.TP
.B QXCOMMON_MESSAGEBOX
yes, no, cancel or ok: the answer to every message box
.TP
.B QXCOMMON_DEBUG_OUTPUT, QXCOMMON_EVENTLOG_FILE, QXCOMMON_REGISTRY_DIR
files for debugger output and event-log records, the directory of the registry store
.TP
.B TMPDIR, HOME, LANG, LC_*, TZ
as usual
[FILES]
.TP
.I qxtrace.ini, scheduler.ini, qxlocale.ini
the trace settings, the schedule and the locale map, in the directory of the program that uses the library (for
.B qxtool sched
and
.BR \"qxtool trace\" ,
qxtool's own)
")
file(WRITE ${OUT}.include "${_include}")
execute_process(COMMAND ${HELP2MAN} --no-info --section=1
                        "--name=the qxcommon library from a shell" --include=${OUT}.include
                        --output=${OUT} ${QXTOOL}
                RESULT_VARIABLE _rc ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "help2man failed: ${_err}")
endif()
