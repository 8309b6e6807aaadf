# Entry points. The real build is CMake; this file only names the usual commands.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX     ?= /usr/local
DATA       ?= data

FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 5
FUZZ_TARGETS := check_COPY check_ANNOUNCE check_SALESPER check_STATION check_WRITER check_PRODUCT \
                key_walk memo_read repair help_file csv_import key_decoder

.PHONY: all build run developer test test-asan bench install clean fuzz fuzz-run fuzz-seeds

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

# The libFuzzer targets of tests/fuzz, built by clang under AddressSanitizer and UndefinedBehaviorSanitizer
# into $(FUZZ_BUILD)/fuzz/ (fuzz_<target>).
$(FUZZ_BUILD)/CMakeCache.txt:
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DQUILLARD_FUZZ=ON \
	  -DQUILLARD_BENCH=OFF

fuzz: $(FUZZ_BUILD)/CMakeCache.txt
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

# Runs every target for FUZZ_SECONDS from its seeds (tests/fuzz/corpus/<target>, which is only read: what the
# fuzzer finds goes to $(FUZZ_BUILD)/corpus/<target>); a crash stops with the input saved beside it.
fuzz-run: fuzz
	@rm -rf $(FUZZ_BUILD)/crashes
	@set -e; for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t $(FUZZ_BUILD)/crashes; \
	  echo "== $$t ($(FUZZ_SECONDS) s)"; \
	  $(FUZZ_BUILD)/fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
	    -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/crashes/$$t- \
	    $(FUZZ_BUILD)/corpus/$$t tests/fuzz/corpus/$$t 2>&1 | grep -E '^(stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY|artifact_prefix)' || true; \
	  if ls $(FUZZ_BUILD)/crashes/$$t-* >/dev/null 2>&1; then echo "$$t: crash, see $(FUZZ_BUILD)/crashes"; exit 1; fi; \
	done

# Makes the seed corpora again from the program's own file operations, admin commands and help compiler.
fuzz-seeds: fuzz
	rm -rf tests/fuzz/corpus
	$(FUZZ_BUILD)/fuzz/make_seeds tests/fuzz/corpus
	mkdir -p tests/fuzz/corpus/help_file
	$(FUZZ_BUILD)/tools/help_compiler -o tests/fuzz/corpus/help_file/reports.hlp help/reports.txt
	$(FUZZ_BUILD)/tools/help_compiler -o tests/fuzz/corpus/help_file/halts.hlp help/halts.txt

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
