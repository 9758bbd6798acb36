# Thin wrapper: setup, build, demo, test, bench.
JOBS    ?= $(shell nproc)
BUILD   ?= build
ASAN    ?= build-asan
TSAN    ?= build-tsan
CMAKE_FLAGS ?=

.PHONY: all setup build test test-asan test-tsan fuzz-smoke demo bench clean

# The test trees are made with Ninja, which starts a library's sources
# before the libraries it uses are archived: the chain of libraries under
# the plug-ins keeps every core busy instead of a few. CMake reads this
# only when it makes a tree; one made before keeps its generator.
NINJA = CMAKE_GENERATOR=Ninja

all: build

setup:
	@scripts/setup-deps.sh

build: setup
	$(NINJA) cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 900

test-asan: setup
	$(NINJA) cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DTW_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 900 -LE noasan

# The tests labelled "threads" under ThreadSanitizer: plug-in instances made
# and played on threads of their own at once, and a GUI thread editing while
# an audio thread renders. A tree of its own with only those programs and
# what they load, optimised and without debug information (reports still
# name the functions), so that it stays small enough for every CI machine.
TSAN_TARGETS = tw_vst_instance_tests tw_vst_thread_tests modules_hosting_thread_tests
test-tsan: setup
	$(NINJA) cmake -S . -B $(TSAN) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O1 -DCMAKE_C_FLAGS_RELEASE=-O1 \
	  -DTW_TSAN=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build $(TSAN) -j $(JOBS) --target $(TSAN_TARGETS)
	cd $(TSAN) && TSAN_OPTIONS="second_deadlock_stack=1" \
	  ctest --output-on-failure -j $(JOBS) --timeout 900 -L threads

# Every fuzz target for a few seconds on its seed corpus (fuzz/run.sh);
# skipped where clang or its fuzzer runtime is missing.
FUZZ_SECONDS ?= 5
fuzz-smoke: setup
	@if echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' | \
	    clang++ -x c++ -fsanitize=fuzzer - -o /tmp/tw-fuzz-probe.$$$$ >/dev/null 2>&1; then \
	  rm -f /tmp/tw-fuzz-probe.$$$$; FUZZ_JOBS=$(JOBS) FUZZ_PARALLEL=1 fuzz/run.sh $(FUZZ_SECONDS); \
	else echo "fuzz-smoke: no clang with libFuzzer: skipped"; fi

demo: setup
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	JOBS=$(JOBS) scripts/demo.sh build-release

bench:
	@scripts/setup-deps.sh --bench
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DTW_BUILD_BENCH=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build build-release -j $(JOBS)
	scripts/bench.sh build-release

clean:
	rm -rf $(BUILD) $(ASAN) $(TSAN) build-release out
