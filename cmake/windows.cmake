# What the 32-bit Windows cross build (cmake/mingw-i686.cmake) needs beyond
# the native one. Included from the top level before any target is declared.

if(NOT CMAKE_CROSSCOMPILING)
  return()
endif()

# Programs run under Wine (the toolchain's emulator). Creating a Wine prefix
# takes tens of seconds, so the build creates the one of this build directory
# once, rather than the first test, or several discoveries at once, paying
# for it or racing to create it. The Mono and Gecko add-ons are left out:
# nothing here needs them and they cannot be fetched.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(wine_prefix_stamp ${CMAKE_BINARY_DIR}/wineprefix.stamp)
  add_custom_command(
    OUTPUT ${wine_prefix_stamp}
    COMMAND env WINEDLLOVERRIDES=mscoree,mshtml= ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot --init
    COMMAND ${CMAKE_COMMAND} -E touch ${wine_prefix_stamp}
    COMMENT "Creating the Wine prefix"
    VERBATIM)
  add_custom_target(wine_prefix ALL DEPENDS ${wine_prefix_stamp})
endif()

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
