# SPDX-License-Identifier: Apache-2.0
# The two commands every user needs: `make run` and `make test`. Both install what is missing
# (Debian packages, as root), configure and build by themselves.

PACKAGES := cmake ninja-build g++ clang-14 lld-14 llvm-14 libclang-rt-14-dev \
            libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev \
            libsimdjson-dev qemu-system-x86 valgrind ovmf-ia32 ovmf qemu-efi-aarch64 liblzma-dev \
            uefitool-cli g++-mingw-w64-i686 ccache man-db pkgconf
BUILD := build
BUILD_SAN := build-sanitize
# Seconds per fuzz target: FUZZ_SECONDS for `make fuzz` (0: no limit; pick one target with
# FUZZ_TARGETS), FUZZ_TEST_SECONDS within `make test`.
FUZZ_SECONDS ?= 600
FUZZ_TEST_SECONDS ?= 20
FUZZ_TARGETS ?=
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test clean fuzz fuzz-build bench package

all: build

deps:
	@missing=$$(for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; \
	done); \
	if [ -n "$$missing" ]; then \
	  echo "installing:" $$missing; \
	  if [ "$$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi; \
	  $$SUDO apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq --no-install-recommends $$missing; \
	fi

# Our own builds stop on any warning (EARLYIO_WERROR); a plain CMake build only reports them.
# They need every firmware tool (an absent one stops the configure rather than skipping tests)
# and compile through ccache when it is installed (it changes no output).
CCACHE := $(shell command -v ccache 2>/dev/null)
LAUNCHER := $(if $(CCACHE),-DCMAKE_C_COMPILER_LAUNCHER=$(CCACHE) -DCMAKE_CXX_COMPILER_LAUNCHER=$(CCACHE))
OWN := -DEARLYIO_WERROR=ON -DEARLYIO_REQUIRE_FIRMWARE_TOOLS=ON $(LAUNCHER)

# The host code is built as a packager builds it (Release: g++ -O3), so that no warning of the
# optimiser's can come back unseen, and the tests run on that build.
$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(OWN)

# The sanitized build is clang's, and holds the libFuzzer targets too (in $(BUILD_SAN)/fuzz/): the
# tool's code is compiled once for the sanitized tests and for fuzzing. Its configure is marked
# by the fuzz folder, so that a sanitized build configured with g++ before is made afresh.
SAN_CONFIGURED := $(BUILD_SAN)/fuzz/CTestTestfile.cmake
$(SAN_CONFIGURED): | deps
	@if [ -f $(BUILD_SAN)/CMakeCache.txt ] && \
	  ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang' $(BUILD_SAN)/CMakeCache.txt; then \
	  echo "$(BUILD_SAN) was configured with another compiler: configuring it afresh"; \
	  rm -rf $(BUILD_SAN); \
	fi
	cmake -S . -B $(BUILD_SAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DEARLYIO_SANITIZE=ON \
	  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 $(OWN)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target earlyio
	./$(BUILD)/earlyio boot

test: build $(SAN_CONFIGURED)
	cmake --build $(BUILD_SAN) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	ctest --test-dir $(BUILD_SAN) --output-on-failure -j $(JOBS)
	fuzz/run_fuzzers.sh $(BUILD_SAN)/fuzz $(FUZZ_TEST_SECONDS) $(FUZZ_TARGETS)

# The fuzz targets alone, from the sanitized build.
fuzz-build: $(SAN_CONFIGURED)
	cmake --build $(BUILD_SAN) -j $(JOBS) --target earlyio_fuzzers

fuzz: fuzz-build
	fuzz/run_fuzzers.sh $(BUILD_SAN)/fuzz $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# Benchmarks on the plain-memory backend, with callgrind's instruction counts, as one table;
# then any batch benchmark binaries.
bench: build
	bench/count_instructions.sh $(BUILD)/bench/earlyio_count_instructions \
	  $(BUILD)/bench/instructions.txt >/dev/null
	bench/count_instructions.sh $(BUILD)/bench/earlyio_count_instructions_x64 \
	  $(BUILD)/bench/instructions_x64.txt >/dev/null
	./$(BUILD)/bench/earlyio_bench --instructions=$(BUILD)/bench/instructions.txt \
	  --instructions-x64=$(BUILD)/bench/instructions_x64.txt
	@for b in $$(find $(BUILD)/bench/batch -maxdepth 1 -type f -perm -u+x 2>/dev/null | sort); do \
	  echo; echo "$$b"; "$$b" || exit 1; \
	done

# The Debian packages (debian/): the build dependencies that are missing are installed, then
# dpkg-buildpackage builds and tests (DEB_BUILD_OPTIONS=nocheck skips the tests) as Debian
# would, and lintian checks the result, failing on any error or warning. The .deb files, the
# .buildinfo and the .changes are moved from the parent folder, where dpkg-buildpackage
# writes them, into $(BUILD_DEB).
BUILD_DEB := build-deb
PACKAGE_TOOLS := dpkg-dev debhelper lintian
DPKG_BUILDPACKAGE_FLAGS ?= -us -uc -b
package:
	@missing=$$(for p in $(PACKAGE_TOOLS); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; \
	done); \
	if [ "$$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi; \
	if [ -n "$$missing" ] || ! dpkg-checkbuilddeps >/dev/null 2>&1; then \
	  echo "installing the packaging tools and build dependencies"; \
	  $$SUDO apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq --no-install-recommends \
	    $(PACKAGE_TOOLS) && \
	  DEBIAN_FRONTEND=noninteractive $$SUDO apt-get build-dep -y -qq ./; \
	fi
	dpkg-buildpackage $(DPKG_BUILDPACKAGE_FLAGS)
	@changes=../$$(dpkg-parsechangelog -S Source)_$$(dpkg-parsechangelog -S Version)_$$(dpkg-architecture -qDEB_HOST_ARCH).changes; \
	rm -rf $(BUILD_DEB) && mkdir -p $(BUILD_DEB) && \
	for f in $$(sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]\{32\} [0-9]* [^ ]* [^ ]* //p' $$changes); do \
	  mv ../$$f $(BUILD_DEB)/ || exit 1; \
	done && mv $$changes $(BUILD_DEB)/ && ls -l $(BUILD_DEB)
	lintian --fail-on error,warning $(BUILD_DEB)/*.changes
	@echo "lintian: no error and no warning"

# build-fuzz/: where older versions built the fuzz targets.
clean:
	rm -rf $(BUILD) $(BUILD_SAN) build-fuzz $(BUILD_DEB)
