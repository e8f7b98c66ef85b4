#!/usr/bin/env bash
# Runs every test: CTest for the C++ code (GUI tests under Xvfb and a private D-Bus), then
# the interface's own runner; ends with how long the build (as ./test hands it over) and the
# tests took, then one summary line over both. A skipped test fails the run: ./test sets up
# everything the tests need (display, clang, loopback), so a skip here means something is
# missing, not that the test does not apply.
set -uo pipefail
started=$SECONDS
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/test}
log=$(mktemp -d)
trap 'rm -rf "$log"' EXIT

export ALSA_CONFIG_PATH=${ALSA_CONFIG_PATH:-$here/tests/support/alsa-null.conf}
# Most tests wait on the programs they start rather than compute, so a small machine still
# runs four at once (the GUI tests count as two each).
jobs=$(nproc)
((jobs >= 4)) || jobs=4
run_ctest() {
  ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600 "$@"
}
if command -v xvfb-run >/dev/null && command -v dbus-run-session >/dev/null; then
  xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- bash -c "$(declare -f run_ctest); build='$build'; jobs=$jobs; run_ctest" 2>&1 | tee "$log/ctest"
else
  run_ctest 2>&1 | tee "$log/ctest"
fi
ctest_status=${PIPESTATUS[0]}

# CTest's total counts skipped tests (exit code 77, GTEST_SKIP) but not disabled ones; both
# are listed under "The following tests did not run:".
passed=0 failed=0 skipped=0
awk '/^The following tests did not run:/ { on = 1; next } on && !NF { on = 0 } on' "$log/ctest" >"$log/not-run"
if line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log/ctest" | tail -1); then
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  failed=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
  counted=$(grep -c '(Skipped)$' "$log/not-run" || true)
  passed=$((total - failed - counted))
fi
skipped=$(grep -cE '\((Skipped|Disabled)\)$' "$log/not-run" || true)

ui_status=0
ui="$here/apps/desktop/ui"
if [[ -f $ui/package.json ]] && grep -q '"test"' "$ui/package.json"; then
  (cd "$ui" && NO_COLOR=1 FORCE_COLOR=0 npx vitest run --reporter=default 2>&1) | tee "$log/ui"
  ui_status=${PIPESTATUS[0]}
  if l=$(grep -E '^\s*Tests\s+' "$log/ui" | tail -1); then
    p=$(grep -oE '[0-9]+ passed' <<<"$l" | grep -oE '[0-9]+' || echo 0)
    f=$(grep -oE '[0-9]+ failed' <<<"$l" | grep -oE '[0-9]+' || echo 0)
    s=0
    for n in $(grep -oE '[0-9]+ (skipped|todo)' <<<"$l" | grep -oE '[0-9]+'); do s=$((s + n)); done
    passed=$((passed + p)); failed=$((failed + f)); skipped=$((skipped + s))
    if ((s)); then echo "interface: $s skipped" >>"$log/not-run"; fi
  fi
fi

if ((skipped)); then
  echo "skipped tests fail the run; these did not run:"
  sed 's/^/  /' "$log/not-run"
fi
# 75 s → 1m 15s
span() { printf '%dm %02ds' $(($1 / 60)) $(($1 % 60)); }
took="tests took $(span $((SECONDS - started)))"
if [[ ${LARKSPOOL_BUILD_SECONDS:-} =~ ^[0-9]+$ ]]; then
  took="build took $(span "$LARKSPOOL_BUILD_SECONDS"), $took"
fi
echo "$took"
echo "tests: $passed passed, $failed failed, $skipped skipped"
[[ $ctest_status -eq 0 && $ui_status -eq 0 && $failed -eq 0 && $skipped -eq 0 ]]
