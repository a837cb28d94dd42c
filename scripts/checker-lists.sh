#!/usr/bin/env bash
# Exports dictionaries to the personal word lists of aspell, hunspell and
# enchant and checks the lists with the programs themselves, each in a
# temporary HOME of its own:
#   - every word of the dictionary is in the exported list or named on
#     standard error with the reason it was left out;
#   - every exported word (and its capitalised and upper-case forms) that
#     the checker accepts from a list it wrote itself (`*word` and `#` in
#     its pipe mode) it also accepts from tarn's list;
#   - the checker's own list comes back through tarn create whole.
# Prints one row per checker and language, then every fault found, and
# exits 1 when there is any (2 when a program or word list is missing).
#
#   scripts/checker-lists.sh [-t TARN] [-n WORDS] [CHECKER[:LANG] ...]
#
# CHECKER is aspell, hunspell or enchant (default: all three); LANG en, es,
# fr or de (default: all four). WORDS (default 3000) is how many words of
# each language's list the dictionary is made of, beside the hand-picked
# ones with capitals, accents, apostrophes, hyphens and periods.
set -uo pipefail
cd "$(dirname "$0")/.."

tarn=build/default/tarn
count=3000
while getopts "t:n:" opt; do
  case $opt in
    t) tarn=$OPTARG ;;
    n) count=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ -x "$tarn" ] || { echo "no tarn at $tarn (-t names it)" >&2; exit 2; }
tarn=$(cd "$(dirname "$tarn")" && pwd)/$(basename "$tarn")
runs=("$@")
[ ${#runs[@]} -eq 0 ] && runs=(aspell hunspell enchant)

export LC_ALL=C.UTF-8
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
faults=$work/faults
: >"$faults"

# tarn's language number, the word list and the hunspell dictionary of each.
number() { case $1 in en) echo 1 ;; de) echo 2 ;; fr) echo 3 ;; es) echo 4 ;; esac; }
hunspell_dict() { case $1 in en) echo en_US ;; de) echo de_DE ;; fr) echo fr_FR ;; es) echo es_ES ;; esac; }
source_words() {
  case $1 in
    en) cat /usr/share/dict/american-english ;;
    es) cat /usr/share/dict/spanish ;;
    fr) tail -n +2 /usr/share/hunspell/fr_FR.dic | cut -f1 | cut -d/ -f1 ;;
    de) tail -n +2 /usr/share/hunspell/de_DE.dic | cut -f1 | cut -d/ -f1 ;;
  esac
}
hand_picked() {
  printf '%s\n' "O'Neill" e-mail T-shirt z.B. EE.UU. etc. id. "c'" "d'" quasi- Forlì-Cesena Gdańsk Wałęsa \
    Zoë naïve Mr. "don't" NASA McDonald "aujourd'hui" Straße ÄRGER niño ÑANDÚ "l'été" Bäh! ab3c "#hash" \
    "*star" a/b Œuvre µm
}

# The words of `$1` the checker `$2` accepts, one a line: each line of the
# file is checked as one word, with the personal list the checker finds in
# HOME, in a mode that makes no suggestions (they cost hunspell seconds a
# word in French): aspell's pipe mode (^ before each line), hunspell's
# correct lines (-G -L), enchant's misspellings with their line numbers.
accepted() {
  local probes=$1 checker=$2 lang=$3
  case $checker in
    aspell)
      sed 's/^/^/' "$probes" | aspell -a --sug-mode=ultra -l "$lang" --encoding=utf-8 2>"$work/check.err" |
        awk -v probes="$probes" 'BEGIN { ok = 1 } NR == 1 { next }
          { if ($0 == "") { getline w < probes; if (n > 0 && ok) print w; n = 0; ok = 1; next }
            n++; if ($1 != "*" && $1 != "+" && $1 != "-") ok = 0 }' ;;
    hunspell)
      hunspell -G -L -i utf-8 -d "$(hunspell_dict "$lang")" -p "$HOME/personal" <"$probes" 2>"$work/check.err" ;;
    enchant)
      enchant-2 -l -L -d "$(hunspell_dict "$lang")" <"$probes" 2>"$work/check.err" |
        awk -v probes="$probes" '{ wrong[$1] = 1 } END { while ((getline w < probes) > 0) if (!wrong[++n]) print w }' ;;
  esac
}

