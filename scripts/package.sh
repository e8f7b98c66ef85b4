#!/usr/bin/env bash
# Builds the release configuration and makes its Debian package in build/release.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build/release
"$here/scripts/setup.sh"
"$here/scripts/build.sh" "$build"
rm -f "$build"/larkspool_*.deb
cpack --config "$build/CPackConfig.cmake" -B "$build" >/dev/null
ls "$build"/larkspool_*.deb
