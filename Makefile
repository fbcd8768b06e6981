# Thin wrapper over the CMake presets.
# make install [PREFIX=/usr/local] [DESTDIR=]; make uninstall takes the
# same DESTDIR; make package [PACKAGE_DIR=build] leaves the .deb there.
PREFIX ?= /usr/local
DESTDIR ?=
PACKAGE_DIR ?= build

.PHONY: all build sanitize test sweep demo bench install uninstall package clean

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

# Every fault point of each program's run on a tree of twenty jobs (some
# minutes); the tests try a sample of them.
sweep: build
	build/bin/fault_sweep tw2fx tw2uupc

demo: build
	sh sample/demo.sh build/bin

install: build
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

uninstall:
	DESTDIR="$(DESTDIR)" cmake --build --preset default --target uninstall

# dpkg-buildpackage builds in a copy of the source, so that debhelper's
# files stay out of the tree, and leaves the package beside that copy.
package:
	rm -rf "$(PACKAGE_DIR)/package-source"
	mkdir -p "$(PACKAGE_DIR)/package-source"
	tar -cf - --exclude=./.git --exclude=./build --exclude=./build-sanitize \
	    --exclude="./$(PACKAGE_DIR)" . | tar -xf - -C "$(PACKAGE_DIR)/package-source"
	cd "$(PACKAGE_DIR)/package-source" && \
	    dpkg-buildpackage --build=binary --no-sign --jobs=auto
	rm -rf "$(PACKAGE_DIR)/package-source"

# ARGS goes to the benchmark, e.g. make bench ARGS="--jobs 1000 --repeat 3".
bench: build
	build/bin/tw_scale $(ARGS)

clean:
	rm -rf build build-sanitize
