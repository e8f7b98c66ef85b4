#!/usr/bin/env bash
# Start-up to a shown window under a display and a session bus of their own. Arguments go
# to the benchmark (--runs N, --vods N, --fixes N, --binary PATH, --verbose).
#   bench/startup_time.sh [BUILD_DIR] [ARGS...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/test}
shift || true
cmake --build "$build" --target startup_time
exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" dbus-run-session -- "$build/bench/startup_time" "$@"
