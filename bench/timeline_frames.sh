#!/usr/bin/env bash
# Frame times of the timeline while zooming and while following the playhead, in the real web view.
#   bench/timeline_frames.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/test}
cmake --build "$build" --target larkspool larkspool_make_library
export LARKSPOOL_BINARY=$build/apps/desktop/larkspool
export LARKSPOOL_MAKE_LIBRARY=$build/apps/desktop/larkspool_make_library
exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" node "$here/bench/timeline_frames.mjs"
