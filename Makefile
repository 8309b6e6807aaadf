# Entry points. The real build is CMake; this file only names the usual commands.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX     ?= /usr/local
DATA       ?= data

.PHONY: all build run test test-asan bench install clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Starts the program in its own data folder; the help file and the outside programs are found along PATH.
run: build
	@mkdir -p $(DATA)
	cd $(DATA) && PATH="$(abspath $(BUILD)):$(abspath tools):$$PATH" "$(abspath $(BUILD))/quillard"

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

$(ASAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQUILLARD_SANITIZE=ON -DQUILLARD_BENCH=OFF

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS)

bench: build
	@set -e; found=0; for b in $(BUILD)/bench/bench_*; do \
	  [ -x "$$b" ] || continue; found=1; echo "== $$b"; "$$b"; done; \
	  [ $$found = 1 ] || echo "no benchmarks built (Google Benchmark and SQLite are needed)"

# Installs the program, the help file, the outside programs and the man page under PREFIX. The build is made
# for that prefix, because the program looks for its help file in PREFIX/share/quillard.
install:
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX="$(abspath $(PREFIX))"
	cmake --build $(BUILD) -j $(JOBS)
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
