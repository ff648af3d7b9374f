# The WebAssembly build (preset `web`, Debian's emscripten): the engine, the
# MIDI import and orvaly-render's pieces, built for the browser and for Node.

# Input errors are C++ exceptions that the page reports, so they must be
# caught rather than abort the module.
target_compile_options(orvaly_options INTERFACE -fexceptions)
target_link_options(orvaly_options INTERFACE -fexceptions -sDISABLE_EXCEPTION_CATCHING=0
                    -sALLOW_MEMORY_GROWTH=1)

# emcc's JavaScript optimiser and the tests need Node; the tests here run
# the Node build and the page in Chromium, not GoogleTest.
find_program(ORVALY_NODE node REQUIRED)
enable_testing()
