#!/usr/bin/env bash
# Installs the built program into OUT/install with `cmake --install`, and builds the Debian
# package and unpacks it into OUT/deb, with its control fields in OUT/control.
set -euo pipefail
build=$1
out=$2
rm -rf "$out"
mkdir -p "$out"
cmake --install "$build" --prefix "$out/install" >/dev/null
(cd "$build" && cpack -G DEB -B "$out/package" >/dev/null)
deb=$(find "$out/package" -maxdepth 1 -name 'salary-ticker_*.deb')
dpkg-deb -x "$deb" "$out/deb"
dpkg-deb -f "$deb" Package Depends >"$out/control"
