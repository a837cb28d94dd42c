#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the samples use,
# when any of them is missing. Does nothing when all are there.
set -euo pipefail
packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libbenchmark-dev wamerican wspanish
  libcli11-dev libutf8proc-dev nlohmann-json3-dev pkg-config scdoc bash-completion
  # The spelling checkers whose personal word lists tarn export writes, and
  # their dictionaries: the tests check the lists with the programs.
  aspell aspell-en aspell-es aspell-fr aspell-de hunspell hunspell-en-us hunspell-es hunspell-fr
  hunspell-de-de enchant-2
  # libtarn's Python module and its tests (the interpreter alone: the
  # module is ctypes over the library); the recall benchmark's other lists.
  python3 aspell-it aspell-sv aspell-nl)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "not root: install these packages first: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q >/dev/null
apt-get install -y -q "${missing[@]}" >/dev/null
