# Front door of the build. `make test` installs what is missing, builds with the
# sanitizers and runs every test; `make build` builds the optimised library.
JOBS ?= $(shell nproc)
# Ninja starts no new job while the load average is above this (a shared machine).
LOAD ?= $(shell echo $$(( $$(nproc) + 2 )))
TEST_DIR := build/test
REL_DIR  := build/release
TSAN_DIR := build/tsan
# Seconds each harness fuzzes after running its seed corpus (0: the corpus
# only); FUZZ_HARNESSES names some of them (default: all).
FUZZ_SECONDS ?= 180
FUZZ_HARNESSES ?=
# The test programs with tests that run on more than one thread, from
# tests/tsan/threaded-tests.txt (scripts/make-tsan-list.py makes it from the
# checked build): `make tsan` builds and runs only those tests.
TSAN_TESTS := $(shell awk '!/^\#/ { print $$1 }' tests/tsan/threaded-tests.txt | sort -u)
empty :=
space := $(empty) $(empty)
# ThreadSanitizer of g++ 12 cannot map its shadow memory on kernels with wide
# address randomisation; the run goes without it where the system allows.
NO_ASLR = $(shell setarch $$(uname -m) -R true 2>/dev/null && echo setarch $$(uname -m) -R)

# The demo picture: the world sample rendered by a page run with kvtsv.
DEMO_DIR := build/demo
DEMO_PNG := $(DEMO_DIR)/world.png

.PHONY: all deps build test tsan fuzz bench floors clean demo demo-build page-reference

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B $(REL_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVT_TESTS=OFF -DKVT_UNITY=ON
	cmake --build $(REL_DIR) -j $(JOBS) -- -l $(LOAD)

# The checked build: clang with AddressSanitizer and UndefinedBehaviorSanitizer,
# and the fuzzer's coverage, so that the fuzz harnesses link the same libraries
# (one compile of the tree serves `make test` and `make fuzz`).
CHECKED_CONFIG = CC=clang CXX=clang++ cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKVT_SANITIZE=ON -DKVT_FUZZ=ON

test: deps
	$(CHECKED_CONFIG)
	cmake --build $(TEST_DIR) -j $(JOBS) -- -l $(LOAD)
	scripts/run-tests.sh $(TEST_DIR) $(JOBS)

# Fails on an include or a link that goes up a floor (README, "Floors"), on a
# local value of pi and on a raw delete where memory is owned.
floors:
	@scripts/check-floors.sh
	@scripts/check-habits.sh

# ThreadSanitizer build of the tests that run on more than one thread; it
# cannot share a build with AddressSanitizer. A listed test that did not run
# (renamed or removed) fails it.
tsan: deps
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVT_TSAN=ON
	cmake --build $(TSAN_DIR) -j $(JOBS) -- -l $(LOAD) $(addprefix test_,$(TSAN_TESTS))
	rm -rf $(TSAN_DIR)/test-results $(TSAN_DIR)/test-tmp
	mkdir -p $(TSAN_DIR)/test-results $(TSAN_DIR)/test-tmp
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan/suppressions.txt" \
	  $(NO_ASLR) ctest --test-dir $(TSAN_DIR) --output-on-failure -j $(JOBS) -R '^($(subst $(space),|,$(TSAN_TESTS)))$$'
	scripts/check-tsan-ran.py $(TSAN_DIR)

# The libFuzzer harnesses under fuzz/, linked in the checked build's folder;
# a crash, leak, undefined behaviour, 2 GB or 10 s on one input fails it and
# keeps the input in build/test/fuzz-crashes.
fuzz: deps
	$(CHECKED_CONFIG)
	cmake --build $(TEST_DIR) -j $(JOBS) -- -l $(LOAD) fuzz_harnesses
	scripts/run-fuzz.sh $(TEST_DIR) $(FUZZ_SECONDS) $(FUZZ_HARNESSES)

bench: deps
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVT_TESTS=OFF -DKVT_BENCH=ON
	cmake --build build/bench -j $(JOBS) -- -l $(LOAD)

# Renders samples/world/world.kvt to a PNG through samples/world/demo.js, and
# Europe from a copy whose boundaries name the rail symbol of the sample
# line-symbol library (placed beside the module in build/demo/module); prints
# the pictures' paths; no network is needed.
DEMO_RAIL_PNG := $(DEMO_DIR)/world-rail.png
KVTSV := $(REL_DIR)/server/host/kvtsv/kvtsv
# The demo builds only the host, the module and the tool it runs.
DEMO_TARGETS := kvtsv KvtSv1 kvtlinesymbol
demo-build:
	@scripts/install-deps.sh --build
	cmake -S . -B $(REL_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVT_TESTS=OFF -DKVT_UNITY=ON
	cmake --build $(REL_DIR) -j $(JOBS) -- -l $(LOAD) $(DEMO_TARGETS)

demo: demo-build
	@mkdir -p $(DEMO_DIR)/module $(DEMO_DIR)/world-rail
	@rm -f $(DEMO_PNG) $(DEMO_RAIL_PNG)
	@cp samples/symbols/kvt.sym $(DEMO_DIR)/module/kvt.sym
	@$(REL_DIR)/tools/kvtlinesymbol samples/world/world.kvt $(DEMO_DIR)/world-rail/world.kvt 0x10100001 110000000
	@if $(KVTSV) run samples/world/demo.js dir=$(CURDIR)/samples/world width=1024 height=512 \
	      --module-dir $(CURDIR)/$(DEMO_DIR)/module > $(DEMO_PNG).part && \
	    $(KVTSV) run samples/world/demo.js dir=$(CURDIR)/$(DEMO_DIR)/world-rail width=800 height=480 \
	      view=-10,30,42,61.2 --module-dir $(CURDIR)/$(DEMO_DIR)/module > $(DEMO_RAIL_PNG).part; then \
	  mv $(DEMO_PNG).part $(DEMO_PNG); \
	  mv $(DEMO_RAIL_PNG).part $(DEMO_RAIL_PNG); \
	  echo "$(CURDIR)/$(DEMO_PNG)"; \
	  echo "$(CURDIR)/$(DEMO_RAIL_PNG)"; \
	else \
	  rm -f $(DEMO_PNG).part $(DEMO_RAIL_PNG).part; \
	  echo "make demo: the page did not render (see the kvtsv message above)" >&2; \
	  exit 1; \
	fi

clean:
	rm -rf build

# The page reference (docs/reference/pages.md) made anew from the member tables
# and the descriptions of docs/reference/members.tsv.
page-reference:
	$(CHECKED_CONFIG)
	cmake --build $(TEST_DIR) -j $(JOBS) -- -l $(LOAD) kvtpageref
	$(TEST_DIR)/tools/kvtpageref docs/reference/members.tsv docs/reference/pages.md
