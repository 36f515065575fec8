# Front door: `make` (the three programs), `make demo`, `make test`,
# `make install`, `make bench`.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
SAN_BUILD ?= build-sanitize
TSAN_BUILD ?= build-tsan
CLANG_BUILD ?= build-clang
PREFIX ?= /usr/local
DESTDIR ?=
PROGRAMS = tallydex torvell orda

.PHONY: all programs build test test-sanitize test-tsan check-threads demo install bench clean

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

# ctest in a build directory, then one line per skipped test with the reason
# it gave; the exit status stays ctest's.
ctest_then_skips = ctest --output-on-failure -j $(JOBS) $(1); status=$$?; \
	sh $(CURDIR)/tests/skip_reasons.sh Testing/Temporary/LastTest.log; exit $$status

test: build
	cd $(BUILD) && $(call ctest_then_skips)

# The sanitizer passes leave out the tests labelled real-component (a real
# server or browser): `make test` runs them once.
test-sanitize:
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DBUILD_TESTING=ON
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && $(call ctest_then_skips,-LE real-component)

# The tests labelled threads (TALLYDEX's read-ahead and whole runs) under
# the thread sanitizer; only the programs they need are built.
test-tsan:
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DSANITIZE_THREAD=ON -DBUILD_TESTING=ON
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target tallydex tallydex_test tallydex_program_test
	cd $(TSAN_BUILD) && $(call ctest_then_skips,-L threads -LE real-component)

# The read-ahead and the code that drives it, compiled by clang++ with its
# lock annotations checked (-Wthread-safety -Werror).
check-threads:
	cmake -S . -B $(CLANG_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DTHREAD_SAFETY_ANALYSIS=ON -DBUILD_TESTING=OFF
	cmake --build $(CLANG_BUILD) -j $(JOBS) --target tallydex_core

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
	rm -rf $(BUILD) $(SAN_BUILD) $(TSAN_BUILD) $(CLANG_BUILD)
