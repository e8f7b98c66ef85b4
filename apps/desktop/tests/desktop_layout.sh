#!/usr/bin/env bash
# The desktop program's layout holds: no command file (apps/desktop/commands/) includes the
# start-up code (apps/desktop/start/); the lanes' queues (apps/desktop/jobs/) include nothing
# of apps/desktop outside their folder, as the application state holds them; and the includes
# among apps/desktop's own files form no cycle. A source and its header count as one (x.cpp and x.h), so a ring closed through a
# source's includes is found too. Tests and the interface are left out.
#
#   desktop_layout.sh ROOT    checks the tree at ROOT; lists each offending include or ring
#   desktop_layout.sh --self  plants each kind of fault in a scratch tree and checks that every
#                             one is found, and that a clean tree passes
set -uo pipefail

# The C++ files of apps/desktop under $1, tests and the interface aside, one a line.
desktop_files() {
  local root=$1
  find "$root/apps/desktop" \( -name tests -o -name node_modules -o -path "$root/apps/desktop/ui" \) -prune -o -type f \
    \( -name '*.cpp' -o -name '*.h' \) -print | sed "s|^$root/||" | sort
}

# What the file at $1/$2 includes of apps/desktop, one path a line.
desktop_includes() {
  sed -nE 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*"(apps/desktop/[^"]+)".*|\1|p' "$1/$2"
}

check() {
  local root=$1 found=0 file inc
  [[ -d $root/apps/desktop ]] || { echo "no apps/desktop under $root" >&2; return 2; }
  local edges=""
  while IFS= read -r file; do
    while IFS= read -r inc; do
      if [[ $file == apps/desktop/commands/* && $inc == apps/desktop/start/* ]]; then
        echo "$file includes $inc: commands never include the start-up code"
        found=1
      fi
      if [[ $file == apps/desktop/jobs/* && $inc != apps/desktop/jobs/* ]]; then
        echo "$file includes $inc: the lanes' queues sit below the application state"
        found=1
      fi
      edges+="${file%.*} ${inc%.*}"$'\n'
    done < <(desktop_includes "$root" "$file")
  done < <(desktop_files "$root")
  # tsort names the files of every ring it meets on its standard error.
  local rings
  rings=$(printf '%s' "$edges" | tsort 2>&1 >/dev/null)
  if [[ -n $rings ]]; then
    echo "includes form a cycle (a name stands for its .h and .cpp):"
    echo "$rings"
    found=1
  fi
  if ((found)); then
    echo "apps/desktop's layout broken: see apps/desktop/program.h for what may include what." >&2
    return 1
  fi
  return 0
}

# Writes a file of the scratch tree $1 at path $2 that includes each later argument.
plant() {
  local root=$1 path=$2
  shift 2
  mkdir -p "$(dirname "$root/$path")"
  : >"$root/$path"
  local inc
  for inc in "$@"; do printf '#include "%s"\n' "$inc" >>"$root/$path"; done
}

# One case: after adding to file $2 an include of $3 (neither when empty), the check must
# answer $1 (pass or fail); the file is put back as it was.
expect() {
  local want=$1 file=$2 inc=$3 got=pass keep=""
  if [[ -n $file ]]; then
    mkdir -p "$(dirname "$scratch/$file")"
    [[ -f $scratch/$file ]] && keep=$(cat "$scratch/$file")
    printf '#include "%s"\n' "$inc" >>"$scratch/$file"
  fi
  check "$scratch" >/dev/null 2>&1 || got=fail
  if [[ -n $file ]]; then
    if [[ -n $keep ]]; then printf '%s\n' "$keep" >"$scratch/$file"; else rm -f "$scratch/$file"; fi
  fi
  [[ $got == "$want" ]] && return 0
  echo "self test: ${file:-the clean tree}${inc:+ including $inc}: wanted $want, got $got" >&2
  return 1
}

self_test() {
  local status=0 d=apps/desktop
  scratch=$(mktemp -d) || return 2
  # A clean tree: start-up reaches commands, the frame and the lanes, commands the frame and
  # the lanes, the state the queues, a test includes start-up, and a source includes its own
  # header.
  plant "$scratch" $d/jobs/queue.h
  plant "$scratch" $d/jobs/queue.cpp $d/jobs/queue.h
  plant "$scratch" $d/app_state.h $d/jobs/queue.h
  plant "$scratch" $d/vod_event.h
  plant "$scratch" $d/start/start.h $d/app_state.h
  plant "$scratch" $d/start/start.cpp $d/start/start.h $d/commands/vods/vods.h $d/lanes/lane.h
  plant "$scratch" $d/commands/vods/vods.h $d/app_state.h
  plant "$scratch" $d/commands/vods/vod_add.cpp $d/commands/vods/vods.h $d/lanes/lane.h
  plant "$scratch" $d/lanes/lane.h $d/app_state.h $d/jobs/queue.h
  plant "$scratch" $d/tests/setup_test.cpp $d/start/start.h
  plant "$scratch" $d/tests/a.h $d/tests/b.h
  # Each case on its own: the clean tree; commands that include start-up; the queues reaching
  # above their folder; a header ring, a ring closed through a source, a longer ring; a ring
  # among tests, which is no fault.
  local cases=(
    "pass"
    "fail $d/commands/vods/vod_open.cpp $d/start/start.h"
    "fail $d/commands/chat/chats.h $d/start/repair.h"
    "fail $d/jobs/queue.cpp $d/vod_event.h"
    "fail $d/app_state.h $d/commands/vods/vods.h"
    "fail $d/app_state.cpp $d/lanes/lane.h"
    "fail $d/lanes/lane.cpp $d/start/start.h"
    "pass $d/tests/b.h $d/tests/a.h"
  )
  local c
  for c in "${cases[@]}"; do
    # shellcheck disable=SC2086
    expect $c "" "" || status=1
  done
  rm -rf "$scratch"
  return $status
}

case ${1:-} in
  --self) self_test ;;
  "") echo "usage: desktop_layout.sh ROOT | --self" >&2; exit 2 ;;
  *) check "$1" ;;
esac
