#!/usr/bin/env bash
# Frame times while scrolling the library column of 10,000 VODs in the real web view, beside the floor page.
#   bench/library_scroll.sh [BUILD_DIR]
exec "$(dirname "$0")/in_web_view.sh" library_scroll "$@"
