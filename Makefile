# SPDX-License-Identifier: MIT
# Conventional entry points. `make run` opens the bundled sample in ovelo; `make test` builds
# everything and runs the tests. Both install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
# Warnings are errors for developers and CI; `make WERROR=OFF ...` for a compiler we have not met.
WERROR ?= ON

.PHONY: setup build run test sanitize-test fuzz-test package clean

setup:
	bash scripts/setup.sh

build: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOVELO_WERROR=$(WERROR)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	bash scripts/run-sample.sh $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

sanitize-test: setup
	cmake -S . -B $(BUILD)-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOVELO_SANITIZE=ON -DOVELO_BUILD_BENCH=OFF -DOVELO_WERROR=$(WERROR)
	cmake --build $(BUILD)-asan -j $(JOBS)
	cd $(BUILD)-asan && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j $(JOBS) -LE 'slow|window|package'

# The Debian package from the build tree: $(BUILD)/package/ovelo_VERSION_ARCH.deb.
package: build
	cd $(BUILD) && cpack -G DEB

# Every fuzz target for 60 s from its committed seeds, two at a time (fuzz/README.md).
fuzz-test: setup
	bash fuzz/ci.sh $(BUILD)-fuzz 60

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-fuzz