# Writes the checker's own list of the words in `$1` into HOME (the words
# added with * and saved with #), and prints its name.
own_list() {
  local words=$1 checker=$2 lang=$3
  { sed 's/^/*/' "$words"; echo '#'; } >"$work/add"
  case $checker in
    aspell) aspell -a -l "$lang" --encoding=utf-8 <"$work/add" >/dev/null 2>"$work/own.err"
            echo "$HOME/.aspell.$lang.pws" ;;
    hunspell) : >"$HOME/personal"  # hunspell saves only into a list that exists
              hunspell -a -i utf-8 -d "$(hunspell_dict "$lang")" -p "$HOME/personal" <"$work/add" >/dev/null 2>"$work/own.err"
              echo "$HOME/personal" ;;
    enchant) enchant-2 -a -d "$(hunspell_dict "$lang")" <"$work/add" >/dev/null 2>"$work/own.err"
             echo "$XDG_CONFIG_HOME/enchant/$(hunspell_dict "$lang").dic" ;;
  esac
}

# Where the checker looks for its personal list in HOME.
list_place() {
  case $1 in
    aspell) echo "$HOME/.aspell.$2.pws" ;;
    hunspell) echo "$HOME/personal" ;;
    enchant) echo "$XDG_CONFIG_HOME/enchant/$(hunspell_dict "$2").dic" ;;
  esac
}

# The words of a list of the checker's format, in UTF-8.
list_words() {
  local file=$1 checker=$2
  if [ "$checker" = aspell ]; then
    local enc
    enc=$(head -1 "$file" | awk '{ print $4 }')
    [ -z "$enc" ] && enc=iso-8859-1
    tail -n +2 "$file" | iconv -f "$enc" -t utf-8
  else
    cat "$file"
  fi
}

fault() { echo "$1 $2: $3" >>"$faults"; }

