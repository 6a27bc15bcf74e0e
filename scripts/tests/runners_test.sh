#!/usr/bin/env bash
# scripts/bench and scripts/test-at on a PATH of stand-ins (and scripts/setup's arguments): every benchmark
# runs even after one fails, the failures are named and the exit status is 1;
# test-at runs each part under faketime at the instant given, goes on after a
# failed part and exits 1; both answer --help with exit 0 and refuse a wrong
# argument with exit 2, running nothing.
set -u
# The runners' own settings would change the commands checked below.
unset KESTO_CTEST_JOBS KESTO_E2E_WORKERS BUILD_DIR
source_root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
repo=$work/repo
bin=$work/bin
log=$work/log
mkdir -p "$repo/scripts" "$repo/frontend" "$repo/testing" "$repo/build/bench" "$bin"
cp "$source_root/scripts/bench" "$source_root/scripts/test-at" "$source_root/scripts/setup" "$repo/scripts/"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Benchmarks: two native executables (the first fails) and node, which fails
# for the web_store benchmark only.
for name in kesto_bench_a kesto_bench_b; do
  cat >"$repo/build/bench/$name" <<SH
#!/bin/sh
echo "$name \$*" >>"$log"
[ "$name" != kesto_bench_a ]
SH
done
cat >"$bin/node" <<'SH'
#!/bin/sh
echo "node $*" >>"$STAND_IN_LOG"
case " $* " in *" bench/store.bench.ts "*) exit 3 ;; esac
SH
# faketime, npm and ctest log how they are called; npm fails in testing/.
cat >"$bin/faketime" <<'SH'
#!/bin/sh
if [ "$2" = --exclude-monotonic ]; then
  printf 'faketime %s %s %s | ' "$1" "$2" "$3" >>"$STAND_IN_LOG"
  shift 3
else
  printf 'faketime %s %s | ' "$1" "$2" >>"$STAND_IN_LOG"
  shift 2
fi
exec "$@"
SH
cat >"$bin/npm" <<'SH'
#!/bin/sh
echo "npm $* in $(basename "$PWD")" >>"$STAND_IN_LOG"
[ "$(basename "$PWD")" != testing ] || [ "$1" != test ]
SH
cat >"$bin/ctest" <<'SH'
#!/bin/sh
echo "ctest $*" >>"$STAND_IN_LOG"
SH
chmod +x "$repo"/build/bench/* "$bin"/*
export PATH="$bin:$PATH" STAND_IN_LOG=$log DISPLAY=:stand-in
cd "$repo" || exit 1

: >"$log"
scripts/bench build >"$work/out" 2>"$work/err"
status=$?
[ "$status" = 1 ] || fail "scripts/bench with failures exited $status, expected 1"
grep -qx 'scripts/bench: 2 failed: kesto_bench_a web_store' "$work/err" || fail "scripts/bench did not name the failures: $(cat "$work/err")"
grep -qx 'scripts/bench: kesto_bench_a failed (exit status 1)' "$work/err" || fail "the failed executable was not reported: $(cat "$work/err")"
for heading in kesto_bench_a kesto_bench_b web_formats web_store window_store web_return_form; do
  grep -qx "== $heading" "$work/out" || fail "scripts/bench did not run $heading"
done
grep -q '^kesto_bench_b --benchmark_out=test-artifacts/bench/kesto_bench_b.json' "$log" || fail "kesto_bench_b did not run after kesto_bench_a failed"
grep -q '^node bench/returns/return-form-bench.js' "$log" || fail "the last benchmark did not run after web_store failed"

# test-at: the four parts in order under faketime at the instant, the failed one named.
: >"$log"
scripts/test-at '2026-12-31 22:15:00' >"$work/out" 2>"$work/err"
status=$?
[ "$status" = 1 ] || fail "scripts/test-at with a failing part exited $status, expected 1"
expected="faketime -m 2026-12-31 22:15:00 UTC | npm test in frontend
faketime -m 2026-12-31 22:15:00 UTC | npm test in testing
faketime -m 2026-12-31 22:15:00 UTC | npm run e2e in testing
faketime -m --exclude-monotonic 2026-12-31 22:15:00 UTC | ctest --test-dir build --output-on-failure -j 8 -E ^TempPrintFile\\."
[ "$(cat "$log")" = "$expected" ] || fail "scripts/test-at ran: $(cat "$log")"
grep -q '^  server: FAILED (exit status 1)' "$work/out" || fail "scripts/test-at did not name the failed part: $(cat "$work/out")"
grep -q '^  native: passed' "$work/out" || fail "scripts/test-at did not go on after a failed part"

# Arguments: the usage with exit 0, a refusal with exit 2; nothing runs.
while IFS='|' read -r expected_status args; do
  : >"$log"
  # shellcheck disable=SC2086
  eval "set -- $args"
  "$@" >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" = "$expected_status" ] || fail "$args exited $status, expected $expected_status"
  [ ! -s "$log" ] || fail "$args ran $(cat "$log")"
  if [ "$expected_status" = 0 ]; then grep -q '^usage: ' "$work/out" || fail "$args printed no usage"; fi
  if [ "$expected_status" = 2 ]; then grep -q '^usage: ' "$work/err" || fail "$args refused without the usage"; fi
done <<'CASES'
0|scripts/bench --help
0|scripts/bench -h
2|scripts/bench --quick
2|scripts/bench build other
0|scripts/test-at --help
0|scripts/test-at '2026-12-31 22:15:00' -h
2|scripts/test-at
2|scripts/test-at -x
2|scripts/test-at '2026-12-31'
2|scripts/test-at '2026-02-30 10:00:00'
2|scripts/test-at '2026-12-31 22:15:00' everything
0|scripts/setup --help
2|scripts/setup -y
2|scripts/setup now
CASES

if ((failures)); then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "scripts/bench and scripts/test-at: all passed"
