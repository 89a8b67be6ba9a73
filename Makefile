# make run  : install what is missing, build, start the toolbar
# make test : install what is missing, build, run every test headless

BUILD    ?= build
JOBS     ?= $(shell nproc)
PYTHON   := /usr/bin/python3

# Debian packages: to build, to run, and to test headless.
BUILD_DEBS := build-essential cmake pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev libegl-dev \
              libcurl4-openssl-dev libsoup-3.0-dev nlohmann-json3-dev libgtest-dev ca-certificates \
              libgtk-layer-shell-dev libkeybinder-3.0-dev libwayland-dev wayland-protocols \
              dpkg-dev bash-completion libqalculate-dev
RUN_DEBS   := libqalculate22 libayatana-appindicator3-1 libgtk-layer-shell0 libkeybinder-3.0-0 xdg-utils fonts-noto-color-emoji fonts-lohit-deva fonts-nanum
TEST_DEBS  := xvfb xauth openbox xdotool wmctrl x11-utils x11-apps dbus at-spi2-core \
              python3-gi gir1.2-glib-2.0 gir1.2-atspi-2.0 imagemagick libglib2.0-bin \
              desktop-file-utils appstream dpkg-dev file sway grim wtype gir1.2-gtk-3.0 \
              lintian man-db zsh fish bash-completion binutils xsettingsd
FUZZ_DEBS  := clang-16 libfuzzer-16-dev libclang-rt-16-dev
BENCH_DEBS := linux-perf libx11-dev libbenchmark-dev xvfb openbox dbus xdotool x11-utils python3-gi

.PHONY: all deps deps-build deps-run deps-test deps-fuzz build run test beside-e2e layer-test unit-test page-test e2e-test \
        install-test fuzz-build fuzz fuzz-regression install package bench soak clean

all: build

deps-build:
	@./tools/ensure-debs $(BUILD_DEBS)
deps-run:
	@./tools/ensure-debs $(RUN_DEBS)
deps-test:
	@./tools/ensure-debs $(TEST_DEBS)
	@# Node may come with its own npm (a packaged nodejs that conflicts with Debian's npm).
	@command -v node >/dev/null || ./tools/ensure-debs nodejs
	@command -v npm >/dev/null || ./tools/ensure-debs npm
	@if [ ! -d node_modules/jsdom ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then \
	  npm ci --no-audit --no-fund; fi

deps-fuzz:
	@./tools/ensure-debs $(FUZZ_DEBS)

deps: deps-build deps-run deps-test deps-fuzz

# Optimised, with line tables (-g1): a crash's backtrace has its functions
# and lines, at about three quarters of full debug information's compile
# time. For a debugger's view of variables, configure a Debug build.
$(BUILD)/Makefile: CMakeLists.txt
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"

build: deps-build $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)

run: deps-run build
	./$(BUILD)/pellix-toolbar

# The fuzz targets' seeds run inside unit-test (tests/fuzz/seed_runner.cpp):
# no clang build here; `make fuzz` and `make fuzz-regression` keep theirs.
#
# The end-to-end tests start as soon as the program is built. Beside them,
# at the lowest priority, the rest is built (the sanitizer build of the unit
# tests) and the checks that keep no clock run (layers, install): the
# end-to-end tests mostly wait, and that work takes the CPU they leave
# idle without slowing them. The unit and page tests, which time things,
# run after, with the machine to themselves. Each part's output is printed
# whole when it ends.
E2E_TARGETS := pellix-toolbar pellix-calculator pellix-test-pointer
test: deps-build deps-run deps-test $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS) --target $(E2E_TARGETS)
	$(MAKE) --no-print-directory -j 2 --output-sync=recurse e2e-test beside-e2e
	$(MAKE) --no-print-directory unit-test page-test

beside-e2e:
	nice -n 19 $(MAKE) --no-print-directory -j 1 build layer-test install-test

