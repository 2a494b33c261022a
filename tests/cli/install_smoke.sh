#!/usr/bin/env bash
# Installs the build into a fresh prefix and runs the installed packrill,
# with its man page, against the installed Packrill in a scratch registry.
set -euo pipefail
build_dir=$1

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
cmake --install "$build_dir" --prefix "$prefix" >/dev/null

fail() { echo "install smoke: $*" >&2; exit 1; }
[ -x "$prefix/bin/packrill" ] || fail "bin/packrill is not installed"
page=$prefix/share/man/man1/packrill.1
[ -f "$page" ] || fail "share/man/man1/packrill.1 is not installed"
server=$(find "$prefix" -name Packrill.so -print -quit)
[ -n "$server" ] || fail "Packrill.so is not installed"

export COMRT_REGISTRY=$scratch/registry.db
"$prefix/bin/comreg" register "$server"

expected='Strategy: Next Fit
Waste: 43.33%
Bins: 3 of size 1000
Bin 1
  600  Door
Bin 2
  600  Door
Bin 3
  500  Shelf'
actual=$(printf '2,Door,600\n1,Shelf,500\n' | "$prefix/bin/packrill")
[ "$actual" = "$expected" ] || fail "unexpected output:
$actual"

if command -v man >/dev/null; then
  MANWIDTH=80 man -l "$page" 2>&1 | grep -q 'packrill - pack entries into bins' || fail "the man page does not render"
fi
echo "install smoke: ok"
