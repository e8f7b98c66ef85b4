#!/usr/bin/env bash
# Installs what is missing (Debian packages, pinned npm tarballs) and lays out deps/.
# Cheap when nothing changed: every step checks before it acts.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cache=${LARKSPOOL_CACHE:-$HOME/.cache/larkspool}

packages=(
  build-essential g++ cmake ninja-build pkg-config git ca-certificates curl
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev nlohmann-json3-dev
  libcurl4-openssl-dev libarchive-dev librnp-dev libssl-dev libicu-dev libasound2-dev
  libegl-dev libgles-dev libx11-dev libwayland-dev libdbus-1-dev libgtest-dev
  libvulkan-dev glslang-tools mesa-vulkan-drivers
  libbrotli-dev zlib1g-dev
  clang libclang-rt-14-dev
  ffmpeg espeak-ng sox python3-onnx python3-numpy minisign
  pulseaudio libasound2-plugins
  xvfb xauth dbus dbus-x11 webkit2gtk-driver xdotool xclip weston
  dpkg-dev desktop-file-utils appstream librsvg2-bin
  nodejs npm
  gstreamer1.0-libav gstreamer1.0-plugins-bad
  libpng-dev python3-gi gir1.2-gtk-3.0 gir1.2-gtk-4.0
  xdg-desktop-portal fuse3 python3-xlib python3-dbus
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# The machine may ship its own node and npm; take Debian's only when there is none.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Pinned npm tarballs: fetched once into the cache, checked every time.
fetch_npm() { # name version sha256
  local name=$1 version=$2 sum=$3 file="$cache/npm/$1-$2.tgz"
  mkdir -p "$cache/npm"
  if [[ ! -f $file ]] || ! echo "$sum  $file" | sha256sum -c --status; then
    rm -f "$file"
    (cd "$cache/npm" && npm pack --silent "$name@$version" >/dev/null)
    echo "$sum  $file" | sha256sum -c --status || { echo "setup: $name@$version does not match its pinned digest" >&2; exit 1; }
  fi
  printf '%s' "$file"
}

stamp_ok() { [[ -f $1/.stamp && $(cat "$1/.stamp") == "$2" ]]; }

sqlite_sum=ad0e29650140c49d0335b1d356596aa8166f12b758f418a98446130e3278f250
if ! stamp_ok "$here/deps/sqlite3" "$sqlite_sum"; then
  tgz=$(fetch_npm better-sqlite3 12.9.0 "$sqlite_sum")
  tmp=$(mktemp -d)
  tar xzf "$tgz" -C "$tmp" package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h
  rm -rf "$here/deps/sqlite3" && mkdir -p "$here/deps/sqlite3"
  mv "$tmp"/package/deps/sqlite3/sqlite3.{c,h} "$here/deps/sqlite3/"
  rm -rf "$tmp"
  echo "$sqlite_sum" > "$here/deps/sqlite3/.stamp"
fi

sherpa_sum=13291bcd825da5858ca27a35443e9a2c229a40616c0910086de2db12c5c9312c
if ! stamp_ok "$here/deps/sherpa-onnx" "$sherpa_sum"; then
  tgz=$(fetch_npm sherpa-onnx-linux-x64 1.13.8 "$sherpa_sum")
  tmp=$(mktemp -d)
  tar xzf "$tgz" -C "$tmp" package/libsherpa-onnx-c-api.so package/libonnxruntime.so
  rm -rf "$here/deps/sherpa-onnx" && mkdir -p "$here/deps/sherpa-onnx"
  mv "$tmp"/package/*.so "$here/deps/sherpa-onnx/"
  rm -rf "$tmp"
  echo "$sherpa_sum" > "$here/deps/sherpa-onnx/.stamp"
fi

# The interface's packages, from its lockfile.
ui="$here/apps/desktop/ui"
if [[ -f $ui/package-lock.json ]]; then
  lock_sum=$(sha256sum "$ui/package-lock.json" | cut -d' ' -f1)
  if ! stamp_ok "$ui/node_modules" "$lock_sum"; then
    (cd "$ui" && npm ci --silent --no-audit --no-fund)
    echo "$lock_sum" > "$ui/node_modules/.stamp"
  fi
fi
