#!/usr/bin/env bash
# Checks that no file includes a header of a higher layer. The layers, bottom
# to top, are those of ARCHITECTURE.md; a file's layer is its folder's.
# Prints every offending `file:line: #include ...` and fails when there is one.
#
#   scripts/check-layers.sh
set -euo pipefail
cd "$(dirname "$0")/.."

# The layer of a path (a file, or a header as it is included).
layer_of() {
  case "$1" in
    # Block size and byte order: the one header every layer may include.
    dictionary/format/coding.h) echo 0 ;;
    dictionary/storage/*) echo 0 ;;
    dictionary/format/*) echo 1 ;;
    language/*) echo 2 ;;
    dictionary/words/*) echo 3 ;;
    dictionary/*) echo 4 ;;
    legacy/*) echo 5 ;;
    driver/*) echo 6 ;;
    tools/*) echo 7 ;;
    support/* | tests/* | fuzz/* | bench/*) echo 8 ;;
    *) echo "" ;;
  esac
}

names=(storage format language words dictionary legacy driver tools tests)
failures=0
while IFS= read -r file; do
  own=$(layer_of "$file")
  [ -n "$own" ] || continue
  while IFS=: read -r line text; do
    header=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' <<<"$text")
    [ -n "$header" ] || continue
    theirs=$(layer_of "$header")
    if [ -z "$theirs" ]; then
      # Not a project path; includes beside the file (fuzz/...) are named in full.
      continue
    fi
    if [ "$theirs" -gt "$own" ]; then
      echo "$file:$line: $text  (${names[$own]} includes ${names[$theirs]})"
      failures=$((failures + 1))
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(git ls-files --cached --others --exclude-standard -- '*.h' '*.cpp')

if [ "$failures" -gt 0 ]; then
  echo "layer check: $failures upward include(s)"
  exit 1
fi
echo "layer check: no upward include"
