#!/usr/bin/env bash
# Frame times while scrolling a long transcript and its chat in the real web view, beside the floor page.
#   bench/transcript_scroll.sh [BUILD_DIR]
exec "$(dirname "$0")/in_web_view.sh" transcript_scroll "$@"
