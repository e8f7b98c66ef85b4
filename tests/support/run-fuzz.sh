#!/usr/bin/env bash
# Builds the search query fuzzer with clang's libFuzzer and runs it for a bounded time.
#   run-search-fuzz.sh BUILD_DIR [SECONDS]   (exit 77 when clang is missing: test skipped)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mkdir -p "${1:?build folder}" && cd "$1" && pwd)
seconds=${2:-5}
cxx=$(command -v clang++-14 || command -v clang++ || true)
if [[ -z $cxx ]]; then
  echo "clang++ not found: fuzzing skipped"
  exit 77
fi
mkdir -p "$out/search-fuzz/corpus"
bin=$out/search-fuzz/query_fuzz
sources=("$here/core/search/fuzz/query_fuzz.cpp" "$here"/core/search/query*.cpp "$here/core/search/fold.cpp"
  "$here/core/json.cpp" "$here/core/text.cpp" "$here/core/error.cpp")
stale=0
[[ -x $bin ]] || stale=1
for s in "${sources[@]}" "$here"/core/search/*.h; do [[ $s -nt $bin ]] && stale=1; done
if (( stale )); then
  "$cxx" -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$here" "${sources[@]}" -licuuc -licudata -o "$bin.tmp"
  mv "$bin.tmp" "$bin"
fi
cp -n "$here"/core/search/fuzz/corpus/* "$out/search-fuzz/corpus/" 2>/dev/null || true
cd "$out/search-fuzz"
exec "$bin" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -max_len=4096 \
  -print_final_stats=1 corpus
