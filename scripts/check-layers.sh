#!/usr/bin/env bash
# Checks that no file includes a header of a higher layer. The layers, bottom
# to top, are those of cmake/layers.txt; a file's layer is its top folder's.
# Prints every offending `file:line: #include ...` and fails when there is one;
# with --table it first prints the include graph by layer: for each layer, how
# many includes reach each layer (itself included).
#
#   scripts/check-layers.sh [--table]
set -euo pipefail
cd "$(dirname "$0")/.."

# The engine's layers, bottom to top, from the list the build uses; the tools
# stand above them, the tests, benchmarks and fuzz targets above everything.
mapfile -t names < <(grep -E '^[a-z]' cmake/layers.txt)
names+=(tools tests)

# The layer of a path (a file, or a header as it is included): the rank of
# its first folder in `names`.
layer_of() {
  local top=${1%%/*}
  case "$top" in
    support | tests | fuzz | bench) top=tests ;;
  esac
  local i
  for i in "${!names[@]}"; do
    if [ "${names[$i]}" = "$top" ]; then
      echo "$i"
      return
    fi
  done
  echo ""
}

# The tools reach the engine through the facade (library/) and the two
# layout headers (the sizes create and the word sets reckon with, and the
# older layouts the sample writers lay out). Beyond them:
#   - the character set's tables (language/char_tables.h, char_unicode.h),
#     which the tools' conversions to and from UTF-8 read byte by byte;
#   - for the older formats' writers (tools/lib/legacy_writers.cpp), the
#     byte order of the blocks (storage/coding.h) and the classification of
#     a word (words/classify.h), whose flags those files store as they are.
tools_allowed() {
  case "$2" in
    library/* | format/rev5_layout.h | format/legacy_layout.h) return 0 ;;
    language/char_tables.h | language/char_unicode.h) return 0 ;;
  esac
  case "$1:$2" in
    tools/lib/legacy_writers.cpp:storage/coding.h | tools/lib/legacy_writers.cpp:words/classify.h) return 0 ;;
  esac
  return 1
}
# Includes of tools files not yet moved onto the facade, one "file header"
# a line, each with a comment saying why it stays. Empty: every tools file
# reaches the engine through the facade, and an entry added here must say
# why its include cannot go through library/.
tools_pending=(
)
declare -A pending=()
for entry in "${tools_pending[@]}"; do pending[$entry]=1; done

table=0
[ "${1:-}" = "--table" ] && table=1
declare -A edges=()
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
    edges[$own,$theirs]=$((${edges[$own,$theirs]:-0} + 1))
    if [ "$theirs" -gt "$own" ]; then
      echo "$file:$line: $text  (${names[$own]} includes ${names[$theirs]})"
      failures=$((failures + 1))
    elif [ "${names[$own]}" = tools ] && [ "${names[$theirs]}" != tools ] &&
      ! tools_allowed "$file" "$header" && [ -z "${pending["$file $header"]:-}" ]; then
      echo "$file:$line: $text  (tools reach the engine through library/)"
      failures=$((failures + 1))
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(git ls-files --cached --others --exclude-standard -- '*.h' '*.cpp')

if [ "$table" -eq 1 ]; then
  printf '%-12s' "includes:"
  for t in "${!names[@]}"; do printf '%11s' "${names[$t]}"; done
  echo
  for o in "${!names[@]}"; do
    printf '%-12s' "${names[$o]}"
    for t in "${!names[@]}"; do
      n=${edges[$o,$t]:-0}
      [ "$n" -eq 0 ] && n=.
      printf '%11s' "$n"
    done
    echo
  done
fi

if [ "$failures" -gt 0 ]; then
  echo "layer check: $failures upward or forbidden include(s)"
  exit 1
fi
echo "layer check: no upward include; tools includes of the engine not yet on the facade: ${#tools_pending[@]}"
