#!/usr/bin/env bash
# Builds one of our libFuzzer targets with clang (address and undefined sanitizers) and runs
# it for a bounded time, starting from its seed corpus each time (a corpus kept between runs
# would grow, and reading it back would make every run longer).
#   run-fuzz.sh TARGET BUILD_DIR [SECONDS]   TARGET: query (the search language) or json
# Exits 77 (test skipped) when clang is missing. Run by hand with more SECONDS to fuzz longer.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
target=${1:?fuzz target}
out=$(mkdir -p "${2:?build folder}" && cd "$2" && pwd)/fuzz/$target
seconds=${3:-5}

cd "$here"
case $target in
  query)
    fuzzer=core/search/fuzz/query_fuzz.cpp
    sources=(core/search/query*.cpp core/search/fold.cpp core/json.cpp core/text.cpp core/error.cpp) ;;
  json)
    fuzzer=core/fuzz/json_fuzz.cpp
    sources=(core/json.cpp core/text.cpp core/error.cpp) ;;
  *)
    echo "unknown fuzz target: $target (query or json)" >&2
    exit 2 ;;
esac
seeds=$(dirname "$fuzzer")/corpus

cxx=$(command -v clang++-14 || command -v clang++ || true)
if [[ -z $cxx ]]; then
  echo "clang++ not found: fuzzing skipped"
  exit 77
fi

# Rebuilt when the script, a source or a header beside one is newer than the program.
mkdir -p "$out"
bin=$out/${fuzzer##*/}
bin=${bin%.cpp}
stale=0
[[ -x $bin ]] || stale=1
for s in "$0" "$fuzzer" "${sources[@]}"; do [[ $s -nt $bin ]] && stale=1; done
for d in $(printf '%s\n' "${sources[@]}" | xargs -n1 dirname | sort -u); do
  for h in "$d"/*.h; do [[ $h -nt $bin ]] && stale=1; done
done
if (( stale )); then
  "$cxx" -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$here" "$fuzzer" "${sources[@]}" -licuuc -licudata -o "$bin.tmp"
  mv "$bin.tmp" "$bin"
fi
rm -rf "$out/corpus"
cp -r "$seeds" "$out/corpus"
cd "$out"
exec "$bin" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -max_len=4096 \
  -print_final_stats=1 corpus
