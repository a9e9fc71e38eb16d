#!/usr/bin/env bash
# The library must export the headers' functions, at their version, and nothing else.
# Usage: exports_test.sh LIBRARY HEADER...
set -euo pipefail
library=$1
shift

declared=$(sed -nE 's/^VORN_API [^(]* (\w+)\(.*/\1@@engine_1.0/p' "$@" | sort)
exported=$(nm --dynamic --defined-only --format=just-symbols "$library" | grep -vx engine_1.0 | sort)
diff <(echo "$declared") <(echo "$exported")