# No layer of the host can include one above it (see docs/architecture.md).
layer-test:
	$(PYTHON) tests/layers/check_layers.py $(BUILD)

unit-test:
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ./$(BUILD)/unit_tests

# Two test files at a time: Node takes one fewer than the cores by default.
page-test:
	node --test --test-concurrency=2 tests/page/

# Two desktops side by side (tests/e2e/run.py): the tests mostly wait.
E2E_JOBS ?= 2
e2e-test:
	$(PYTHON) tests/e2e/run.py --binary $(BUILD)/pellix-toolbar --jobs $(E2E_JOBS)

# Fuzz targets, in a build of their own made with clang (tests/fuzz).
FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 30
FUZZ_TARGETS := $(patsubst tests/fuzz/%_fuzz.cpp,%,$(wildcard tests/fuzz/*_fuzz.cpp))

$(FUZZ_BUILD)/Makefile: tests/fuzz/CMakeLists.txt
	cmake -S tests/fuzz -B $(FUZZ_BUILD) -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16

fuzz-build: deps-build deps-fuzz $(FUZZ_BUILD)/Makefile
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

# Each target for FUZZ_SECONDS from its seeds; new inputs go to the build's
# own corpus, a crash to $(FUZZ_BUILD)/findings/<target>/ (make it a seed).
fuzz: fuzz-build
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t $(FUZZ_BUILD)/findings/$$t; \
	  echo "fuzzing $$t for $(FUZZ_SECONDS) s"; \
	  ./$(FUZZ_BUILD)/$${t}_fuzz -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_BUILD)/findings/$$t/ $(FUZZ_BUILD)/corpus/$$t tests/fuzz/corpus/$$t || exit 1; \
	done

# Every seed once through the libFuzzer build (unit-test runs them too).
fuzz-regression: fuzz-build
	@for t in $(FUZZ_TARGETS); do \
	  ./$(FUZZ_BUILD)/$${t}_fuzz tests/fuzz/corpus/$$t/* 2>$(FUZZ_BUILD)/$$t.log || { cat $(FUZZ_BUILD)/$$t.log; exit 1; }; \
	  echo "$$t: $$(ls tests/fuzz/corpus/$$t | wc -l) seeds, no finding"; \
	done

# DESTDIR and PREFIX as usual: make install DESTDIR=/tmp/stage PREFIX=/usr
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) $(if $(PREFIX),--prefix "$(PREFIX)")

# A Debian package under $(BUILD)/, installing under /usr: the program
# compiled with dpkg-buildflags' hardening and stripped, the manual page,
# completions, copyright and changelog (packaging/debian/).
package: build
	cd $(BUILD) && cpack -G DEB

# The installed tree and the package, as the desktop's tools read them.
install-test: package
	rm -rf $(BUILD)/stage
	DESTDIR="$(CURDIR)/$(BUILD)/stage" cmake --install $(BUILD) --prefix /usr >/dev/null
	$(PYTHON) tests/install/check_install.py $(BUILD)/stage $(BUILD)/pellix-toolbar_1.0.0_*.deb

bench: deps
	@./tools/ensure-debs $(BENCH_DEBS)
	$(MAKE) --no-print-directory build
	bench/run.sh $(BUILD)

# One hour of the bar with its refreshes (not part of `make test`):
# whole-tree PSS, open fds and threads after one minute against the end.
# SOAK_MINUTES=5 for a quick check. Output kept in bench/out/.
SOAK_MINUTES ?= 60
soak: deps
	@./tools/ensure-debs $(BENCH_DEBS)
	$(MAKE) --no-print-directory build
	cmake --build $(BUILD) --target pellix-toolbar xwatch -j $(JOBS)
	@mkdir -p bench/out
	$(PYTHON) bench/soak.py --build $(BUILD) --minutes $(SOAK_MINUTES) --out bench/out/soak-$$(date +%Y%m%d-%H%M%S)

clean:
	rm -rf $(BUILD)
