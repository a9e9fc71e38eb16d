#!/usr/bin/env bash
# Runs the example host on the samples, behind a file that is missing.
# Usage, in examples/: scan_test.sh [EMULATOR] HOST
set -euo pipefail

# A shared counter of its own, which no updater on this machine feeds.
OKT_CONFIG_PATH=$(mktemp -d)
export OKT_CONFIG_PATH LANG=C
trap 'rm -r "$OKT_CONFIG_PATH"' EXIT
echo "config = {sharedcounterkey = '$OKT_CONFIG_PATH'}" >"$OKT_CONFIG_PATH/zazedovo.cfg"

{ LC_ALL=C "$@" ruleset missing.eml mail/*.eml 2>&1 || echo "exit status $?"; } |
  diff -u "$(dirname "$0")/scan_test.expected" -
