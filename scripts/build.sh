#!/usr/bin/env bash
# Configures once and builds incrementally. $1: build folder, rest: extra CMake options.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$here/build/release}; shift || true
if [[ ! -f $dir/build.ninja ]]; then
  cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
fi
cmake --build "$dir"
