#!/usr/bin/env bash
# Media server throughput next to cat and Debian's nginx on one 1 GiB file. Installs nginx
# (Debian's package) when it is missing, without starting its service; the tests never
# need it. Arguments go to the benchmark (--mib N, --runs N, --dir FOLDER).
#   bench/media_throughput.sh [BUILD_DIR] [ARGS...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/test}
shift || true

if ! [ -x /usr/sbin/nginx ]; then
  # A package's service must not start here: policy-rc.d answers "not allowed" meanwhile.
  policy=/usr/sbin/policy-rc.d
  made_policy=
  if ! [ -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' > "$policy"
    chmod +x "$policy"
    made_policy=1
  fi
  apt-get install -y --no-install-recommends nginx
  [ -n "$made_policy" ] && rm -f "$policy"
fi

cmake --build "$build" --target media_throughput
exec "$build/bench/media_throughput" --nginx /usr/sbin/nginx "$@"
