# Entry points: `make run` starts the program, `make test` builds and runs every test,
# `make windows` cross-builds kwelt-count.exe and runs its tests under Wine.
# All install the Debian packages they need when they are missing.
# `make fuzz` runs every fuzz target for FUZZ_SECONDS (default 60) each.
BUILD ?= build
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
WINDOWS_BUILD ?= $(BUILD)-windows
FUZZ_SECONDS ?= 60

.PHONY: all deps configure build test test-sanitize windows fuzz run bench screenshots install uninstall format check-format clean

all: build

deps:
	@sh tools/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory test-sanitize
	@$(MAKE) --no-print-directory windows

# The core and kwelt-count again under AddressSanitizer and UndefinedBehaviorSanitizer:
# no input may read out of bounds or overflow.
test-sanitize: deps
	@cmake -S . -B $(BUILD)-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKWELT_GUI=OFF \
		-DKWELT_BENCH=OFF -DKWELT_SANITIZE=ON >/dev/null
	@cmake --build $(BUILD)-sanitize -j $(JOBS)
	@cd $(BUILD)-sanitize && ctest --output-on-failure -j $(JOBS)

# kwelt-count.exe for 64-bit Windows (mingw-w64, linked statically), and the
# core's and the command line's tests run under wine64 with code page 932 in
# a Wine session of the build folder's own, up only while they run. libgit2
# and libxlsxwriter are built from Debian's sources once (tools/mingw-deps.sh,
# kept in the user's cache folder); libgit2.dll goes beside the programs.
# The zip (kwelt-VERSION-win64.zip) is made from what passed.
WINDOWS_DEPS ?= pcre2 httpparser libgit2 libxlsxwriter
windows:
	@sh tools/install-deps.sh --windows
	@deps=$$(sh tools/mingw-deps.sh $(WINDOWS_DEPS) | paste -sd ';') && \
		cmake -S . -B $(WINDOWS_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake "-DKWELT_MINGW_DEPS=$$deps" -DKWELT_GIT=ON -DKWELT_XLSX=ON \
		-DKWELT_GUI=OFF -DKWELT_BENCH=OFF >/dev/null
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	@sh tools/wine-session.sh start $(WINDOWS_BUILD)/wine && \
		(cd $(WINDOWS_BUILD) && ctest --output-on-failure -j $(JOBS)); status=$$?; \
		sh tools/wine-session.sh stop $(WINDOWS_BUILD)/wine; exit $$status
	@KWELT_MINGW_DEPS=$$(sed -n 's/^KWELT_MINGW_DEPS:[A-Z]*=//p' $(WINDOWS_BUILD)/CMakeCache.txt) \
		sh tools/windows-package.sh $(WINDOWS_BUILD) \
		$$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' $(WINDOWS_BUILD)/CMakeCache.txt)

# libFuzzer (clang) over the classifier, the settings store, mask lists and
# matching, and the CSV writer, everything under AddressSanitizer and
# UndefinedBehaviorSanitizer. The checked-in corpora seed each run and are
# left as they are; what a run finds is kept under $(BUILD)-fuzz.
fuzz:
	@sh tools/install-deps.sh --fuzz
	@cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
		-DKWELT_GUI=OFF -DKWELT_BENCH=OFF -DKWELT_FUZZ=ON >/dev/null
	@cmake --build $(BUILD)-fuzz -j $(JOBS) --target fuzz_targets
	@sh fuzz/run-fuzz.sh $(BUILD)-fuzz $(FUZZ_SECONDS)

run: build
	@sh tools/run.sh $(BUILD)

bench:
	@sh tools/install-deps.sh --bench
	@$(MAKE) --no-print-directory build
	@sh bench/run-bench.sh $(BUILD)
	@sh bench/cli-bench.sh $(BUILD)

screenshots: build
	@sh tools/install-deps.sh --screenshots
	@sh tools/screenshots.sh $(BUILD)

install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

# Removes what the last `make install` with this BUILD folder installed.
uninstall:
	@cmake -DMANIFEST=$(BUILD)/install_manifest.txt -P cmake/uninstall.cmake

# The C++ sources as .clang-format says; check-format fails on any that differ.
format:
	@sh tools/install-deps.sh --format
	@sh tools/check-format.sh --fix

check-format:
	@sh tools/install-deps.sh --format
	@sh tools/check-format.sh

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize $(WINDOWS_BUILD)
