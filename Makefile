# Front door of the build. `make test` installs what is missing, builds with the
# sanitizers and runs every test; `make build` builds the optimised library.
JOBS ?= $(shell nproc)
# Ninja starts no new job while the load average is above this (a shared machine).
LOAD ?= $(shell echo $$(( $$(nproc) + 2 )))
TEST_DIR := build/test
REL_DIR  := build/release

.PHONY: all deps build test bench floors clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B $(REL_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVT_TESTS=OFF
	cmake --build $(REL_DIR) -j $(JOBS) -- -l $(LOAD)

test: deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVT_SANITIZE=ON
	cmake --build $(TEST_DIR) -j $(JOBS) -- -l $(LOAD)
	scripts/run-tests.sh $(TEST_DIR) $(JOBS)

# Fails on an include or a link that goes up a floor (README, "Floors").
floors:
	@scripts/check-floors.sh

bench: deps
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVT_TESTS=OFF -DKVT_BENCH=ON
	cmake --build build/bench -j $(JOBS) -- -l $(LOAD)

clean:
	rm -rf build
