# Writes the header that tells the programs which Git commit they were built
# from, rewriting it only when its text changes, so that a build on the same
# commit recompiles nothing. Run at every build:
#   cmake -DSOURCE_DIR=... -DOUTPUT=... -P version_header.cmake
# A tree without Git (a source tarball), or one that is not itself the top of
# a Git work tree (unpacked inside another repository), has no commit: the
# header then names none.
cmake_minimum_required(VERSION 3.25)

set(commit "")
find_program(GIT git)
if(GIT)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --show-toplevel
                  OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE result ERROR_QUIET)
  file(REAL_PATH "${SOURCE_DIR}" source)
  if(result EQUAL 0)
    file(REAL_PATH "${top}" top)
  endif()
  if(result EQUAL 0 AND top STREQUAL source)
    execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --short=12 HEAD
                    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE result ERROR_QUIET)
    if(NOT result EQUAL 0)
      set(commit "")  # a repository without a commit yet
    else()
      # Changes to tracked files not yet committed: the build is not that commit.
      execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} status --porcelain --untracked-files=no
                      OUTPUT_VARIABLE changes RESULT_VARIABLE result ERROR_QUIET)
      if(result EQUAL 0 AND NOT changes STREQUAL "")
        string(APPEND commit "-modified")
      endif()
    endif()
  endif()
endif()

set(text "// Written by cmake/version_header.cmake at build time; empty when unknown.\n")
string(APPEND text "#define ORVALY_GIT_COMMIT \"${commit}\"\n")
set(old "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
