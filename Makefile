# The project's entry points. `make test` and `make run` do all the set-up a
# fresh Debian 12 machine needs (packages, JUCE, the page's test tools).
# `make check` is the quick lane: the DSP and plug-in suites only.
# `make sanitize` builds and runs the DSP and plug-in suites under
# AddressSanitizer with UndefinedBehaviorSanitizer (`make asan`), and the
# threaded tests under ThreadSanitizer (`make tsan`); `make test` runs it too.

BUILD_DIR ?= build
RELEASE_DIR ?= build-release
ASAN_DIR ?= build-asan
TSAN_DIR ?= build-tsan
JOBS ?= 2
CMAKE_FLAGS ?=

.PHONY: all bootstrap configure build test check sanitize asan tsan params run bench render install uninstall release deb test-deb clean

all: build

bootstrap:
	@scripts/bootstrap
	@if [ -x scripts/bootstrap-web ]; then scripts/bootstrap-web; fi
	@scripts/bootstrap-hosts

# The development build: the editor serves the page from WebUI/ first, so an
# edited page shows on the next reload without rebuilding.
$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENMIRE_WEBUI_DEV_FOLDER=ON $(CMAKE_FLAGS)

configure: bootstrap $(BUILD_DIR)/build.ninja

build: configure
	scripts/with-display cmake --build $(BUILD_DIR) --parallel $(JOBS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure --timeout 900
	$(MAKE) --no-print-directory test-deb
	$(MAKE) --no-print-directory sanitize

check: configure
	cmake --build $(BUILD_DIR) --parallel $(JOBS) --target quenmire_dsp_tests quenmire_plugin_tests quenmire_param_table
	cd $(BUILD_DIR) && ctest --output-on-failure --timeout 300 -L quick

# Sanitizer builds: -O1 with line tables, the plug-in's code and JUCE
# instrumented alike, no benchmarks; only the test suites they run are built
# (no plug-in formats, no app). The build type has a name of its own because
# JUCE adds -O3 to "Release".
SANITIZER_CMAKE = -G Ninja -DCMAKE_BUILD_TYPE=Sanitize \
	-DCMAKE_C_FLAGS_SANITIZE="-O1 -g1" -DCMAKE_CXX_FLAGS_SANITIZE="-O1 -g1" \
	-DQUENMIRE_BUILD_BENCHMARKS=OFF $(CMAKE_FLAGS)
ASAN_FLAGS = -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
TSAN_FLAGS = -fsanitize=thread -fno-omit-frame-pointer
sanitizer_flags = -DCMAKE_C_FLAGS="$(1)" -DCMAKE_CXX_FLAGS="$(1)" -DCMAKE_EXE_LINKER_FLAGS="$(1)" \
	-DCMAKE_SHARED_LINKER_FLAGS="$(1)" -DCMAKE_MODULE_LINKER_FLAGS="$(1)"

$(ASAN_DIR)/build.ninja:
	cmake -S . -B $(ASAN_DIR) $(SANITIZER_CMAKE) $(call sanitizer_flags,$(ASAN_FLAGS))

$(TSAN_DIR)/build.ninja:
	cmake -S . -B $(TSAN_DIR) $(SANITIZER_CMAKE) $(call sanitizer_flags,$(TSAN_FLAGS))

sanitize: asan tsan

asan: bootstrap $(ASAN_DIR)/build.ninja
	cmake --build $(ASAN_DIR) --parallel $(JOBS) --target quenmire_dsp_tests quenmire_plugin_tests
	scripts/run-sanitized asan $(ASAN_DIR)

tsan: bootstrap $(TSAN_DIR)/build.ninja
	cmake --build $(TSAN_DIR) --parallel $(JOBS) --target quenmire_plugin_tests
	scripts/run-sanitized tsan $(TSAN_DIR)

# Rewrites the page's copy of the parameter table from Source/Processor/Params.h.
params: configure
	cmake --build $(BUILD_DIR) --parallel $(JOBS) --target quenmire_param_table
	$(BUILD_DIR)/tools/quenmire_param_table > WebUI/lib/param-table.js

run: configure
	scripts/with-display cmake --build $(BUILD_DIR) --parallel $(JOBS) --target quenmire_Standalone
	scripts/run-standalone $(BUILD_DIR)

bench: configure
	cmake --build $(BUILD_DIR) --parallel $(JOBS) --target quenmire_bench
	$(BUILD_DIR)/bench/quenmire_bench --benchmark_counters_tabular=true

render: configure
	cmake --build $(BUILD_DIR) --parallel $(JOBS) --target quenmire_render

# The release build: -O2, the page only from the embedded copies, no tests or
# benchmarks, symbols stripped at link time, no LTO (it costs minutes per
# format link for little gain here). `make install` installs this build into
# ~/.vst3, ~/.lv2 and ~/.local/bin, or under PREFIX (lib/vst3, lib/lv2, bin):
#   make install                 make install PREFIX=/usr/local
#   make uninstall               removes what the last install put down
# The build type has a name of its own because JUCE adds -O3 to "Release".
RELEASE_FLAGS = -DCMAKE_BUILD_TYPE=Dist \
	-DCMAKE_C_FLAGS_DIST="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_DIST="-O2 -DNDEBUG" \
	-DCMAKE_EXE_LINKER_FLAGS_DIST=-s -DCMAKE_SHARED_LINKER_FLAGS_DIST=-s -DCMAKE_MODULE_LINKER_FLAGS_DIST=-s \
	-DQUENMIRE_WEBUI_DEV_FOLDER=OFF -DQUENMIRE_BUILD_TESTS=OFF -DQUENMIRE_BUILD_BENCHMARKS=OFF

$(RELEASE_DIR)/build.ninja:
	cmake -S . -B $(RELEASE_DIR) -G Ninja $(RELEASE_FLAGS) $(CMAKE_FLAGS)

release: bootstrap $(RELEASE_DIR)/build.ninja
	scripts/with-display cmake --build $(RELEASE_DIR) --parallel $(JOBS) \
		--target quenmire_VST3 --target quenmire_LV2 --target quenmire_Standalone \
		--target quenmire_render --target quenmire_man_pages

# The Debian package (scripts/make-deb): $(RELEASE_DIR)/quenmire_<version>_<arch>.deb.
# `make test` ends with test-deb: lintian, the unpacked files, a render.
deb: release
	scripts/make-deb $(RELEASE_DIR)

test-deb: deb
	scripts/test-deb $(RELEASE_DIR)/quenmire_*.deb $(RELEASE_DIR)/deb-test

install: release
	cmake --install $(RELEASE_DIR) $(if $(PREFIX),--prefix "$(PREFIX)")

uninstall:
	cmake -P $(RELEASE_DIR)/quenmire_uninstall.cmake

clean:
	rm -rf $(BUILD_DIR) $(RELEASE_DIR) $(ASAN_DIR) $(TSAN_DIR)
