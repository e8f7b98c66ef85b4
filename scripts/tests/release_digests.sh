#!/usr/bin/env bash
# scripts/release-digests against the loopback release server, on a table of small files:
# it writes each file's SHA-256 into a copy of the table's source, and a size that differs
# from the table stops it, naming the file, with the copy left as it was.
#   release_digests.sh RELEASE_SERVER TOOL SOURCE
set -euo pipefail
server=$1 tool=$2 source=$3
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
cleanup() {
  exec 3>&- 2>/dev/null || true
  [[ -n ${pid:-} ]] && wait "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/root/tools" "$work/root/models/cpu" "$work/root/models/gpu" "$work/root/packages"
printf 'an ffmpeg archive' > "$work/root/tools/ffmpeg.tar.xz"
printf 'a deno archive' > "$work/root/tools/deno.zip"
printf 'tokens' > "$work/root/models/cpu/tokens.txt"
head -c 300000 /dev/urandom > "$work/root/models/cpu/encoder.onnx"
printf 'gpu tokens' > "$work/root/models/gpu/tokens.txt"
printf 'a wheel' > "$work/root/packages/cudart.whl"

mkfifo "$work/in"
"$server" "$work/root" < "$work/in" > "$work/ready" &
pid=$!
exec 3> "$work/in"
for _ in $(seq 300); do [[ -s $work/ready ]] && break; sleep 0.1; done
[[ -s $work/ready ]] || fail "the release server did not start"
net=$(python3 -c 'import json, sys; r = json.load(open(sys.argv[1])); print(json.dumps({"ca": r["ca"], "hosts": {h: r["port"] for h in r["hosts"]}}))' "$work/ready")

size() { stat -c %s "$work/root/$1"; }
table() { # the size the table gives the cpu model's encoder
  cat > "$work/releases.json" <<JSON
{
  "ffmpeg": {"url": "https://github.com/tools/ffmpeg.tar.xz", "size": $(size tools/ffmpeg.tar.xz)},
  "deno": {"url": "https://github.com/tools/deno.zip", "size": $(size tools/deno.zip)},
  "model_base": "https://models.larkspool.app/models",
  "cpu_model": {"folder": "cpu", "files": [{"name": "tokens.txt", "size": $(size models/cpu/tokens.txt)},
                                            {"name": "encoder.onnx", "size": $1}]},
  "gpu_model": {"folder": "gpu", "files": [{"name": "tokens.txt", "size": $(size models/gpu/tokens.txt)}]},
  "gpu_addon": [{"title": "CUDA runtime", "url": "https://files.pythonhosted.org/packages/cudart.whl",
                 "size": $(size packages/cudart.whl)}]
}
JSON
}
digests() {
  LARKSPOOL_RELEASE_DIGESTS_TOOL=$tool LARKSPOOL_TEST_RELEASES=$work/releases.json LARKSPOOL_TEST_NET=$net \
    "$here/scripts/release-digests" "$work/manifest.cpp"
}

cp "$source" "$work/manifest.cpp"
table "$(size models/cpu/encoder.onnx)"
digests > "$work/out" 2> "$work/err" || fail "the run failed: $(cat "$work/err")"
grep -q '^Wrote 6 digests into ' "$work/out" || fail "unexpected output: $(cat "$work/out")"
block=$(sed -n '/release digests begin/,/release digests end/p' "$work/manifest.cpp" | sed '1d;$d')
[[ $(wc -l <<<"$block") == 6 ]] || fail "six lines between the markers: $block"
for pair in "https://github.com/tools/ffmpeg.tar.xz tools/ffmpeg.tar.xz" \
            "https://github.com/tools/deno.zip tools/deno.zip" \
            "https://models.larkspool.app/models/cpu/tokens.txt models/cpu/tokens.txt" \
            "https://models.larkspool.app/models/cpu/encoder.onnx models/cpu/encoder.onnx" \
            "https://models.larkspool.app/models/gpu/tokens.txt models/gpu/tokens.txt" \
            "https://files.pythonhosted.org/packages/cudart.whl packages/cudart.whl"; do
  read -r url file <<<"$pair"
  sum=$(sha256sum "$work/root/$file" | cut -d' ' -f1)
  grep -qF "    {\"$url\", \"$sum\"}," <<<"$block" || fail "no line for $url with $sum in: $block"
done
# Outside the markers the source is as it was.
diff <(sed '/release digests begin/,/release digests end/d' "$source") \
     <(sed '/release digests begin/,/release digests end/d' "$work/manifest.cpp") || fail "the rest of the source changed"

# One byte off in the table: nothing is written and the file is named.
cp "$work/manifest.cpp" "$work/before.cpp"
table "$(( $(size models/cpu/encoder.onnx) + 1 ))"
if digests > "$work/out" 2> "$work/err"; then fail "a wrong size was accepted"; fi
grep -q "encoder.onnx is not the release table's 300001 bytes" "$work/err" || fail "the file is not named: $(cat "$work/err")"
cmp -s "$work/before.cpp" "$work/manifest.cpp" || fail "the source was changed by a failed run"
echo "release-digests: ok"
