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

.PHONY: all setup build play wav test bench fuzz windows test-windows clean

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

# Each preset's tests start in the background as soon as it is built: the
# default preset's end-to-end run mostly sleeps for 165 s, and the next
# preset builds and tests meanwhile. The logs are shown in order at the end.
test: setup
	@set -e; pids=""; for preset in $(CI_PRESETS); do \
	  echo "== $$preset: build"; \
	  cmake --preset $$preset >/dev/null; \
	  cmake --build --preset $$preset -j $(JOBS); \
	  ctest --preset $$preset -j $(JOBS) $(CTEST_FLAGS) >build/$$preset/ctest.log 2>&1 & pids="$$pids $$!"; \
	done; \
	status=0; for pid in $$pids; do wait $$pid || status=1; done; \
	for preset in $(CI_PRESETS); do echo "== $$preset: tests"; cat build/$$preset/ctest.log; done; \
	exit $$status

bench: setup
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench -j $(JOBS)
	@for b in build/bench/bench/*_bench; do [ -x "$$b" ] && "$$b"; done

# The libFuzzer target for outside input (song streams, recordings files,
# times), built with clang in build/fuzz and run for FUZZ_SECONDS.
fuzz: setup
	@scripts/fuzz $(FUZZ_SECONDS)

# 32-bit Windows: build/windows/orvaly.exe, cross-compiled with MinGW-w64;
# its tests run under Wine. Installs the cross compiler and Wine if missing.
windows:
	@scripts/setup --windows
	@cmake --preset windows >/dev/null
	@cmake --build --preset windows -j $(JOBS)

test-windows: windows
	@ctest --preset windows -j $(JOBS)

clean:
	rm -rf build
