# Entry points on a fresh Debian 12 machine (as root, or with sudo):
#   make run      installs what is missing, builds the two programs and starts Tavoline
#   make test     installs what is missing, builds everything and runs every test
#   make package  installs what is missing and builds the Debian package build/tavoline_<version>_<arch>.deb
BUILD ?= build
JOBS ?= $(shell nproc)
# More cache entries for the configuration, e.g. CMAKE_FLAGS=-DCMAKE_COMPILE_WARNING_AS_ERROR=ON (CI).
CMAKE_FLAGS ?=

.PHONY: deps configure build run test bench package clean

deps:
	bash scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Only the programs: the tests and benchmarks are built by make test and make bench.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target tavoline tavoline-convert
	bash scripts/run $(BUILD)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: build
	bash bench/run $(BUILD)

package: configure
	cmake --build $(BUILD) -j $(JOBS) --target tavoline_installed
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
