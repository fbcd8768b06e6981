# Thin wrapper over the CMake presets.
# make install [PREFIX=/usr/local] [DESTDIR=]; make uninstall takes the
# same DESTDIR; make package [PACKAGE_DIR=build] leaves the .deb there.
PREFIX ?= /usr/local
DESTDIR ?=
PACKAGE_DIR ?= build

.PHONY: all build sanitize test sweep demo bench install uninstall package clean \
        windows test-windows demo-windows portable test-portable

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

# The build with POSIX calls only, as a BSD or macOS host would have them
# (TW_LINUX_EXTRAS off), and the whole suite on it.
portable:
	cmake --preset portable >/dev/null
	cmake --build --preset portable

test-portable: portable
	ctest --preset portable

# The Windows programs, cross-built with MinGW-w64, and a zip of them:
# build-windows/tw2fx-tw2uupc-*-windows.zip.
windows:
	cmake --preset windows >/dev/null
	cmake --build --preset windows --target windows_zip command

# The Windows build's tests, run under Wine with one wineserver for all;
# run by root, once more as the ordinary user WINE_USER, in a prefix of
# that user's.
WINE_SESSION = sh tests/wine_session.sh build-windows/wine
WINE_USER ?= nobody
test-windows:
	cmake --preset windows >/dev/null
	$(WINE_SESSION) sh -c 'cmake --build --preset windows && ctest --preset windows'
	if [ "$$(id -u)" = 0 ]; then \
	    TW_WINE_USER=$(WINE_USER) sh tests/wine_session.sh \
	        build-windows/wine-user ctest --preset windows; \
	fi

# The sample's runs with the Linux and with the Windows programs (under
# Wine), side by side: the same moves, files and lines.
demo-windows: build windows
	$(WINE_SESSION) sh sample/demo-windows.sh build/bin build-windows/bin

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
	    --exclude=./build-portable \
	    --exclude=./build-windows --exclude="./$(PACKAGE_DIR)" . | tar -xf - -C "$(PACKAGE_DIR)/package-source"
	cd "$(PACKAGE_DIR)/package-source" && \
	    dpkg-buildpackage --build=binary --no-sign --jobs=auto
	rm -rf "$(PACKAGE_DIR)/package-source"

# ARGS goes to the benchmark, e.g. make bench ARGS="--jobs 1000 --repeat 3".
# It runs on the disk of BENCH_DIR (the build folder's), then on a RAM disk,
# where the programs' own work is not hidden behind the disk's. Beside a
# heavy writer, on an ext4 of one's own and without the RAM disk:
# make bench BENCH_DIR=/mnt/ext4 BENCH_TMPFS= ARGS="--writer 3000"
BENCH_DIR ?= build
BENCH_TMPFS ?= /dev/shm
bench: build
	build/bin/tw_scale --dir "$(BENCH_DIR)" $(ARGS)
	if [ -n "$(BENCH_TMPFS)" ] && [ -d "$(BENCH_TMPFS)" ]; then build/bin/tw_scale --dir "$(BENCH_TMPFS)" $(ARGS); fi

clean:
	rm -rf build build-sanitize build-portable build-windows
