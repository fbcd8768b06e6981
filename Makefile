# Thin wrapper over the CMake presets.
.PHONY: all build sanitize test demo clean

all: build

build:
	cmake --preset default >/dev/null
	cmake --build --preset default

sanitize:
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize

test: build sanitize
	ctest --preset default
	ctest --preset sanitize

demo: build
	sh sample/demo.sh build/bin

clean:
	rm -rf build build-sanitize
