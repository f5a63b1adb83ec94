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
# The differential harnesses whose operation still disagrees with GEOS on
# inputs kept under findings/, or has not yet run a long round without a
# disagreement on the current code, run their seed corpus only.
FUZZ_CORPUS_ONLY ?=
export FUZZ_CORPUS_ONLY
# The test programs with tests that run on more than one thread, from
# tests/tsan/threaded-tests.txt (scripts/make-tsan-list.py makes it from the
# checked build): `make tsan` builds and runs only those tests.
TSAN_TESTS := $(shell awk '!/^\#/ { print $$1 }' tests/tsan/threaded-tests.txt | sort -u)
empty :=
space := $(empty) $(empty)
# ThreadSanitizer of g++ 12 cannot map its shadow memory on kernels with wide
# address randomisation; the run goes without it where the system allows.
NO_ASLR = $(shell setarch $$(uname -m) -R true 2>/dev/null && echo setarch $$(uname -m) -R)

# The demo pictures: the world sample, and the railway sample of central
# Japan, rendered by a page run with kvtsv.
DEMO_DIR := build/demo
DEMO_PNG := $(DEMO_DIR)/world.png
DEMO_RAIL_PNG := $(DEMO_DIR)/rail.png

# The compilers' heaps on transparent huge pages where the system offers them
# (glibc 2.35 and later, with "madvise" or "always" in
# /sys/kernel/mm/transparent_hugepage/enabled; elsewhere the setting does
# nothing): a cold checked build then takes 11 instead of 27 million page
# faults and some 4 % less CPU time. Only the builds get it; the programs the
# tests start keep the system's allocator as users have it.
BUILD_ENV = env GLIBC_TUNABLES=$(if $(GLIBC_TUNABLES),$(GLIBC_TUNABLES):)glibc.malloc.hugetlb=1

.PHONY: all deps build test tsan road fuzz bench floors clean demo demo-build serve page-reference

all: build

deps:
	@scripts/install-deps.sh

