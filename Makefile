# Front door: `make` (the three programs), `make demo`, `make test`,
# `make install`, `make deb`, `make bench`.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
SAN_BUILD ?= build-sanitize
TSAN_BUILD ?= build-tsan
CLANG_BUILD ?= build-clang
PREFIX ?= /usr/local
DESTDIR ?=
PROGRAMS = tallydex torvell orda

.PHONY: all programs build test test-sanitize test-tsan check-threads demo install deb bench clean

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

# The code that runs on several threads (the read-ahead and the code that
# drives it, the DOS layer with commit_all's sync threads), compiled by
# clang++ with its lock annotations checked (-Wthread-safety -Werror).
check-threads:
	cmake -S . -B $(CLANG_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DTHREAD_SAFETY_ANALYSIS=ON -DBUILD_TESTING=OFF
	cmake --build $(CLANG_BUILD) -j $(JOBS) --target platform_dos tallydex_core

# `make demo KEEP=1` keeps the demo's scratch tree and says where it is.
demo: programs
	KEEP="$(KEEP)" sh examples/demo.sh $(BUILD)/bin

# The programs, manual pages and orda's bash completion under
# $(DESTDIR)$(PREFIX): bin/, share/man/man1/, share/bash-completion/completions/.
install: programs
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The Debian package, left in $(BUILD)/: built in $(BUILD)/deb with the
# compiler and linker flags Debian builds its packages with (hardening
# among them), when dpkg-buildflags is there to say them. Only what the
# package holds is built (not the benchmarks).
DEB_BUILD = $(BUILD)/deb
deb:
	cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=OFF -DDEB_PACKAGE=ON \
	  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
	  -DCMAKE_INSTALL_PREFIX=/usr -DKV_DEB_OUTPUT_DIR="$(abspath $(BUILD))" \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CXXFLAGS 2>/dev/null) $$(dpkg-buildflags --get CPPFLAGS 2>/dev/null)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS 2>/dev/null)"
	cmake --build $(DEB_BUILD) -j $(JOBS) --target $(PROGRAMS) deb_gzipped
	cd $(DEB_BUILD) && cpack

bench: build
	sh bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(TSAN_BUILD) $(CLANG_BUILD)
