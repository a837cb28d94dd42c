#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer), makes their seed corpora and runs every target
# at the same time for a bounded time. Fails on any finding and says where
# the input that shows it was kept. Installs nothing: scripts/install-deps.sh
# provides clang and its fuzzer runtime.
#
#   scripts/fuzz.sh [SECONDS [TARGET...]]    time per target, default 60;
#   the targets named, or every target but those held back
#
# Each target reads build/fuzz/corpus/<target> (seeds, and what earlier runs
# found there; new inputs are added to it) and, read-only, the findings kept
# in fuzz/regressions/<target>.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=build/fuzz

echo "== fuzz build"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

corpus=$build/corpus
findings=$build/findings
logs=$build/logs
rm -rf "$findings" "$logs" "$build/tmp"
mkdir -p "$findings" "$logs" "$build/tmp"
"$build/make_fuzz_corpus" "$corpus" >/dev/null
# The bodies keep their files in a private directory under TMPDIR.
export TMPDIR=$PWD/$build/tmp
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
# A smaller quarantine for freed memory keeps each fuzzer near 150 MB instead
# of 500 MB, with use-after-free still caught for hundreds of inputs.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=64}

targets=()
# A target whose open finding is being worked on may be named here to keep
# it out of the bounded run (with a line on what the finding is); run it by
# name to work on it: scripts/fuzz.sh 60 TARGET. scripts/test.sh counts the
# targets it expects clean without those held back.
held_back=()
for src in fuzz/*.cpp; do
  name=$(basename "$src" .cpp)
  if [ $# -gt 1 ]; then
    [[ " ${*:2} " == *" $name "* ]] && targets+=("$name")
  elif [[ " ${held_back[*]} " != *" $name "* ]]; then
    targets+=("$name")
  fi
done

echo "== fuzzing ${targets[*]} for ${seconds}s each, all at once"
declare -A pids
for t in "${targets[@]}"; do
  dirs=("$corpus/$t")
  [ -d "fuzz/regressions/$t" ] && dirs+=("fuzz/regressions/$t")
  mkdir -p "$findings/$t" "$corpus/$t"
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 \
    -dict="fuzz/$t.dict" -artifact_prefix="$findings/$t/" -print_final_stats=1 \
    "${dirs[@]}" >"$logs/$t.log" 2>&1 &
  pids[$t]=$!
done

failed=()
for t in "${targets[@]}"; do
  if wait "${pids[$t]}"; then
    echo "$t: clean ($(grep -o 'stat::number_of_executed_units: *[0-9]*' "$logs/$t.log" | grep -o '[0-9]*$') runs)"
  else
    failed+=("$t")
  fi
done

for t in "${failed[@]}"; do
  echo "== $t: FINDING (log: $logs/$t.log)"
  grep -E '^(==[0-9]+==ERROR|SUMMARY|fuzz_|.*runtime error)' "$logs/$t.log" | head -n 5 || true
  for input in "$findings/$t"/*; do
    [ -e "$input" ] && echo "input kept at $input"
  done
done
rm -rf "$build/tmp"
[ ${#failed[@]} -eq 0 ]
