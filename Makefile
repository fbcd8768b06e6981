# Thin wrapper over the CMake presets.
.PHONY: all build sanitize test demo bench clean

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

# ARGS goes to the benchmark, e.g. make bench ARGS="--jobs 1000 --repeat 3".
bench: build
	build/bin/tw_scale $(ARGS)

clean:
	rm -rf build build-sanitize
