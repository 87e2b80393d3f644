# The two ways in: `make run` builds and starts the program, `make test` builds with
# warnings as errors and runs every test headless. Both install what is missing first.
# `make demo` runs the same program against stand-in services on loopback; `make package`
# builds the Debian package. `make windows-zip`, `make test-windows` and `make windows-demo`
# do the same for Windows: cross-built with mingw-w64, run under Wine.
BUILD_DIR ?= build
SAN_BUILD_DIR ?= build-san
JOBS ?= 2
CMAKE_FLAGS ?=
WINDOWS_BUILD_DIR ?= build-windows
WINDOWS_DEMO_BUILD_DIR ?= build-windows-demo
# The Windows demo's stand-in ports, fixed in its build: one for everything, one for the
# Sinaimg upload hosts. (make demo picks free ones and tells the program in a services file.)
DEMO_PORT ?= 47380
DEMO_SINAIMG_UPLOAD_PORT ?= 47672
DEMO_BASE = http://127.0.0.1:$(DEMO_PORT)
DEMO_ADDRESSES = \
	-DSKYSAIL_SINAIMG_HOST_LIST_URL=$(DEMO_BASE)/api/hosts \
	-DSKYSAIL_SINAIMG_UPLOAD_PORT=$(DEMO_SINAIMG_UPLOAD_PORT) \
	-DSKYSAIL_SINAIMG_IMAGE_HOST=127.0.0.1:$(DEMO_PORT) \
	-DSKYSAIL_SINAIMG_SITE_ROOT=$(DEMO_BASE)/ \
	'-DSKYSAIL_SM_UPLOAD_URL=$(DEMO_BASE)/api/upload?inajax=1&ssl=1' \
	-DSKYSAIL_SM_SITE_ROOT=$(DEMO_BASE)/ \
	-DSKYSAIL_UPLOAD_URL=$(DEMO_BASE)/image_upload \
	-DSKYSAIL_UPLOAD_SITE_HOST=127.0.0.1:$(DEMO_PORT) \
	-DSKYSAIL_UPLOAD_SITE_ROOT=$(DEMO_BASE)/ \
	-DSKYSAIL_FEEDBACK_URL=$(DEMO_BASE)

.PHONY: run build test test-sanitize demo package deps configure format clean windows-zip test-windows windows-demo windows-upload-check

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
	./scripts/run-demo ./$(BUILD_DIR)/src/app/skysail-paste

# The Debian package (CPack), from the normal build folder, into $(BUILD_DIR)/.
package: build
	cmake --build $(BUILD_DIR) --target package

# The Windows release: both programs with their DLLs, Qt plug-ins, licences and a read-me in
# $(WINDOWS_BUILD_DIR)/skysail-paste-<version>-windows-x64.zip, checked for missing DLLs.
windows-zip:
	./scripts/install-deps --windows
	BUILD_DIR=$(WINDOWS_BUILD_DIR) JOBS=$(JOBS) CMAKE_FLAGS="$(CMAKE_FLAGS)" \
		./scripts/build-windows skysail-paste skysail-upload
	./scripts/windows-zip $(WINDOWS_BUILD_DIR)
	./scripts/check-windows-zip $(WINDOWS_BUILD_DIR)

# Every test area of the Windows build under Wine, then the program for a few seconds.
test-windows:
	./scripts/install-deps --windows
	BUILD_DIR=$(WINDOWS_BUILD_DIR) JOBS=$(JOBS) CMAKE_FLAGS="$(CMAKE_FLAGS)" ./scripts/test-windows

# The Windows programs under Wine against the stand-in services: an upload with
# skysail-upload.exe, then the window on this display.
windows-demo:
	./scripts/install-deps --windows
	BUILD_DIR=$(WINDOWS_DEMO_BUILD_DIR) JOBS=$(JOBS) CMAKE_FLAGS="-DSKYSAIL_BUILD_TESTS=OFF $(DEMO_ADDRESSES) $(CMAKE_FLAGS)" \
		./scripts/build-windows skysail-paste skysail-upload
	./scripts/run-demo-windows $(WINDOWS_DEMO_BUILD_DIR) $(DEMO_PORT) $(DEMO_SINAIMG_UPLOAD_PORT)

# The upload half of it, without a display (CI).
windows-upload-check:
	./scripts/install-deps --windows
	BUILD_DIR=$(WINDOWS_DEMO_BUILD_DIR) JOBS=$(JOBS) CMAKE_FLAGS="-DSKYSAIL_BUILD_TESTS=OFF $(DEMO_ADDRESSES) $(CMAKE_FLAGS)" \
		./scripts/build-windows skysail-upload
	./scripts/run-demo-windows $(WINDOWS_DEMO_BUILD_DIR) $(DEMO_PORT) $(DEMO_SINAIMG_UPLOAD_PORT) --upload-only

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
	rm -rf $(BUILD_DIR) $(SAN_BUILD_DIR) $(WINDOWS_BUILD_DIR) $(WINDOWS_DEMO_BUILD_DIR)
