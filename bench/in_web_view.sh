#!/usr/bin/env bash
# Runs one of the benches that drive the real program's web view (SCRIPT.mjs here) under a
# display of its own, after building the program.
#   bench/in_web_view.sh SCRIPT [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
script=$1
build=${2:-$here/build/test}
cmake --build "$build" --target larkspool larkspool_make_library
export LARKSPOOL_BINARY=$build/apps/desktop/larkspool
export LARKSPOOL_MAKE_LIBRARY=$build/apps/desktop/larkspool_make_library
exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" node "$here/bench/$script.mjs"
