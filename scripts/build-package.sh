#!/bin/sh
# Builds the Debian package in build-deb/ as a packager's build would: for /usr, with Debian's
# build flags and its hardening on.
set -eu
cd "$(dirname "$0")/.."

scripts/install-deps.sh package
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# CMake reads no CPPFLAGS, so the preprocessor's flags go in with the compiler's.
cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr \
  "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build build-deb -j "$(nproc)"
rm -f build-deb/porukami_*.deb
(cd build-deb && cpack -G DEB >/dev/null)
ls build-deb/porukami_*.deb
