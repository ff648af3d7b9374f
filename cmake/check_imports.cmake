# Fails unless PROGRAM imports only DLLs named in ALLOWED (case-insensitive),
# as objdump's private headers list them; touches STAMP when it passes.
#   cmake -DOBJDUMP=... -DPROGRAM=... [-DALLOWED="A.dll;B.dll"] -DSTAMP=... -P check_imports.cmake
# By default only Windows' own DLLs are allowed, those a bare installation
# has: a program that needs no more runs wherever it is unpacked.
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED ALLOWED)
  set(ALLOWED "KERNEL32.dll;msvcrt.dll;WINMM.dll")
endif()
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM}
                OUTPUT_VARIABLE headers RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} could not read ${PROGRAM}")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${headers}")
if(NOT lines)
  message(FATAL_ERROR "${PROGRAM} lists no imported DLL: not a program objdump understands")
endif()
string(TOUPPER "${ALLOWED}" allowed)
set(imported)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^DLL Name: " "" dll "${line}")
  string(STRIP "${dll}" dll)
  list(APPEND imported ${dll})
  string(TOUPPER "${dll}" upper)
  if(NOT upper IN_LIST allowed)
    message(FATAL_ERROR "${PROGRAM} imports ${dll}; only ${ALLOWED} are allowed")
  endif()
endforeach()
list(JOIN imported ", " imported)
message(STATUS "${PROGRAM} imports ${imported}")
file(TOUCH ${STAMP})
