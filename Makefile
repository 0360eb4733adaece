# The two commands that matter: `make demo` runs the client against the local stand-in
# service; `make test` runs every test suite. Both set up a fresh machine first.
BUILD_DIR ?= build
JOBS ?= 2
CMAKE_FLAGS ?=

.PHONY: all bootstrap page configure build test test-cpp test-node demo devservice bench format clean sanitize fuzz package

all: build

bootstrap:
	@scripts/bootstrap

# The page (frontend/dist) is rebuilt when its sources change, before CMake embeds it.
page: bootstrap
	@scripts/build-page

# ccache (installed by bootstrap) keeps rebuilds after a fresh clone short; CCACHE_BASEDIR and
# CCACHE_NOHASHDIR let clones in other folders of the same machine share its entries (their debug
# information may then name the other clone's folder).
CCACHE := $(shell command -v ccache 2>/dev/null)
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

configure: bootstrap page
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  $(if $(CCACHE),-DCMAKE_CXX_COMPILER_LAUNCHER=$(CCACHE)) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j$(JOBS)

test: build
	@scripts/run-tests $(BUILD_DIR)

# The C++ suites under AddressSanitizer+UndefinedBehaviorSanitizer+LeakSanitizer, then under
# ThreadSanitizer (build-asan, build-tsan). Any report fails the run.
sanitize: page
	@scripts/run-sanitizers $(JOBS)

# Each libFuzzer target for FUZZ_SECONDS against its seed corpus in fuzz/corpus/NAME.
FUZZ_SECONDS ?= 30
fuzz: bootstrap
	@scripts/run-fuzzers $(FUZZ_SECONDS) $(JOBS)

# Benchmarks print ratios measured in one run; they are not part of `make test`.
bench: build
	@scripts/run-bench $(BUILD_DIR)

demo: build
	@scripts/demo $(BUILD_DIR)

# The .deb of the window client (build/package/tamrok_VERSION_ARCH.deb), from the built tree.
# Install it with: sudo apt-get install ./build/package/tamrok_*.deb
package: build
	@scripts/build-package $(BUILD_DIR)

devservice: bootstrap
	@node devservice/server.mjs

format:
	@find src tests bench -name '*.cpp' -o -name '*.h' 2>/dev/null | xargs -r clang-format -i

clean:
	@rm -rf $(BUILD_DIR)
