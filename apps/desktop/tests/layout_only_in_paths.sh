#!/usr/bin/env bash
# The library's file and folder names live only in core/paths: no C++ file outside core/paths
# and the tests joins one of them to a path. The names are read from core/paths/layout.h (each
# `inline constexpr std::string_view … = "name";` of its namespace layout). A name counts as
# joined when it is a whole string literal after `/` or `/=` (root / "bin", p /= "media", but
# not a comment's `// "bin"`) or a literal path that begins with it ("media/received"). Other
# uses of the same words (a JSON key "media", a thread named "peaks") are left alone.
#
#   layout_only_in_paths.sh ROOT    checks the tree at ROOT; lists each offending line
#   layout_only_in_paths.sh --self  plants each kind of join in a scratch tree and checks
#                                   that every one is found, and that the rest is left alone
set -uo pipefail

# The layout's names, one a line, from the tree at $1.
layout_names() {
  sed -n '/^namespace layout {/,/^}/s/^inline constexpr std::string_view [A-Za-z0-9_]* = "\([^"]*\)";.*/\1/p' \
    "$1/core/paths/layout.h" 2>/dev/null
}

# Prints every offending line of the tree at $1 as path:line:text; fails when there is one.
check() {
  local root=$1 hits="" name quoted
  local names
  names=$(layout_names "$root")
  [[ -n $names ]] || { echo "no layout names in $root/core/paths/layout.h" >&2; return 2; }
  local dirs=()
  for d in apps shell core worker bench player dragndrop-source dragndrop-target; do
    [[ -d $root/$d ]] && dirs+=("$root/$d")
  done
  local files
  files=$(find "${dirs[@]}" \( -name tests -o -name node_modules -o -path "$root/apps/desktop/ui" -o -path "$root/core/paths" \) -prune -o -type f \
      \( -name '*.cpp' -o -name '*.cc' -o -name '*.cxx' -o -name '*.c' -o -name '*.h' -o -name '*.hpp' -o -name '*.hh' -o -name '*.inl' \) -print)
  [[ -n $files ]] || return 0
  while IFS= read -r name; do
    quoted=$(printf '%s' "$name" | sed 's/[.]/\\./g')  # names are letters, digits, ".", "-" and "_"
    hits+=$(printf '%s\n' "$files" | tr '\n' '\0' | xargs -0 -r grep -HnE -- \
      "(^|[^/])/=?[[:space:]]*\"$quoted\"|\"$quoted/" | sed "s|^$root/||")
    hits+=$'\n'
  done <<<"$names"
  [[ -z ${hits//$'\n'/} ]] && return 0
  grep -v '^$' <<<"$hits"
  echo "A library file or folder name outside core/paths: ask core/paths/layout.h or paths.h for the path instead." >&2
  return 1
}

self_test() {
  local scratch
  scratch=$(mktemp -d) || return 2
  local status=0
  mkdir -p "$scratch/core/paths" "$scratch/apps/desktop/tests" "$scratch/shell"
  cat >"$scratch/core/paths/layout.h" <<'EOF'
namespace layout {
inline constexpr std::string_view tools = "bin";
inline constexpr std::string_view settings_file = "settings.json";
inline constexpr std::string_view made_up = "made-up.d";
}  // namespace layout
inline constexpr std::string_view not_a_layout_name = "elsewhere";
EOF
  printf '%s\n' 'fs::path tools(const fs::path& s) { return s / "bin"; }' >"$scratch/core/paths/paths.cpp"
  printf '%s\n' 'auto fixture = dir / "settings.json";' >"$scratch/apps/desktop/tests/fixture.cpp"
  cat >"$scratch/apps/desktop/clean.cpp" <<'EOF'
j["bin"] = 1;  // "bin"
auto a = base / "binary";
auto b = base / "bin.old";
auto c = "made-up.dx";
auto d = "/usr/bin";
auto e = base / "elsewhere";
auto f = base / "settings.json.tmp";
EOF
  # Every kind of join at once, one file each, across apps/ and shell/: each must be listed,
  # and nothing else.
  local planted=(
    'auto p = root / "bin";'
    'auto p = root/"settings.json";'
    'p /= "made-up.d";'
    'auto p = fs::path("bin/yt-dlp");'
    'auto p = folders.data / std::string("x") / "settings.json";'
  )
  local i listed
  for i in "${!planted[@]}"; do
    local side=apps/desktop
    ((i % 2)) && side=shell
    printf '%s\n' "${planted[$i]}" >"$scratch/$side/planted$i.cpp"
  done
  listed=$(check "$scratch" 2>/dev/null)
  for i in "${!planted[@]}"; do
    grep -q "/planted$i.cpp:1:" <<<"$listed" || { echo "self test: not found: ${planted[$i]}" >&2; status=1; }
  done
  # Nothing else: not clean.cpp, nor the joins in core/paths and in the tests.
  if grep -v '/planted[0-9]*\.cpp:' <<<"$listed" | grep -q .; then
    echo "self test: listed besides the planted joins:" >&2
    grep -v '/planted[0-9]*\.cpp:' <<<"$listed" >&2
    status=1
  fi
  rm -f "$scratch"/apps/desktop/planted*.cpp "$scratch"/shell/planted*.cpp
  # Without the names the check refuses to pass.
  rm -f "$scratch/core/paths/layout.h"
  check "$scratch" >/dev/null 2>&1 && { echo "self test: a tree without core/paths/layout.h passed" >&2; status=1; }
  rm -rf "$scratch"
  return $status
}

case ${1:-} in
  --self) self_test ;;
  '') echo "usage: layout_only_in_paths.sh ROOT | --self" >&2; exit 2 ;;
  *) check "$1" ;;
esac
