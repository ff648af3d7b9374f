# Cross build for 64-bit Windows with Debian's MinGW-w64 compiler
# (g++-mingw-w64-x86-64-posix):
#   cmake --preset windows64
# The stand-in for the 32-bit build's tests on machines whose kernel runs no
# 32-bit x86 program: the same sources, the same MinGW runtime and its
# maths, run under Wine's 64-bit loader. x86-64 has SSE2 arithmetic always.

set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(mingw_triple x86_64-w64-mingw32)
# Debian's `wine` launcher would pick the 32-bit loader; name the 64-bit one.
set(wine_loader /usr/lib/wine/wine64)

set(CMAKE_C_FLAGS_INIT "-ffp-contract=off")
set(CMAKE_CXX_FLAGS_INIT "-ffp-contract=off")

include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
