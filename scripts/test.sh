#!/usr/bin/env bash
# Builds tarnconv and runs every test, in the plain build and in the build
# with AddressSanitizer and UndefinedBehaviorSanitizer, then runs every fuzz
# target for a bounded time. On a fresh Debian machine it first installs
# what the build and the tests need.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)
passed=0
skipped=0
for preset in default asan; do
  echo "== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset tests"
  log=build/$preset/ctest.log
  ctest --preset "$preset" -j "$jobs" | tee "$log"
  total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$log")
  skips=$(grep -c '(Skipped)' "$log" || true)
  passed=$((passed + total - skips))
  skipped=$((skipped + skips))
done

echo "== fuzz targets, 60 seconds each"
scripts/fuzz.sh 60
passed=$((passed + $(ls fuzz/*.cpp | wc -l)))

# Every failure above has already ended the script; this counts what ran.
echo "summary: $passed passed, 0 failed, $skipped skipped"
