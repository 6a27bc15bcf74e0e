#!/usr/bin/env bash
# kesto-shop-fixture's arguments: --help and -h print the usage and exit 0,
# another argument starting with "-" is refused with exit 2, and neither
# writes a file; a plain call writes its database.
set -u
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0

# expect STATUS STREAM TEXT ARGS...: the exit status, a text the stream (out or
# err) holds, and an empty folder afterwards.
expect() {
  local status=$1 stream=$2 text=$3 got
  shift 3
  "$tool" "$@" >"$work/.out" 2>"$work/.err"
  got=$?
  if [ "$got" != "$status" ]; then
    echo "FAIL: kesto-shop-fixture $*: exit $got, expected $status" >&2
    failures=$((failures + 1))
  fi
  if ! grep -qF -- "$text" "$work/.$stream"; then
    echo "FAIL: kesto-shop-fixture $*: std$stream lacks \"$text\": $(cat "$work/.$stream")" >&2
    failures=$((failures + 1))
  fi
  local left
  left=$(ls -A "$work" | grep -v '^\.\(out\|err\)$')
  if [ -n "$left" ]; then
    echo "FAIL: kesto-shop-fixture $*: wrote $left" >&2
    failures=$((failures + 1))
    rm -rf -- "${work:?}"/*
  fi
}

expect 0 out 'usage: kesto-shop-fixture FILE' --help
expect 0 out 'usage: kesto-shop-fixture FILE' -h
expect 0 out 'usage: kesto-shop-fixture FILE' shop.db --help
expect 2 err 'unknown option --force' --force
expect 2 err 'unknown option -x' shop.db -x
expect 2 err 'unknown option -5' shop.db -5
expect 2 err 'usage: kesto-shop-fixture FILE'
expect 2 err 'usage: kesto-shop-fixture FILE' shop.db 1 1 1 1
expect 2 err 'non-negative integers' shop.db many

"$tool" shop.db 20 3 7 || { echo "FAIL: kesto-shop-fixture shop.db 20 3 7 exited $?" >&2; failures=$((failures + 1)); }
[ -s shop.db ] || { echo "FAIL: kesto-shop-fixture shop.db 20 3 7 wrote no database" >&2; failures=$((failures + 1)); }

if ((failures)); then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "kesto-shop-fixture arguments: all passed"
