#!/usr/bin/env bash
# Builds the tools and their man pages, makes sample dictionaries from the
# system's English and Spanish word lists (UTF-8), converts a copy of the
# English one in place and shows the result with tarn. The files stay in
# build/demo, named at the end, for the README's next commands.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset default >/dev/null
targets=(tarnconv tarn make_sample dict_info)
# The man pages are a target of their own only where scdoc is installed.
command -v scdoc >/dev/null && targets+=(man)
cmake --build --preset default -j "$(nproc)" --target "${targets[@]}" >/dev/null

bin=$PWD/build/default
dir=$PWD/build/demo
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"

# The files of the README's examples, made as it shows: a revision 4 list,
# a Spanish revision 5 file of the earlier encoding, and a damaged copy.
"$bin/make_sample" --revision 4 --words /usr/share/dict/american-english USER.LEX
"$bin/make_sample" --revision 5 --language 4 --words /usr/share/dict/spanish ES.LEX >/dev/null
cp USER.LEX BROKEN.LEX
printf '\007' | dd of=BROKEN.LEX bs=1 seek=$((12 * 1024)) conv=notrunc status=none

# A copy is converted, so that USER.LEX stays revision 4 for the examples.
cp USER.LEX NEW.LEX
echo "before: $(stat -c '%s bytes' NEW.LEX), first bytes: $(od -An -tx1 -N4 NEW.LEX)"
echo "\$ tarnconv NEW.LEX"
"$bin/tarnconv" NEW.LEX
echo "after: $(stat -c '%s bytes' NEW.LEX), first bytes: $(od -An -tx1 -N4 NEW.LEX)"
"$bin/dict_info" NEW.LEX
echo "\$ tarn info USER.LEX NEW.LEX"
"$bin/tarn" info USER.LEX NEW.LEX
# sed reads the whole list, so tarn never writes into a closed pipe.
echo "\$ tarn list NEW.LEX | sed -n 1,5p"
"$bin/tarn" list NEW.LEX | sed -n 1,5p

echo
echo "The files are in $dir (USER.LEX, ES.LEX, BROKEN.LEX and the converted NEW.LEX);"
echo "the README's next examples run on them:"
echo "  cd $dir && export PATH=\"$bin:\$PATH\""
echo "  tarn info USER.LEX ES.LEX"
if [ -f "$bin/man/tarn.1" ]; then
  echo "  man -l $bin/man/tarn.1"
fi
