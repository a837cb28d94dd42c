#!/usr/bin/env bash
# Builds tarnconv and runs every test, in the plain build and in the build
# with AddressSanitizer and UndefinedBehaviorSanitizer. On a fresh Debian
# machine it first installs what the build and the tests need.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)
for preset in default asan; do
  echo "== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset tests"
  ctest --preset "$preset" -j "$jobs"
done