# The release build makes a warning in our code an error too (its compiler,
# g++, warns where clang does not); RELEASE_WERROR=OFF builds past one.
RELEASE_WERROR ?= ON
RELEASE_CONFIG = cmake -S . -B $(REL_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVT_TESTS=OFF -DKVT_UNITY=ON \
	  -DKVT_WERROR=$(RELEASE_WERROR)

build: deps
	$(RELEASE_CONFIG)
	$(BUILD_ENV) cmake --build $(REL_DIR) -j $(JOBS) -- -l $(LOAD)

# The checked build: clang with AddressSanitizer and UndefinedBehaviorSanitizer,
# and the fuzzer's coverage, so that the fuzz harnesses link the same libraries
# (one compile of the tree serves `make test` and `make fuzz`).
# Under CI (CI=true, as .ci/run sets it) a warning in our code fails the build.
# Its libraries compile in batches of up to 48 files, as in `make tsan` (the
# same batches: four libraries took 441 CPU-seconds where batches of 16 took
# 498, two runs each at loads of 24-34).
WERROR ?= $(if $(filter true,$(CI)),ON,OFF)
CHECKED_CONFIG = CC=clang CXX=clang++ cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKVT_SANITIZE=ON -DKVT_FUZZ=ON -DKVT_BENCH=ON -DKVT_WERROR=$(WERROR) -DKVT_UNITY_LIBRARY_BATCH=48

test: deps
	$(CHECKED_CONFIG)
	$(BUILD_ENV) cmake --build $(TEST_DIR) -j $(JOBS) -- -l $(LOAD)
	scripts/run-tests.sh $(TEST_DIR) $(JOBS)

# Fails on an include or a link that goes up a floor (README, "Floors"), on a
# local value of pi and on a raw delete where memory is owned.
floors:
	@scripts/check-floors.sh
	@scripts/check-habits.sh

# ThreadSanitizer build of the tests that run on more than one thread; it
# cannot share a build with AddressSanitizer. A listed test that did not run
# (renamed or removed) fails it. Its libraries compile in batches of up to 48
# files (g++ parses the shared headers once for more files: the layer library
# took 251 CPU-seconds where batches of 16 took 302); it is built whole
# rather than file by file.
tsan: deps
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVT_TSAN=ON -DKVT_UNITY_LIBRARY_BATCH=48
	$(BUILD_ENV) cmake --build $(TSAN_DIR) -j $(JOBS) -- -l $(LOAD) $(addprefix test_,$(TSAN_TESTS))
	rm -rf $(TSAN_DIR)/test-results $(TSAN_DIR)/test-tmp
	mkdir -p $(TSAN_DIR)/test-results $(TSAN_DIR)/test-tmp
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan/suppressions.txt" \
	  $(NO_ASLR) ctest --test-dir $(TSAN_DIR) --output-on-failure -j $(JOBS) -R '^($(subst $(space),|,$(TSAN_TESTS)))$$'
	scripts/check-tsan-ran.py $(TSAN_DIR)

# The graphics' own polygon road (platform/gdiplus/GdipPolygonRoad.cpp) reads
# cairo's insides, which only a program linking cairo's archive has: the
# release programs, never the checked build's shared libraries. The checked
# build links its road test from the graphics libraries' objects and cairo's
# archive, and `make test` runs it with the rest; this builds and runs it
# alone there.
road: deps
	$(CHECKED_CONFIG)
	$(BUILD_ENV) cmake --build $(TEST_DIR) -j $(JOBS) -- -l $(LOAD) test_gdiplus_road
	mkdir -p $(TEST_DIR)/test-results $(TEST_DIR)/test-tmp
	rm -f $(TEST_DIR)/test-results/gdiplus_road.xml
	ctest --test-dir $(TEST_DIR) --output-on-failure -R '^gdiplus_road$$'
	@! grep -q '<skipped' $(TEST_DIR)/test-results/gdiplus_road.xml || { echo "road: a test skipped"; exit 1; }

# The libFuzzer harnesses under fuzz/, linked in the checked build's folder;
# a crash, leak, undefined behaviour, 2 GB or 10 s on one input fails it and
# keeps the input in build/test/fuzz-crashes.
fuzz: deps
	$(CHECKED_CONFIG)
	$(BUILD_ENV) cmake --build $(TEST_DIR) -j $(JOBS) -- -l $(LOAD) fuzz_harnesses
	scripts/run-fuzz.sh $(TEST_DIR) $(FUZZ_SECONDS) $(FUZZ_HARNESSES)

bench: deps
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVT_TESTS=OFF -DKVT_BENCH=ON
	$(BUILD_ENV) cmake --build build/bench -j $(JOBS) -- -l $(LOAD)

# Renders samples/world/world.kvt to a PNG through samples/world/demo.js (its
# copy in build/demo, with the sample's folder filled in) with the module
# folder build/demo/module (samples/world/KvtSv1.ini and the sample line-symbol
# library beside the module); prints the picture's path; no network is needed.
KVTSV := $(REL_DIR)/server/host/kvtsv/kvtsv
# The demo builds the whole release tree (the host, the module and the
# libraries beside them), so that `cmake --install build/release` works after it.
DEMO_TARGETS := all
DEMO_MODULE := $(DEMO_DIR)/module
# The browsing site: the pages of samples/site, served on this address.
SERVE_PORT ?= 8080
SITE_DIR := $(DEMO_DIR)/site
demo-build:
	@scripts/install-deps.sh --build
	$(RELEASE_CONFIG)
	$(BUILD_ENV) cmake --build $(REL_DIR) -j $(JOBS) -- -l $(LOAD) $(DEMO_TARGETS)
	@mkdir -p $(DEMO_MODULE) $(SITE_DIR)
	@cp samples/symbols/kvt.sym samples/world/KvtSv1.ini $(DEMO_MODULE)/
	@sed 's|@SAMPLE_DIR@|$(CURDIR)/samples/world|' samples/world/demo.js > $(DEMO_DIR)/demo.js
	@for page in samples/site/*.js; do \
	  sed 's|@SAMPLE_DIR@|$(CURDIR)/samples/world|' $$page > $(SITE_DIR)/$$(basename $$page); done

demo: demo-build
	@rm -f $(DEMO_PNG) $(DEMO_RAIL_PNG)
	@if $(KVTSV) run $(DEMO_DIR)/demo.js width=1024 height=512 --module-dir $(CURDIR)/$(DEMO_MODULE) \
	      > $(DEMO_PNG).part && \
	    $(KVTSV) run $(DEMO_DIR)/demo.js map=japan width=1024 height=512 --module-dir $(CURDIR)/$(DEMO_MODULE) \
	      > $(DEMO_RAIL_PNG).part; then \
	  mv $(DEMO_PNG).part $(DEMO_PNG); \
	  mv $(DEMO_RAIL_PNG).part $(DEMO_RAIL_PNG); \
	  $(KVTSV) run $(DEMO_DIR)/demo.js width=640 height=320 --module-dir $(CURDIR)/$(DEMO_MODULE) \
	    > docs/images/world.png.part && mv docs/images/world.png.part docs/images/world.png; \
	  echo "$(CURDIR)/$(DEMO_PNG)"; \
	  echo "$(CURDIR)/$(DEMO_RAIL_PNG)"; \
	  echo "make serve: the same map to browse at http://127.0.0.1:$(SERVE_PORT)/index.js"; \
	else \
	  rm -f $(DEMO_PNG).part $(DEMO_RAIL_PNG).part; \
	  echo "make demo: the page did not render (see the kvtsv message above)" >&2; \
	  exit 1; \
	fi

# Serves the browsing site on 127.0.0.1:$(SERVE_PORT) until stopped (Ctrl-C).
serve: demo-build
	@echo "open http://127.0.0.1:$(SERVE_PORT)/index.js (Ctrl-C stops the server)"
	$(KVTSV) serve --root $(CURDIR)/$(SITE_DIR) --port $(SERVE_PORT) --bind 127.0.0.1 --threads 4 \
	  --module-dir $(CURDIR)/$(DEMO_MODULE)

clean:
	rm -rf build

# The page reference (docs/reference/pages.md) made anew from the member tables
# and the descriptions of docs/reference/members.tsv.
page-reference:
	$(CHECKED_CONFIG)
	$(BUILD_ENV) cmake --build $(TEST_DIR) -j $(JOBS) -- -l $(LOAD) kvtpageref
	$(TEST_DIR)/tools/kvtpageref docs/reference/members.tsv docs/reference/pages.md
