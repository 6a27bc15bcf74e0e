#!/usr/bin/env bash
# scripts/setup on a PATH of stand-ins (node, npm, dpkg-query, apt): a Node.js
# the web build cannot use stops it before apt and `npm ci`, with the version
# found, the versions needed and where to get one; a usable one goes on.
set -u
source_root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

repo=$work/repo
bin=$work/bin
mkdir -p "$repo/scripts" "$repo/frontend" "$repo/testing" "$bin"
cp "$source_root/scripts/setup" "$repo/scripts/setup"
cp "$source_root/frontend/package-lock.json" "$repo/frontend/"
echo '{"lockfileVersion": 3, "packages": {}}' >"$repo/testing/package-lock.json"

# Only these tools and the stand-ins are on PATH, so the machine's own node
# and apt are out of reach.
for tool in awk basename cat cmp cp dirname grep id ln mkdir sed; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
cat >"$work/node" <<'SH'
#!/bin/sh
[ "$1" = --version ] && echo "$STAND_IN_NODE_VERSION" && exit 0
echo "stand-in node: unexpected $*" >&2; exit 9
SH
cat >"$bin/npm" <<'SH'
#!/bin/sh
echo "npm $* in $(basename "$PWD")" >>"$STAND_IN_LOG"
mkdir -p node_modules
SH
cat >"$bin/dpkg-query" <<'SH'
#!/bin/sh
printf 'install ok installed'
SH
cat >"$bin/apt-cache" <<'SH'
#!/bin/sh
printf 'nodejs:\n  Installed: (none)\n  Candidate: %s\n' "$STAND_IN_DEBIAN_NODE"
SH
# Installing nodejs puts the stand-in node on PATH, reporting Debian's version.
cat >"$bin/apt-get" <<'SH'
#!/bin/sh
echo "apt-get $*" >>"$STAND_IN_LOG"
case " $* " in *" install "*" nodejs "*) ln -sf "$STAND_IN_NODE" "$STAND_IN_BIN/node" ;; esac
SH
cat >"$bin/sudo" <<'SH'
#!/bin/sh
exec "$@"
SH
chmod +x "$work/node" "$bin"/*

range='^20.19.0 || ^22.12.0 || >=24.0.0'
refused() {
  printf '%s\n' \
    "setup: $1 cannot build the web application: it needs Node.js $range (the engines of its Angular packages)." \
    "setup: install such a version (https://nodejs.org/en/download, NodeSource's Debian packages, or nvm), put its node and npm first on PATH, and run this again."
}
npm_ci='npm ci --no-audit --no-fund --loglevel=error in frontend
npm ci --no-audit --no-fund --loglevel=error in testing'
apt_nodejs='apt-get update -qq
apt-get install -y -qq --no-install-recommends nodejs npm'

failures=0
# check NODE_VERSION DEBIAN_NODE EXPECTED_CODE EXPECTED_STDERR EXPECTED_CALLS [INSTALLED]
# NODE_VERSION empty: no node on PATH; apt names Debian's nodejs DEBIAN_NODE
# and installs one that reports INSTALLED.
check() {
  local log=$work/log err code calls
  rm -f "$log" "$bin/node"
  rm -rf "$repo/frontend/node_modules" "$repo/testing/node_modules"
  [ -n "$1" ] && ln -s "$work/node" "$bin/node"
  err=$(STAND_IN_NODE_VERSION=${1:-${6:-}} STAND_IN_DEBIAN_NODE=$2 STAND_IN_LOG=$log STAND_IN_NODE=$work/node \
        STAND_IN_BIN=$bin PATH=$bin "$BASH" "$repo/scripts/setup" 2>&1 >/dev/null)
  code=$?
  calls=$(cat "$log" 2>/dev/null)
  if [ "$code" != "$3" ] || [ "$err" != "$4" ] || [ "$calls" != "$5" ]; then
    failures=$((failures + 1))
    printf 'FAILED with node "%s", Debian'"'"'s "%s"\n  exit code %s (expected %s)\n  standard error:\n%s\n  expected:\n%s\n  calls:\n%s\n  expected:\n%s\n' \
      "$1" "$2" "$code" "$3" "$err" "$4" "$calls" "$5"
  else
    echo "ok: node \"$1\", Debian's \"$2\""
  fi
}

# Debian 12's nodejs, below the floor; odd releases and early 22s between
# the supported lines; the floor itself and later lines.
check v18.19.0 '' 1 "$(refused 'Node.js v18.19.0')" ''
check v20.18.3 '' 1 "$(refused 'Node.js v20.18.3')" ''
check v21.7.3 '' 1 "$(refused 'Node.js v21.7.3')" ''
check v22.11.0 '' 1 "$(refused 'Node.js v22.11.0')" ''
check v20.19.0 '' 0 '' "$npm_ci"
check v22.12.0 '' 0 '' "$npm_ci"
check v24.1.0 '' 0 '' "$npm_ci"
# No node: Debian's is refused before anything is installed, or installed
# and then used; when apt does not know it yet, the installed one is checked.
check '' '18.19.0+dfsg-6~deb12u2' 1 "$(refused "Debian's nodejs 18.19.0 (there is no node on PATH)")" ''
check '' '20.19.2+dfsg-1' 0 '' "$apt_nodejs
$npm_ci" v20.19.2
check '' '(none)' 0 '' "$apt_nodejs
$npm_ci" v20.19.2
check '' '(none)' 1 "$(refused 'Node.js v18.19.0')" "$apt_nodejs" v18.19.0
# A pre-release counts as its release.
check v22.12.0-nightly20241203 '' 0 '' "$npm_ci"

# The range is the one the lock file gives the Angular build, not a copy.
sed -i 's/"node": "\^20\.19\.0 || \^22\.12\.0 || >=24\.0\.0"/"node": ">=26.0.0"/' "$repo/frontend/package-lock.json"
range='>=26.0.0'
check v24.1.0 '' 1 "$(refused 'Node.js v24.1.0')" ''
check v26.0.0 '' 0 '' "$npm_ci"

((failures == 0)) && echo "all passed" || { echo "$failures failed"; exit 1; }
