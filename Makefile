# The project's entry points. `make test` and `make run` do all the set-up a
# fresh Debian 12 machine needs (packages, JUCE, the page's test tools).

BUILD_DIR ?= build
RELEASE_DIR ?= build-release
JOBS ?= 2
CMAKE_FLAGS ?=

.PHONY: all bootstrap configure build test run bench render install uninstall release clean

all: build

bootstrap:
	@scripts/bootstrap
	@if [ -x scripts/bootstrap-web ]; then scripts/bootstrap-web; fi

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

configure: bootstrap $(BUILD_DIR)/build.ninja

build: configure
	scripts/with-display cmake --build $(BUILD_DIR) --parallel $(JOBS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure --timeout 900

run: configure
	scripts/with-display cmake --build $(BUILD_DIR) --parallel $(JOBS) --target Quenmire_Standalone
	scripts/run-standalone $(BUILD_DIR)

bench: configure
	cmake --build $(BUILD_DIR) --parallel $(JOBS) --target quenmire_bench
	$(BUILD_DIR)/bench/quenmire_bench --benchmark_counters_tabular=true

render: configure
	cmake --build $(BUILD_DIR) --parallel $(JOBS) --target quenmire-render

clean:
	rm -rf $(BUILD_DIR) $(RELEASE_DIR)
