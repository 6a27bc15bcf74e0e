#!/usr/bin/env bash
# Runs a command on the display that xvfb-run gave us, with a window
# manager, so that windows can be maximized as on a desktop.
set -u
if command -v openbox >/dev/null; then
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  sleep 0.5
fi
"$@"
status=$?
[ -n "${wm:-}" ] && kill "$wm" 2>/dev/null
exit $status
