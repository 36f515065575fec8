# Front door: `make` (the three programs), `make demo`, `make test`,
# `make install`, `make bench`.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
SAN_BUILD ?= build-sanitize
PREFIX ?= /usr/local
DESTDIR ?=
PROGRAMS = tallydex torvell orda

.PHONY: all programs build test test-sanitize demo install bench clean

all: programs

# The programs need only a compiler and CMake. A build directory first made
# here leaves the tests out (no GoogleTest needed); one that `make test` has
# configured keeps its tests.
programs:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DBUILD_TESTING=OFF)
	cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAMS)

# Everything, tests included.
build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize:
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DBUILD_TESTING=ON
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# `make demo KEEP=1` keeps the demo's scratch tree and says where it is.
demo: programs
	KEEP="$(KEEP)" sh examples/demo.sh $(BUILD)/bin

# The programs, manual pages and orda's bash completion under
# $(DESTDIR)$(PREFIX): bin/, share/man/man1/, share/bash-completion/completions/.
install: programs
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

bench: build
	sh bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(SAN_BUILD)
