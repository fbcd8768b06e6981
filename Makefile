# Thin wrapper over the CMake presets.
.PHONY: all build sanitize test sweep demo clean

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

# Every fault point of tw2fx's run on a tree of twenty jobs (minutes); the
# tests try a sample of them.
sweep: build
	build/bin/fault_sweep tw2fx

demo: build
	sh sample/demo.sh build/bin

clean:
	rm -rf build build-sanitize
