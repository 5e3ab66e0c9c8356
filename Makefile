# Wraps the CMake build. `make demo` marks the bundled example text; `make check` builds and runs
# every test twice: an optimised build and an AddressSanitizer + UndefinedBehaviorSanitizer build.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
PREFIX ?= $(CURDIR)/install

.PHONY: all build asan check check-release check-asan demo install clean format fuzz deb picture

all: build

# $(call debian_packages,NAMES): installs the Debian packages among NAMES that are missing, as root
# with apt-get; otherwise prints the one command to run and stops. Nothing happens off Debian.
define debian_packages
	@missing=""; if command -v dpkg > /dev/null; then for p in $(1); do \
	  dpkg -s $$p > /dev/null 2>&1 || missing="$$missing $$p"; done; fi; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing || \
	      { apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; }; \
	  else echo "Missing Debian packages; run: sudo apt-get install -y$$missing"; exit 1; fi; fi
endef

# scdoc turns the manual pages into roff at build time; the Python module (python/) and its tests
# need the rest (only the release build makes the module).
PYTHON_PACKAGES = python3-dev python3-pybind11 pybind11-dev python3-pytest python3-distributed
build:
	$(call debian_packages,scdoc $(PYTHON_PACKAGES))
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

asan:
	$(call debian_packages,scdoc)
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKEZ_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)

check-release: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

check-asan: asan
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

check: check-release check-asan

# `make fuzz` builds the libFuzzer targets with clang under ASan and UBSan into $(FUZZ_BUILD) and
# runs each for FUZZ_SECONDS seconds, niced, starting from its seed corpus in tests/fuzz/corpus.
FUZZ_SECONDS ?= 60
FUZZ_BUILD ?= build-fuzz
FUZZ_CXX ?= clang++-14
FUZZ_CC ?= clang-14

fuzz:
	CC=$(FUZZ_CC) CXX=$(FUZZ_CXX) cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKEZ_SANITIZE=ON \
	  -DKEZ_FUZZ=ON -DCMAKE_CXX_FLAGS="-O1 -fsanitize=fuzzer-no-link"
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target kez_fuzz_all
	sh tests/fuzz/run_fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# docs/ab.svg, the README's picture: the automaton of the words ab and b, drawn by kez_visual -T dot
# and Graphviz's dot (Debian package graphviz, installed when missing).
picture: build
	$(call debian_packages,graphviz)
	printf 'ab\nb\n' | $(BUILD)/bin/kez_build -o $(BUILD)/ab.kez
	$(BUILD)/bin/kez_visual -T dot -d $(BUILD)/ab.kez | dot -Tsvg > docs/ab.svg

# The Debian package of everything `make install` installs, into $(BUILD).
deb: build
	cd $(BUILD) && cpack -G DEB

demo: build
	@sh examples/demo.sh $(BUILD)/bin

format:
	clang-format -i $$(git ls-files '*.cc' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(PREFIX)
