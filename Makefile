# The README's commands. Debug + sanitizers in build/ for tests, Release in build-release/, the
# fuzz harnesses (clang, libFuzzer) in build-fuzz/, ThreadSanitizer in build-tsan/.
JOBS ?= $(shell nproc)
BUILD := build
RELEASE := build-release
FUZZ := build-fuzz
TSAN := build-tsan
# The suites whose code runs on several threads (test_mpv and test_playback: the player's event
# thread and the worker stop hands it to), and the headless driver's scripts, which run the
# dispatcher, the runtime and the image fetches in one process.
TSAN_SUITES := test_app test_commands test_import test_img test_bridge test_xtream test_mpv \
  test_playback
TSAN_SCRIPTS := tests/headless/driver_test.py tests/img/headless_img_test.py \
  tests/xtream/headless_xtream_test.py

# make install / make uninstall: the per-user copy, outside the package manager.
PREFIX ?= $(HOME)/.local

.PHONY: deps frontend build phases-start release program run test bench lint format clean fuzz \
  tsan load package install uninstall

deps:
	@scripts/timed packages scripts/install-deps

# The program compiles in frontend/dist: build it first when it is missing or out of date.
frontend: deps
	@scripts/timed frontend scripts/build-frontend

build: frontend
	@scripts/timed configure cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
	@scripts/timed build cmake --build $(BUILD) -j $(JOBS)

release: frontend
	@cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(RELEASE) -j $(JOBS)

# The Release program alone, without the tree's test suites and benchmarks.
program: frontend
	@cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(RELEASE) -j $(JOBS) --target lumoracast

# The Debian package of the Release program, in build-release/, and lintian's report on it
# (errors fail; warnings and notes are shown).
package: program
	@package=$$(scripts/make-package $(RELEASE)) && echo "$$package" && \
	  lintian --fail-on error --info --tag-display-limit 0 "$$package"

install: program
	@scripts/user-install install $(RELEASE) "$(PREFIX)"

uninstall:
	@scripts/user-install uninstall "$(PREFIX)"

run: program
	@scripts/run-program $(RELEASE)

# Each phase's time goes to LUMORA_PHASES, a fresh file for each make test; run-tests prints them.
test: export LUMORA_PHASES = $(abspath $(BUILD))/phase-times
test: phases-start build
	@scripts/run-tests $(BUILD)

phases-start:
	@mkdir -p $(BUILD) && : >$(BUILD)/phase-times

bench: release
	@scripts/run-benchmarks $(RELEASE)

# The full load round (make test runs a short one): 10,000 image requests, 1,000 store commands,
# in the Release tree, where the resident size is the program's own.
load: release
	@scripts/run-load $(RELEASE)

lint: build
	@scripts/lint $(BUILD)

# Each harness for FUZZ_SECONDS (60 by default); one line of figures per harness.
fuzz: deps
	@cmake -S . -B $(FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMORA_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build $(FUZZ) -j $(JOBS)
	@scripts/run-fuzz $(FUZZ)

tsan: frontend
	@cmake -S . -B $(TSAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMORA_TSAN=ON >/dev/null
	@cmake --build $(TSAN) -j $(JOBS) --target $(TSAN_SUITES) lumoracast-headless
	@scripts/run-tsan $(TSAN) $(TSAN_SUITES) $(TSAN_SCRIPTS)

format:
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(RELEASE) $(FUZZ) $(TSAN)
