# The two ways in: `make run` builds and starts the program, `make test` builds with
# warnings as errors and runs every test headless. Both install what is missing first.
# `make demo` runs the same program against stand-in services on loopback; `make package`
# builds the Debian package.
BUILD_DIR ?= build
SAN_BUILD_DIR ?= build-san
JOBS ?= 2
CMAKE_FLAGS ?=
# The stand-in's ports: one for everything, one for the Sinaimg upload hosts; 0 picks free
# ones (the stand-in writes the ports it got into the demo's services file).
DEMO_PORT ?= 0
DEMO_SINAIMG_UPLOAD_PORT ?= 0

.PHONY: run build test test-sanitize demo package deps configure format clean

deps:
	@./scripts/install-deps

$(BUILD_DIR)/build.ninja: | deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DSKYSAIL_WERROR=ON $(CMAKE_FLAGS)

configure: $(BUILD_DIR)/build.ninja

build: deps configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/src/app/skysail-paste

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The program against the stand-in services (scripts/stand-in-services), with a throw-away
# settings folder whose services file points every address at them: the normal build, no
# second one.
demo: deps configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target skysail-paste
	./scripts/run-demo ./$(BUILD_DIR)/src/app/skysail-paste $(DEMO_PORT) $(DEMO_SINAIMG_UPLOAD_PORT)

# The Debian package (CPack), from the normal build folder, into $(BUILD_DIR)/.
package: build
	cmake --build $(BUILD_DIR) --target package

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer (clang), with the
# fuzz targets built alongside.
test-sanitize: deps
	CC=clang CXX=clang++ cmake -S . -B $(SAN_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
		-DSKYSAIL_WERROR=ON -DSKYSAIL_SANITIZE=ON -DSKYSAIL_FUZZ=ON -DSKYSAIL_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(SAN_BUILD_DIR) -j $(JOBS)
	cd $(SAN_BUILD_DIR) && QT_QPA_PLATFORM=offscreen \
		ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --output-on-failure -j $(JOBS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD_DIR) $(SAN_BUILD_DIR)
