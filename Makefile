# Entry points. The real build is CMake; this file only names the usual commands.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX     ?= /usr/local
DATA       ?= data

.PHONY: all build run developer test test-asan bench install clean

all: build

# A plain build: the program, its help file and the outside programs. `make test` turns the build folder
# into a developer build (tests, benchmarks, warnings as errors), which it stays.
$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Builds only the program and its help file, and starts it in its own data folder; the help file and the
# outside programs are found along PATH.
run: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target quillard help_file
	@mkdir -p $(DATA)
	cd $(DATA) && PATH="$(abspath $(BUILD)):$(abspath tools):$$PATH" "$(abspath $(BUILD))/quillard"

developer: $(BUILD)/CMakeCache.txt
	cmake -S . -B $(BUILD) -DQUILLARD_DEVELOPER=ON
	cmake --build $(BUILD) -j $(JOBS)

test: developer
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

$(ASAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQUILLARD_DEVELOPER=ON -DQUILLARD_SANITIZE=ON \
	  -DQUILLARD_BENCH=OFF

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: $(ASAN_BUILD)/CMakeCache.txt
	cmake -S . -B $(ASAN_BUILD) -DQUILLARD_DEVELOPER=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS)

bench: developer
	@set -e; found=0; for b in $(BUILD)/bench/bench_*; do \
	  [ -x "$$b" ] || continue; found=1; echo "== $$b"; "$$b"; done; \
	  [ $$found = 1 ] || echo "no benchmarks built (Google Benchmark and SQLite are needed)"

# Installs the program, the help file, the outside programs and the man page under PREFIX. Nothing depends on
# the prefix (the program finds PREFIX/share/quillard from its own place), so only what is missing is built.
install: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target quillard help_file
	cmake --install $(BUILD) --prefix "$(abspath $(PREFIX))"

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
