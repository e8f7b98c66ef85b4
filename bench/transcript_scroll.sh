#!/usr/bin/env bash
# Frame times while scrolling a long transcript and its chat in the real web view.
#   bench/transcript_scroll.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/test}
cmake --build "$build" --target larkspool larkspool_make_library
export LARKSPOOL_BINARY=$build/apps/desktop/larkspool
export LARKSPOOL_MAKE_LIBRARY=$build/apps/desktop/larkspool_make_library
exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" node "$here/bench/transcript_scroll.mjs"
