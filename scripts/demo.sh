#!/usr/bin/env bash
# Builds tarnconv, makes a sample revision 4 dictionary from the system's
# English word list, converts it in place and shows the result with tarn.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target tarnconv tarn make_sample dict_info >/dev/null

bin=build/default
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
sample="$dir/USER.LEX"

"$bin/make_sample" --revision 4 --words /usr/share/dict/american-english "$sample"
echo "before: $(stat -c '%s bytes' "$sample"), first bytes: $(od -An -tx1 -N4 "$sample")"
echo "\$ tarnconv $sample"
"$bin/tarnconv" "$sample"
echo "after: $(stat -c '%s bytes' "$sample"), first bytes: $(od -An -tx1 -N4 "$sample")"
"$bin/dict_info" "$sample"
echo "\$ tarn info $sample"
"$bin/tarn" info "$sample"
echo "\$ tarn list $sample | head -5"
"$bin/tarn" list "$sample" | head -5