printf '%-9s %-4s %6s %8s %9s %6s  %s\n' checker lang words exported accepted back "left out (by reason)"
for run in "${runs[@]}"; do
  checker=${run%%:*}
  langs=(en es fr de)
  [ "$run" != "$checker" ] && langs=("${run#*:}")
  command -v "$( [ "$checker" = enchant ] && echo enchant-2 || echo "$checker")" >/dev/null ||
    { echo "$checker is not installed" >&2; exit 2; }
  for lang in "${langs[@]}"; do
    d=$work/$checker-$lang
    mkdir -p "$d/home/.config/enchant"
    export HOME=$d/home XDG_CONFIG_HOME=$d/home/.config
    src=$work/source-$lang.txt
    if [ ! -f "$src" ]; then
      total=$(source_words "$lang" | wc -l)
      [ "$total" -gt 0 ] || { echo "no word list for $lang" >&2; exit 2; }
      step=$(( total / count )); [ "$step" -lt 1 ] && step=1
      { source_words "$lang" | awk -v s="$step" 'NR % s == 0'; hand_picked; } >"$src"
      rm -f "$work/$lang.LEX"
      "$tarn" create --language "$(number "$lang")" --input "$src" "$work/$lang.LEX" >/dev/null 2>&1
      "$tarn" list "$work/$lang.LEX" >"$work/dict-$lang.txt"
    fi
    dict=$work/dict-$lang.txt
    # The export, and what it says it left out.
    "$tarn" export --to "$checker" "$work/$lang.LEX" -o "$d/exported" 2>"$d/export.err"
    status=$?
    list_words "$d/exported" "$checker" >"$d/exported.txt"
    sed -n 's/^tarn: [^:]*: left out "\(.*\)": .*$/\1/p' "$d/export.err" >"$d/left.txt"
    sed -n 's/^tarn: [^:]*: left out ".*": \(.*\)$/\1/p' "$d/export.err" | sort | uniq -c | sort -rn |
      awk '{ n = $1; $1 = ""; printf "%s%d%s", (NR > 1 ? "; " : ""), n, $0 }' >"$d/reasons"
    if [ -s "$d/left.txt" ] && [ "$status" -ne 5 ]; then fault "$checker" "$lang" "export left words out and exited $status"; fi
    if [ ! -s "$d/left.txt" ] && [ "$status" -ne 0 ]; then fault "$checker" "$lang" "export exited $status"; fi
    # No word goes without a message.
    sort -u "$d/exported.txt" "$d/left.txt" >"$d/told.txt"
    sort -u "$dict" | comm -23 - "$d/told.txt" >"$d/silent.txt"
    [ -s "$d/silent.txt" ] && fault "$checker" "$lang" "$(wc -l <"$d/silent.txt") words neither exported nor named, such as $(head -3 "$d/silent.txt" | tr '\n' ' ')"
    # The words to check: each exported word as it is, capitalised and in capitals.
    awk '{ print; print toupper(substr($0, 1, 1)) substr($0, 2); print toupper($0) }' "$d/exported.txt" | sort -u >"$d/probes"
    # The checker's own list of the dictionary's words.
    own=$(own_list "$dict" "$checker" "$lang")
    cp "$own" "$d/own" 2>/dev/null || : >"$d/own"
    accepted "$d/probes" "$checker" "$lang" | sort -u >"$d/accepted-own"
    # tarn's list in the checker's place.
    cp "$d/exported" "$(list_place "$checker" "$lang")"
    accepted "$d/probes" "$checker" "$lang" | sort -u >"$d/accepted-tarn"
    if grep -q "Error" "$work/check.err"; then fault "$checker" "$lang" "the checker refuses tarn's list: $(head -1 "$work/check.err")"; fi
    comm -23 "$d/accepted-own" "$d/accepted-tarn" >"$d/lost"
    [ -s "$d/lost" ] && fault "$checker" "$lang" "$(wc -l <"$d/lost") words accepted from the checker's own list but not from tarn's, such as $(head -3 "$d/lost" | tr '\n' ' ')"
    accepted_words=$(sort -u "$d/exported.txt" | comm -12 - "$d/accepted-tarn" | wc -l)
    # The checker's own list back through tarn create.
    rm -f "$d/BACK.LEX"
    "$tarn" create --language "$(number "$lang")" --from "$checker" --input "$d/own" "$d/BACK.LEX" >/dev/null 2>"$d/back.err"
    "$tarn" list "$d/BACK.LEX" 2>/dev/null | sort -u >"$d/back.txt"
    # The words the checker reads from its own list: not hunspell's flags
    # after a /, nor its words marked wrong, nor enchant's comment lines.
    case $checker in
      hunspell) list_words "$d/own" "$checker" | sed 's/\/.*//' | grep -v '^\*' ;;
      enchant) list_words "$d/own" "$checker" | grep -v '^#' ;;
      *) list_words "$d/own" "$checker" ;;
    esac | sort -u >"$d/own.txt"
    comm -23 "$d/own.txt" "$d/back.txt" >"$d/not-back"
    [ -s "$d/not-back" ] && fault "$checker" "$lang" "$(wc -l <"$d/not-back") words of the checker's own list not back through tarn create, such as $(head -3 "$d/not-back" | tr '\n' ' ')"
    printf '%-9s %-4s %6d %8d %9d %6s  %s\n' "$checker" "$lang" "$(wc -l <"$dict")" "$(wc -l <"$d/exported.txt")" \
      "$accepted_words" "$(wc -l <"$d/back.txt")/$(wc -l <"$d/own.txt")" "$(cat "$d/reasons")"
  done
done
if [ -s "$faults" ]; then
  echo
  echo "faults:"
  cat "$faults"
  exit 1
fi
exit 0
