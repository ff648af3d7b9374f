# Set-up, build, play and test in one command each; see README.md.

# The presets `make test` builds and tests; .ci/run adds windows to them
# (scripts/setup --windows first), so its tests overlap the native ones.
CI_PRESETS := default asan
JOBS ?= $(shell nproc)
# Extra ctest arguments; CTEST_FLAGS="-LE e2e" leaves out the 165-s runs of
# the real program.
CTEST_FLAGS ?=

# Seconds the fuzzer runs in `make fuzz`.
FUZZ_SECONDS ?= 60

.PHONY: all setup build play wav test bench fuzz deb check-deb windows windows64 test-windows \
        windows-zip clean

all: build

setup:
	@scripts/setup

build: setup
	@cmake --preset default >/dev/null
	@cmake --build --preset default -j $(JOBS)

play: build
	./build/default/orvaly

wav: build
	./build/default/orvaly -wav

# Each preset's tests start in the background as soon as it is built (see
# scripts/test-presets); `windows` in CI_PRESETS means the Windows tests on
# whichever Windows build this machine can run.
test: setup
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

# 32-bit Windows: build/windows/orvaly.exe and its tests, cross-compiled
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

# 64-bit Windows: build/windows64/orvaly.exe, the stand-in for the 32-bit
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

clean:
	rm -rf build
