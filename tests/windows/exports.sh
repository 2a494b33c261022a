#!/usr/bin/env bash
# Packrill.dll is a 32-bit x86 library that exports its four entry points,
# by name with ordinals 1 to 4 in this order, and nothing else.
set -euo pipefail
dll=$1
dump=$(i686-w64-mingw32-objdump -p "$dll")
header=$(i686-w64-mingw32-objdump -f "$dll")
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

grep -q "file format pei-i386" <<<"$dump" || fail "not a 32-bit x86 library"
grep -Eq "^architecture: i386," <<<"$header" || fail "machine type is not i386"
grep -Eq "Ordinal Base 1$" <<<"$dump" || fail "ordinals do not start at 1"
grep -Eq "Export Address Table[[:space:]]+0*4$" <<<"$dump" || fail "the export table does not hold four entries"

# The names with their ordinals, from the table that pairs them (index + base).
actual=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" |
  sed -nE 's/^[[:space:]]*\[[[:space:]]*([0-9]+)\][[:space:]]+(.*)$/\1 \2/p' |
  while read -r index name; do echo "$((index + 1)) $name"; done | sort -n)
expected=$'1 DllUnregisterServer\n2 DllRegisterServer\n3 DllCanUnloadNow\n4 DllGetClassObject'
[ "$actual" = "$expected" ] || fail "exports are:"$'\n'"$actual"$'\n'"expected:"$'\n'"$expected"

exit $failed
