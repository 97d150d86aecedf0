#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# Every source, script and build file of the project names its licence in its
# first lines, so that a file copied out of the tree still says what it is under.
# check_spdx.sh SOURCE_DIR
set -euo pipefail
cd "$1"
missing=0
while IFS= read -r -d '' file; do
  if ! head -5 "$file" | grep -q 'SPDX-License-Identifier: LGPL-2.1-or-later'; then
    echo "no SPDX licence line: $file"
    missing=1
  fi
done < <(find . \( -path ./.git -o -path './build*' \) -prune -o -type f \
  \( -name '*.cpp' -o -name '*.h' -o -name '*.c' -o -name '*.pc.in' -o -name '*.cmake.in' -o -name '*.1.in' -o -name '*.cmake' \
     -o -name CMakeLists.txt -o -name '*.sh' -o -name '*.jq' -o -name '*.map' -o -path './.ci/*' \
     -o -path './bench/run' -o -path './bench/summary' -o -path './tests/conformance/run' \) -print0)
exit $missing
