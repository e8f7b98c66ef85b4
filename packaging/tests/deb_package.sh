#!/usr/bin/env bash
# The Debian package made from a build folder: what it holds, that its desktop entry and
# metadata validate, that the unpacked program's worker runs on its packaged libraries, and
# that only the package carries the package marker.
#   deb_package.sh BUILD_DIR VERSION MARKER TINY_MODEL_DIR
set -euo pipefail
build=$1 version=$2 marker=$3 model=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack failed"; }
debs=("$scratch"/out/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "cpack made ${#debs[@]} packages: ${debs[*]}"
deb=${debs[0]}
[[ $(basename "$deb") == "larkspool_${version}_amd64.deb" ]] || fail "package file $(basename "$deb")"

# The control record: name, the program's version, and dependencies found from the programs.
field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == larkspool ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version), not $version"
depends=$(field Depends)
names=$(sed -E 's/ \([^)]*\)//g; s/, /\n/g' <<<"$depends")
for needed in libc6 libgtk-3-0 libwebkit2gtk-4.1-0 libstdc++6; do
  grep -qxF "$needed" <<<"$names" || fail "Depends lacks $needed: $depends"
done
grep -qiE 'sherpa|onnx' <<<"$names" && fail "Depends names the package's own libraries: $depends"
dpkg-deb --info "$deb" >/dev/null

# The files: path, then what `dpkg-deb --contents` shows as its kind and mode.
dpkg-deb --contents "$deb" >"$scratch/contents"
while read -r path mode; do
  line=$(awk -v p="./$path" '$6 == p' "$scratch/contents")
  [[ -n $line ]] || fail "the package lacks /$path"
  [[ ${line%% *} == "$mode" ]] || fail "/$path is ${line%% *}, not $mode"
done <<'EOF'
usr/bin/larkspool lrwxrwxrwx
usr/lib/larkspool/larkspool -rwxr-xr-x
usr/lib/larkspool/larkspool-worker -rwxr-xr-x
usr/lib/larkspool/larkspool-worker-cuda -rwxr-xr-x
usr/lib/larkspool/libsherpa-onnx-c-api.so -rw-r--r--
usr/lib/larkspool/libonnxruntime.so -rw-r--r--
usr/share/applications/app.larkspool.desktop -rw-r--r--
usr/share/metainfo/app.larkspool.metainfo.xml -rw-r--r--
usr/share/icons/hicolor/32x32/apps/app.larkspool.png -rw-r--r--
usr/share/icons/hicolor/128x128/apps/app.larkspool.png -rw-r--r--
usr/share/icons/hicolor/128x128@2/apps/app.larkspool.png -rw-r--r--
usr/share/icons/hicolor/scalable/apps/app.larkspool.svg -rw-r--r--
EOF
grep -q "\./usr/bin/larkspool -> \.\./lib/larkspool/larkspool$" "$scratch/contents" ||
  fail "/usr/bin/larkspool is not a relative link to the program: $(grep usr/bin/larkspool "$scratch/contents")"
