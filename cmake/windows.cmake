# What the Windows cross builds (cmake/mingw-i686.cmake, cmake/mingw-x86_64.cmake)
# need beyond the native one. Included from the top level before any target is declared.

if(NOT CMAKE_CROSSCOMPILING)
  return()
endif()

# The programs may import nothing beyond Windows' own DLLs, so that they run
# on a bare Windows installation: checked after every link of each, on any
# machine, without running it.
# scripts/windows-zip checks the zipped programs with the same objdump.
set(ORVALY_OBJDUMP ${CMAKE_OBJDUMP} CACHE INTERNAL "The cross toolchain's objdump")
function(orvaly_check_windows_imports target)
  if(NOT TARGET ${target})
    return()
  endif()
  set(stamp ${CMAKE_BINARY_DIR}/${target}.imports-checked)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DPROGRAM=$<TARGET_FILE:${target}>
            -DSTAMP=${stamp}
            -P ${PROJECT_SOURCE_DIR}/cmake/check_imports.cmake
    DEPENDS ${target} ${PROJECT_SOURCE_DIR}/cmake/check_imports.cmake
    COMMENT "Checking the DLLs ${target} imports"
    VERBATIM)
  add_custom_target(${target}_imports ALL DEPENDS ${stamp})
endfunction()
# Called once the whole tree is read, when the programs' targets exist.
function(orvaly_check_programs_imports)
  foreach(program orvaly orvaly-render orvaly-midi)
    orvaly_check_windows_imports(${program})
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL orvaly_check_programs_imports)

if(ORVALY_BUILD_TESTS)
  # There is no prebuilt GoogleTest for MinGW: build it from the sources that
  # Debian's googletest package installs. GoogleMock is not used.
  set(ORVALY_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH
      "GoogleTest sources for the cross build")
  if(NOT EXISTS ${ORVALY_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest sources in ${ORVALY_GOOGLETEST_SOURCE_DIR}: "
                        "run scripts/setup --windows")
  endif()
  set(BUILD_GMOCK OFF)
  set(INSTALL_GTEST OFF)
  add_subdirectory(${ORVALY_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest
                   EXCLUDE_FROM_ALL SYSTEM)
  # GoogleTest's own build names them GTest::gtest and GTest::gtest_main,
  # as the installed package does.

  # List each test program's cases when CTest runs rather than right after
  # linking: under Wine a listing costs a second or more, and the build
  # should not depend on the prefix being usable.
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()
