# Thin wrapper: setup, build, demo, test, bench.
JOBS    ?= $(shell nproc)
BUILD   ?= build
ASAN    ?= build-asan
CMAKE_FLAGS ?=

.PHONY: all setup build test test-asan demo bench clean

all: build

setup:
	@scripts/setup-deps.sh

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 900

test-asan: setup
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DTW_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 900 -LE noasan

demo: setup
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	JOBS=$(JOBS) scripts/demo.sh build-release

bench:
	@scripts/setup-deps.sh --bench
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DTW_BUILD_BENCH=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build build-release -j $(JOBS)
	scripts/bench.sh build-release

clean:
	rm -rf $(BUILD) $(ASAN) build-release out
