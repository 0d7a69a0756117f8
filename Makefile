# The README's commands. Debug + sanitizers in build/ for tests, Release in build-release/.
JOBS ?= $(shell nproc)
BUILD := build
RELEASE := build-release

.PHONY: deps frontend build release run test bench lint format clean

deps:
	@scripts/install-deps

# The program compiles in frontend/dist: build it first when it is missing or out of date.
frontend: deps
	@scripts/build-frontend

build: frontend
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

release: frontend
	@cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(RELEASE) -j $(JOBS)

run: release
	@scripts/run-program $(RELEASE)

test: build
	@scripts/run-tests $(BUILD)

bench: release
	@scripts/run-benchmarks $(RELEASE)

lint: build
	@scripts/lint $(BUILD)

format:
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(RELEASE)
