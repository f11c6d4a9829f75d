# The README's two commands, plus the benchmarks. Everything is installed by scripts/setup.
BUILD ?= build
JOBS ?= 2
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release

.PHONY: all setup build windows run test bench fuzz clean

all: build

setup:
	@scripts/setup

build: setup
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

# The host for 64-bit Windows (mingw-w64), all but the web view window; its tests run under Wine.
windows: build
	@cmake -S host/windows -B $(BUILD)/windows -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/host/windows/toolchain-x86_64-w64-mingw32.cmake >/dev/null
	@cmake --build $(BUILD)/windows -j$(JOBS)

run: build
	@scripts/run

test: build
	@scripts/test

bench: build
	@scripts/bench

# libFuzzer targets for FUZZ_SECONDS each (default 600); crashers are kept for `make test`.
fuzz:
	@scripts/setup --fuzz
	@scripts/fuzz

clean:
	rm -rf $(BUILD) ui/dist
