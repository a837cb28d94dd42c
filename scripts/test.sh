#!/usr/bin/env bash
# Builds tarnconv and runs every test, in the plain build and in the build
# with AddressSanitizer and UndefinedBehaviorSanitizer, runs the thread tests
# under ThreadSanitizer, checks the layering
# of the includes, then runs every fuzz target for a bounded time. On a fresh
# Debian machine it first installs what the build and the tests need.
#
# One line per stage; a failing stage prints its log in full. Full logs stay
# in build/<preset>/logs/ (configure.log, build.log, ctest.log) and
# build/fuzz/fuzz.log and build/fuzz/logs/ (one log per fuzz target).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
passed=0
failed=0
skipped=0

# Runs a stage with its output in `log`; prints one line, or the log in full
# and ends the script when the stage fails.
stage() {
  local name=$1 log=$2
  shift 2
  mkdir -p "$(dirname "$log")"
  if "$@" >"$log" 2>&1; then
    echo "$name: ok"
  else
    echo "$name: FAILED (log: $log)"
    cat "$log"
    exit 1
  fi
}

stage "dependencies" build/logs/install-deps.log scripts/install-deps.sh
stage "layer check" build/logs/check-layers.log scripts/check-layers.sh

for preset in default asan; do
  logs=build/$preset/logs
  stage "$preset configure" "$logs/configure.log" cmake --preset "$preset"
  stage "$preset build" "$logs/build.log" cmake --build --preset "$preset" -j "$jobs"
  log=$logs/ctest.log
  if ctest --preset "$preset" -j "$jobs" >"$log" 2>&1; then ok=1; else ok=0; fi
  total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$log")
  bad=$(sed -n 's/.*, \([0-9]*\) tests failed out of.*/\1/p' "$log")
  skips=$(grep -c '(Skipped)' "$log" || true)
  total=${total:-0}
  bad=${bad:-0}
  passed=$((passed + total - bad - skips))
  failed=$((failed + bad))
  skipped=$((skipped + skips))
  echo "$preset tests: $((total - bad - skips)) passed, $bad failed, $skips skipped (log: $log)"
  if [ "$ok" -ne 1 ]; then
    # The failures in full: ctest printed each failing test's output.
    sed -n '/The following tests FAILED/,$p' "$log"
    grep -B2 -A40 '\*\*\*Failed\|\*\*\*Exception\|\*\*\*Timeout' "$log" || cat "$log"
    echo "summary: $passed passed, $failed failed, $skipped skipped"
    exit 1
  fi
done

# The thread tests under ThreadSanitizer (clang): only they are built.
tsan_logs=build/tsan/logs
stage "tsan configure" "$tsan_logs/configure.log" cmake --preset tsan
stage "tsan build" "$tsan_logs/build.log" cmake --build --preset tsan -j "$jobs"
stage "tsan thread tests" "$tsan_logs/ctest.log" ctest --preset tsan -j "$jobs"

# The benchmarks are not run here (they print figures), but they must build.
bench_logs=build/bench/logs
stage "bench configure" "$bench_logs/configure.log" cmake --preset bench
stage "bench build" "$bench_logs/build.log" cmake --build --preset bench -j "$jobs"

mkdir -p build/fuzz
fuzz_log=build/fuzz/fuzz.log
targets=$(ls fuzz/*.cpp | wc -l)
if scripts/fuzz.sh 60 >"$fuzz_log" 2>&1; then
  passed=$((passed + targets))
  echo "fuzz, 60 s per target: $targets clean (log: $fuzz_log)"
else
  clean=$(grep -c ': clean (' "$fuzz_log" || true)
  passed=$((passed + clean))
  failed=$((failed + targets - clean))
  echo "fuzz, 60 s per target: $clean clean, $((targets - clean)) failed (log: $fuzz_log)"
  cat "$fuzz_log"
  echo "summary: $passed passed, $failed failed, $skipped skipped"
  exit 1
fi

echo "summary: $passed passed, $failed failed, $skipped skipped"
