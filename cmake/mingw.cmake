# What both Windows cross builds share (cmake/mingw-i686.cmake and
# cmake/mingw-x86_64.cmake set mingw_triple and wine_loader, then include
# this). The result needs no DLL beyond Windows' own: the C++ runtime, libgcc
# and winpthread are linked in statically. Programs and tests run under Wine.

set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triple}-windres)
set(CMAKE_OBJDUMP ${mingw_triple}-objdump)

# Headers and libraries come from the MinGW-w64 tree only; build tools from
# the host.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# CTest, test discovery and the end-to-end checks run the programs through
# Wine, quiet and in a prefix of this build's own, so that nothing touches
# the user's ~/.wine and a fresh build directory starts from a clean prefix.
# The wrapper creates the prefix when the first program runs; building never
# runs a Windows program.
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/wine_run.sh ${CMAKE_BINARY_DIR}/wineprefix ${wine_loader})
