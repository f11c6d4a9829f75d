# The README's two commands, plus the benchmarks. Everything is installed by scripts/setup.
BUILD ?= build
JOBS ?= 2
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release

.PHONY: all setup build run test bench fuzz clean

all: build

setup:
	@scripts/setup

build: setup
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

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