grep -q "\./usr/$marker$" "$scratch/contents" || fail "the package lacks its marker /usr/$marker"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
printf 'deb\n' | cmp -s - "$root/usr/$marker" || fail "the marker holds '$(cat "$root/usr/$marker")'"
for icon in 32x32:32 128x128:128 128x128@2:256; do
  png=$root/usr/share/icons/hicolor/${icon%%:*}/apps/app.larkspool.png
  px=${icon##*:}
  size=$(od -An -j16 -N8 --endian=big -tu4 "$png" | xargs)  # the PNG header's width and height
  [[ $size == "$px $px" ]] || fail "$png is $size, not $px x $px"
done

entry=$root/usr/share/applications/app.larkspool.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate refused the entry"
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
[[ -L $root/usr/bin/$exec_name ]] || fail "the entry runs $exec_name, which the package does not put on PATH"
[[ -f $root/usr/share/icons/hicolor/scalable/apps/$(sed -n 's/^Icon=//p' "$entry").svg ]] ||
  fail "the entry's icon is not in the package"
# The metadata's id is the program's application id, which also names its data folder, so it
# keeps its two parts although the validator prefers three.
appstreamcli validate --no-net --override=cid-desktopapp-is-not-rdns=info \
  "$root/usr/share/metainfo/app.larkspool.metainfo.xml" || fail "appstreamcli refused the metadata"

# The program looks for its worker in its own folder, links resolved.
program=$(readlink -f "$root/usr/bin/larkspool")
[[ $program == "$root/usr/lib/larkspool/larkspool" ]] || fail "/usr/bin/larkspool leads to $program"
worker=$(dirname "$program")/larkspool-worker
[[ -x $worker ]] || fail "no worker beside the program"
for exe in "$program" "$worker"; do
  if env -u LD_LIBRARY_PATH ldd "$exe" | grep 'not found'; then fail "$exe misses libraries"; fi
done
if env -u LD_LIBRARY_PATH ldd "$worker" | grep -E 'libsherpa|libonnxruntime' | grep -v "=> $root/usr/lib/larkspool/"; then
  fail "the worker loads speech libraries from outside the package"
fi
# The graphics-card worker lies beside it as a regular file (which is what the settings read
# as "this version can use graphics cards"), with no run path: it loads its speech libraries
# only from the GPU add-on's folder on its search path, never the processor build beside it.
cuda_worker=$(dirname "$program")/larkspool-worker-cuda
[[ -f $cuda_worker && ! -L $cuda_worker && -x $cuda_worker ]] || fail "no graphics-card worker beside the program"
# Read whole before grep: grep -q stops at its match, and the writer's broken pipe would fail
# the pipeline under pipefail whenever the match comes before the writer ends.
dynamic=$(readelf -d "$cuda_worker")
if grep -qE 'RPATH|RUNPATH' <<<"$dynamic"; then fail "the graphics-card worker has a run path"; fi
linked=$(env -u LD_LIBRARY_PATH ldd "$cuda_worker" || true)
grep -q 'libsherpa-onnx-c-api.so => not found' <<<"$linked" ||
  fail "the graphics-card worker finds a speech library without the add-on's folder"
mkdir -p "$scratch/gpu/lib"
cp "$root/usr/lib/larkspool/libsherpa-onnx-c-api.so" "$root/usr/lib/larkspool/libonnxruntime.so" "$scratch/gpu/lib/"
if LD_LIBRARY_PATH=$scratch/gpu/lib ldd "$cuda_worker" | grep -E 'libsherpa|libonnxruntime' | grep -v "=> $scratch/gpu/lib/"; then
  fail "the graphics-card worker loads speech libraries from outside the add-on's folder"
fi

# The unpacked worker loads the speech model through its packaged libraries.
ffmpeg -v error -f lavfi -i anullsrc=r=16000:cl=mono -t 1 "$scratch/silence.wav"
out=$(cd / && env -u LD_LIBRARY_PATH "$worker" --model "$model" --ffmpeg "$(command -v ffmpeg)" \
  "$scratch/silence.wav" </dev/null 2>"$scratch/worker.err") || {
  cat "$scratch/worker.err"
  fail "the unpacked worker failed"
}
[[ $(head -n1 <<<"$out") == '{"ready":true}' ]] || fail "the unpacked worker said: $out"

# A plain install has everything but the marker.
cmake --install "$build" --prefix "$scratch/plain" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; fail "cmake --install failed"; }
[[ -x $scratch/plain/lib/larkspool/larkspool-worker ]] || fail "the plain install has no worker"
[[ ! -e $scratch/plain/$marker ]] || fail "a plain install put the marker at $marker"
if grep -rl "^deb$" "$scratch/plain/share" 2>/dev/null; then fail "a plain install holds a package marker"; fi
echo "the package holds what it must"
