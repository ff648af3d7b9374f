# Cross build for 32-bit Windows with Debian's MinGW-w64 compiler
# (g++-mingw-w64-i686-posix):
#   cmake --preset windows
# Its tests need a machine that runs 32-bit x86 programs (Wine's 32-bit
# loader); scripts/windows-tests-preset says whether this one does.

set(CMAKE_SYSTEM_PROCESSOR i686)
set(mingw_triple i686-w64-mingw32)
# Debian's launcher, which picks the 32-bit loader.
set(wine_loader wine)

# SSE2 arithmetic for every translation unit, third-party ones included: the
# x87 unit keeps 80-bit intermediates and would round differently from the
# 64-bit build. The project's own flags repeat this for its targets.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -ffp-contract=off")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -ffp-contract=off")

include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
