#!/usr/bin/env bash
# Builds one of our libFuzzer targets with clang (address and undefined sanitizers) and runs
# it for a bounded time, starting from its seed corpus each time (a corpus kept between runs
# would grow, and reading it back would make every run longer).
#   run-fuzz.sh TARGET BUILD_DIR [SECONDS]   TARGET: query (the search language), json, or
#   annotations (the annotations file check and the chat file reader)
# Exits 77 (test skipped) when clang is missing. Run by hand with more SECONDS to fuzz longer.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
target=${1:?fuzz target}
out=$(mkdir -p "${2:?build folder}" && cd "$2" && pwd)/fuzz/$target
seconds=${3:-5}

cd "$here"
case $target in
  query)
    sources=(core/search/query*.cpp core/search/fold.cpp core/json.cpp core/text.cpp core/error.cpp) ;;
  json)
    sources=(core/json.cpp core/text.cpp core/error.cpp) ;;
  annotations)
    sources=(core/annotations/items.cpp core/annotations/annotations_file.cpp core/annotations/chat_file.cpp
             core/rows/chat_json.cpp core/json.cpp core/text.cpp core/error.cpp core/utc_time.cpp core/files.cpp) ;;
  *)
    echo "unknown fuzz target: $target (query, json or annotations)" >&2
    exit 2 ;;
esac
fuzzer=tests/fuzz/${target}_fuzz.cpp
seeds=tests/fuzz/${target}_corpus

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
  # Three compilers at once: one run of them all is slow on a busy machine.
  flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
  rm -rf "$out/objects" && mkdir -p "$out/objects"
  objects=()
  running=0
  for s in "$fuzzer" "${sources[@]}"; do
    o=$out/objects/${s//\//_}.o
    objects+=("$o")
    "$cxx" "${flags[@]}" -I"$here" -c "$s" -o "$o" &
    running=$((running + 1))
    if (( running >= 3 )); then wait -n; running=$((running - 1)); fi
  done
  while (( running > 0 )); do wait -n; running=$((running - 1)); done
  "$cxx" "${flags[@]}" "${objects[@]}" -licuuc -licudata -o "$bin.tmp"
  mv "$bin.tmp" "$bin"
fi
rm -rf "$out/corpus"
cp -r "$seeds" "$out/corpus"
cd "$out"
# libFuzzer ends a failed run with 77 by default, which the tests count as skipped.
exec "$bin" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -max_len=4096 \
  -error_exitcode=1 -timeout_exitcode=1 -print_final_stats=1 corpus
