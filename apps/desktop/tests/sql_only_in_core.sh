#!/usr/bin/env bash
# SQL lives only in core: no C++ file under apps/ or shell/ (tests aside) prepares or runs a
# statement, reads rows through core/db's query helpers, touches SQLite itself or writes SQL
# in a string. Each statement is a named function of the core library that owns its tables.
#
#   sql_only_in_core.sh ROOT    checks the tree at ROOT; lists each offending line
#   sql_only_in_core.sh --self  plants each kind of offending line in a scratch tree and
#                               checks that every one is found, and that tests are left alone
set -uo pipefail

# One extended regular expression per kind of offence.
patterns=(
  '(^|[^A-Za-z0-9_])prepare[[:space:]]*\('
  '\.exec[[:space:]]*\('
  '->exec[[:space:]]*\('
  '(^|[^A-Za-z0-9_])(all_rows|first_row|one_row|clip_query|query_piece_row|exec_script)[[:space:]]*\('
  'db::Statement'
  'sqlite3_'
  '"[[:space:]]*(SELECT|UPDATE|DELETE|INSERT|REPLACE|BEGIN|COMMIT|ROLLBACK|SAVEPOINT|PRAGMA|CREATE|DROP|ALTER|WITH|WHERE)([^A-Za-z0-9_]|$)'
  'R"[A-Za-z0-9_]*\([[:space:]]*(SELECT|UPDATE|DELETE|INSERT|BEGIN|WITH)([^A-Za-z0-9_]|$)'
)

# Prints every offending line of the tree at $1 as path:line:text; fails when there is one.
check() {
  local root=$1 found=0 p
  local dirs=()
  for d in apps shell; do [[ -d $root/$d ]] && dirs+=("$root/$d"); done
  ((${#dirs[@]})) || { echo "no apps/ or shell/ under $root" >&2; return 2; }
  for p in "${patterns[@]}"; do
    if find "${dirs[@]}" \( -name tests -o -name node_modules -o -path "$root/apps/desktop/ui" \) -prune -o -type f \
        \( -name '*.cpp' -o -name '*.cc' -o -name '*.cxx' -o -name '*.c' -o -name '*.h' -o -name '*.hpp' -o -name '*.hh' -o -name '*.inl' \) \
        -print0 | xargs -0 -r grep -nE -- "$p" | sed "s|^$root/||"; then
      found=1
    fi
  done
  if ((found)); then
    echo "SQL outside core: move each statement above into a named function of core (rows, clips, pipeline, search, db)." >&2
    return 1
  fi
  return 0
}

self_test() {
  local scratch status=0
  scratch=$(mktemp -d) || return 2
  mkdir -p "$scratch/apps/desktop/tests" "$scratch/shell"
  echo 'int clean() { return prepared(); }' >"$scratch/apps/desktop/clean.cpp"
  printf '%s\n' 'auto st = lib.prepare("SELECT 1");' >"$scratch/apps/desktop/tests/fixture.cpp"
  if ! check "$scratch" >/dev/null 2>&1; then
    echo "self test: a clean tree (with SQL in its tests) was refused" >&2
    status=1
  fi
  local planted=(
    'st = lib.prepare(text);'
    'lib.exec(text);'
    'held->exec(text);'
    'auto v = larkspool::db::all_rows(lib, q, read);'
    'auto v = db::first_row(lib, q, read);'
    'auto v = db::one_row(lib, q);'
    'auto q = larkspool::clip_query(where);'
    'larkspool::db::Statement st(h, q);'
    'sqlite3_exec(h, q, 0, 0, 0);'
    'auto q = "SELECT id FROM vods";'
    'auto q = "UPDATE vods SET note = ?2";'
    'auto q = "DELETE FROM clips";'
    'auto q = "INSERT INTO vods DEFAULT VALUES";'
    'auto q = "BEGIN IMMEDIATE";'
    'auto q = R"(SELECT 1)";'
  )
  local line n=0
  for line in "${planted[@]}"; do
    n=$((n + 1))
    local where=$scratch/apps/desktop/planted.h
    ((n % 2)) && where=$scratch/shell/planted.cpp
    printf '%s\n' "$line" >"$where"
    if check "$scratch" >/dev/null 2>&1; then
      echo "self test: not found: $line" >&2
      status=1
    fi
    rm -f "$where"
  done
  rm -rf "$scratch"
  return $status
}

if [[ ${1:-} == --self ]]; then
  self_test
else
  check "${1:?usage: sql_only_in_core.sh ROOT | --self}"
fi
