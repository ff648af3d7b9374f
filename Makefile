# Set-up, build, play and test in one command each; see README.md.

CI_PRESETS := default asan
JOBS ?= $(shell nproc)

.PHONY: all setup build play wav test bench windows test-windows clean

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

test: setup
	@set -e; for preset in $(CI_PRESETS); do \
	  echo "== $$preset"; \
	  cmake --preset $$preset >/dev/null; \
	  cmake --build --preset $$preset -j $(JOBS); \
	  ctest --preset $$preset -j $(JOBS); \
	done

bench: setup
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench -j $(JOBS)
	@for b in build/bench/bench/*_bench; do [ -x "$$b" ] && "$$b"; done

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
