#!/usr/bin/env bash
# Frame times of the timeline while zooming, jumping far, scrubbing and following the playhead, in the real web view.
#   bench/timeline_frames.sh [BUILD_DIR]
exec "$(dirname "$0")/in_web_view.sh" timeline_frames "$@"
