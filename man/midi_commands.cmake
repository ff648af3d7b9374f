# Writes help2man's include file for orvaly-midi's page: orvaly-midi.h2m
# (examples, see also) and a COMMANDS section with each command's --help as
# the program prints it, so that the page lists every command's options.
# The commands are those the main --help lists ("  import     write ...").
#   cmake -DPROGRAM=orvaly-midi -DINCLUDE=orvaly-midi.h2m -DOUTPUT=... -P midi_commands.cmake
cmake_minimum_required(VERSION 3.25)

function(help_of arguments result)
  execute_process(COMMAND ${PROGRAM} ${arguments} --help
                  OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR text STREQUAL "")
    message(FATAL_ERROR "${PROGRAM} ${arguments} --help failed (${status})")
  endif()
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

help_of("" main)
string(REGEX MATCHALL "\n  [a-z]+  +[^\n]*" lines "${main}")
set(commands)
foreach(line IN LISTS lines)
  string(REGEX MATCH "^\n  ([a-z]+)" _ "${line}")
  list(APPEND commands ${CMAKE_MATCH_1})
endforeach()
if(NOT commands)
  message(FATAL_ERROR "${PROGRAM} --help lists no command")
endif()

file(READ ${INCLUDE} text)
string(APPEND text "\n[COMMANDS]\n")
foreach(command IN LISTS commands)
  help_of(${command} help)
  # The exit status, the same for every command, is on the page once.
  string(REGEX REPLACE "\nExit status:.*$" "\n" help "${help}")
  string(STRIP "${help}" help)
  # Literal text in roff: backslashes and minus signs escaped, and no line
  # taken for a request.
  string(REPLACE "\\" "\\e" help "${help}")
  string(REPLACE "-" "\\-" help "${help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
  string(APPEND text ".SS ${command}\n.nf\n${help}\n.fi\n")
endforeach()
file(WRITE ${OUTPUT} "${text}")
