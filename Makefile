# Wraps the CMake build. `make demo` marks the bundled example text; `make check` builds and runs
# every test twice: an optimised build and an AddressSanitizer + UndefinedBehaviorSanitizer build.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
PREFIX ?= $(CURDIR)/install

.PHONY: all build asan check check-release check-asan demo install clean format

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

asan:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKEZ_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)

check-release: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

check-asan: asan
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

check: check-release check-asan

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

demo: build
	@sh examples/demo.sh $(BUILD)/bin

format:
	clang-format -i $$(git ls-files '*.cc' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(PREFIX)
