# Set-up, build, play and test in one command each; see README.md.

# The presets `make test` builds and tests; .ci/run adds windows to them
# (scripts/setup --windows first), so its tests overlap the native ones.
# `web` (the WebAssembly build, tested under Node and in headless Chromium)
# comes after `default`, whose orvaly-render and orvaly-midi its tests
# compare with. `readme`, last, runs the README's commands as typed
# (tests/readme) on the builds before it.
CI_PRESETS := default asan web readme
JOBS ?= $(shell nproc)
# Extra ctest arguments; CTEST_FLAGS="-LE e2e" leaves out the 165-s runs of
# the real program.
CTEST_FLAGS ?=

# Seconds the fuzzer runs in `make fuzz`.
FUZZ_SECONDS ?= 60

.PHONY: all setup build player programs play wav test bench fuzz deb check-deb windows windows64 test-windows \
        windows-zip web serve-web clean

all: build

setup:
	@scripts/setup

# Where the default preset builds the programs (ORVALY_PROGRAMS_DIR in
# CMakeLists.txt). tests/readme runs `make play` and `make wav` as typed,
# so a folder that moves fails the tests rather than the first command a
# newcomer runs.
PROGRAMS := build/default/bin

build: setup
	@cmake --preset default >/dev/null
	@cmake --build --preset default -j $(JOBS)

# The player alone: the program and the libraries it links, not the tests.
player: setup
	@cmake --preset default >/dev/null
	@cmake --build --preset default -j $(JOBS) --target orvaly

# The three programs in build/default/bin and the plugin's bundle in
# build/default/lv2, without the tests.
programs: setup
	@cmake --preset default >/dev/null
	@cmake --build --preset default -j $(JOBS) --target orvaly orvaly-render orvaly-midi orvaly_lv2

# Plays the built-in song on the sound device; `make wav` writes it to
# orvaly_output.wav here instead. Either waits until 165 s after rendering
# began, as the program always does.
play: player
	@$(PROGRAMS)/orvaly

wav: player
	@$(PROGRAMS)/orvaly -wav

# Each preset's tests start in the background as soon as it is built (see
# scripts/test-presets); `windows` in CI_PRESETS means the Windows tests on
# whichever Windows build this machine can run.
test:
	@scripts/setup $(if $(filter web,$(CI_PRESETS)),--web)
	@JOBS=$(JOBS) CTEST_FLAGS="$(CTEST_FLAGS)" scripts/test-presets $(CI_PRESETS)

bench: setup
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench -j $(JOBS)
	@for b in build/bench/bench/*_bench; do [ -x "$$b" ] && "$$b"; done

# The libFuzzer target for outside input (song streams, recordings files,
# times), built with clang in build/fuzz and run for FUZZ_SECONDS.
fuzz: setup
	@scripts/fuzz $(FUZZ_SECONDS)

# The Debian package of the programs, their manual pages and documentation,
# in build/default/packages/, checked by lintian (any warning fails).
deb: build
	@scripts/deb

# Installs that package, checks the programs from the PATH (version, manual
# pages, the golden file) and removes it, leaving nothing behind. Changes
# the system (root or sudo); CI runs it.
check-deb: deb
	@scripts/check-deb

# 32-bit Windows: build/windows/bin/orvaly.exe and its tests, cross-compiled
# with MinGW-w64 (building never runs a Windows program). Installs the cross
# compilers and Wine if missing.
windows:
	@scripts/setup --windows
	@cmake --preset windows >/dev/null
	@cmake --build --preset windows -j $(JOBS)

# The zip of the 32-bit Windows programs with README.txt, in
# build/windows/packages/; listed, and the programs' imports checked.
windows-zip: windows
	@scripts/windows-zip

# 64-bit Windows: build/windows64/bin/orvaly.exe, the stand-in for the 32-bit
# build's tests on machines that run no 32-bit x86 program.
windows64:
	@scripts/setup --windows
	@cmake --preset windows64 >/dev/null
	@cmake --build --preset windows64 -j $(JOBS)

# The Windows tests under Wine, on the 32-bit build where this machine runs
# 32-bit x86 programs and on the 64-bit one where it does not;
# ORVALY_WINDOWS_TESTS=64 (or 32) chooses.
test-windows:
	@scripts/setup --windows
	@JOBS=$(JOBS) CTEST_FLAGS="$(CTEST_FLAGS)" scripts/test-presets windows

# The page: build/web/site/, a self-contained static folder (HTML,
# JavaScript, the WebAssembly module) for any static host.
web:
	@scripts/setup --web
	@cmake --preset web >/dev/null
	@cmake --build --preset web -j $(JOBS)

# Serves that folder on http://127.0.0.1:$(WEB_PORT)/ until interrupted.
WEB_PORT ?= 8044
serve-web: web
	@echo "orvaly: http://127.0.0.1:$(WEB_PORT)/"
	@python3 -m http.server $(WEB_PORT) --bind 127.0.0.1 --directory build/web/site

clean:
	rm -rf build
