#!/usr/bin/env bash
# Installs the build into a fresh prefix, checks what the installed runtime
# exports, builds the examples out of tree against the prefix alone (CMake
# package and pkg-config), registers the servers in a scratch registry and
# runs the programs and the installed packrill, comparing what they print.
#
# install_test.sh BUILD_DIR SOURCE_DIR WORK_DIR C_COMPILER CXX_COMPILER FLAGS HAS_PACKRILL_CLI
set -euo pipefail

build=$1 source=$2 work=$3 cc=$4 cxx=$5 flags=$6 has_cli=$7

fail() { echo "install_test: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" > "$work/install.log" || fail "cmake --install failed"
runtime=$prefix/lib/libcomrt.so.1
[[ -f $runtime ]] || fail "no $runtime after installing"

# The runtime exports what its installed headers declare public, and nothing else.
declared=$(grep -h 'COMRT_API' "$prefix"/include/comrt/*.h | grep -v '#define' |
           grep -oE 'COMRT_API[^(;]*' | awk '{print $NF}' | sort)
exported=$(nm -D --defined-only "$runtime" | awk '$2 != "A" {print $3}' | sed 's/@.*//' | sort)
if [[ $declared != "$exported" ]]; then
  diff <(echo "$declared") <(echo "$exported") >&2 || true
  fail "the runtime's exports differ from its public API (< declared, > exported)"
fi
[[ $(echo "$exported" | wc -l) -ge 20 ]] || fail "too few exports found: $exported"
readelf -d "$runtime" | grep -q 'SONAME.*\[libcomrt\.so\.1\]' || fail "libcomrt.so.1 has no SONAME libcomrt.so.1"

# Each installed header stands on its own, the C ones in C as well.
c_headers="comrt/Abi.h comrt/Apartment.h comrt/Creation.h comrt/ErrorInfo.h comrt/Registry.h comrt/Resource.h
           comrt/Status.h comrt/TypeLib.h comrt/WideAlloc.h packrill/BinIntf.h"
for header in $c_headers; do
  echo "#include <$header>" | "$cc" -std=c11 -Wall -Wextra -pedantic -Werror -fsyntax-only -x c - -I"$prefix/include" ||
    fail "$header does not compile as C on its own"
done
for header in "$prefix"/include/comrt/*.h "$prefix"/include/comfw/*.h "$prefix"/include/packrill/*.h; do
  echo "#include <${header#"$prefix/include/"}>" |
    "$cxx" -std=c++20 -Wall -Wextra -Werror -fsyntax-only -x c++ - -I"$prefix/include" -I"$prefix/include/packrill" ||
    fail "$header does not compile as C++ on its own"
done

configure() {  # configure SOURCE BINARY: a separate CMake run that knows only the prefix
  cmake --no-warn-unused-cli -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" > "$2.log" 2>&1 ||
    { cat "$2.log" >&2; fail "configuring $1 failed"; }
  cmake --build "$2" >> "$2.log" 2>&1 || { cat "$2.log" >&2; fail "building $1 failed"; }
}
configure "$source/examples/c-client" "$work/c-client"
configure "$source/examples/worst-fit" "$work/worst-fit"

# The C client once more, with only the pkg-config file to go by.
PKG_CONFIG_PATH=$prefix/lib/pkgconfig
export PKG_CONFIG_PATH
# shellcheck disable=SC2046,SC2086
"$cc" -std=c11 -Wall -Wextra -Werror $flags -o "$work/c-client-pc" "$source/examples/c-client/pack_worked_example.c" \
      $(pkg-config --cflags --libs comrt) || fail "building the C client with pkg-config failed"

# A scratch registry in a private directory.
registry_dir=$(mktemp -d "$work/registry.XXXXXX")
chmod 0700 "$registry_dir"
export COMRT_REGISTRY=$registry_dir/registry.db

comreg=$prefix/bin/comreg
"$comreg" register "$prefix/lib/packrill/Packrill.so" || fail "registering the installed Packrill failed"
"$comreg" register "$work/worst-fit/WorstFit.so" || fail "registering WorstFit.so failed"
"$comreg" list | grep -q '^WorstFit\.WorstFit\\Clsid	@	{4B041AE4-B5B2-48CF-873F-9CB38A6592BC}$' ||
  fail "WorstFit.WorstFit is not in the registry: $("$comreg" list)"

expect() {  # expect NAME EXPECTED COMMAND...: runs the command, compares its output
  local name=$1 expected=$2
  shift 2
  local actual
  actual=$("$@") || fail "$name exited with status $?"
  if [[ $actual != "$expected" ]]; then
    diff <(echo "$expected") <(echo "$actual") >&2 || true
    fail "$name printed something else (< expected, > printed)"
  fi
}

packrill_runs='Next Fit: 2 bins, 30.00 % waste: {500} {700, 200}
First Fit: 2 bins, 30.00 % waste: {500, 200} {700}
Best Fit: 2 bins, 30.00 % waste: {500} {700, 200}'
expect "the C client" "$packrill_runs" "$work/c-client/pack_worked_example"
expect "the C client built with pkg-config" "$packrill_runs" "$work/c-client-pc"

expect "the Worst Fit check" 'Worst Fit, 2 bins: {500, 200} {700}
Worst Fit, 2 bins: {7} {5, 2}
live objects: 0, DllCanUnloadNow: yes
server unloaded' "$work/worst-fit/worst_fit_check"

# The installed command-line packer, on the worked example through the same registry.
if [[ $has_cli == 1 ]]; then
  [[ -x $prefix/bin/packrill ]] || fail "packrill is not installed"
  entries=$'1,A,500\n1,B,700\n1,C,200\n'
  expect "the installed packrill" 'Strategy: Next Fit
Waste: 30.00%
Bins: 2 of size 1000
Bin 1
  500  A
Bin 2
  700  B
  200  C' bash -c 'printf "%s" "$1" | "$2"' _ "$entries" "$prefix/bin/packrill"
  expect "the installed packrill, First Fit as CSV" 'strategy,waste,bin,description,value
First Fit,30,1,A,500
First Fit,30,1,C,200
First Fit,30,2,B,700' bash -c 'printf "%s" "$1" | "$2" --strategy first --output csv' _ "$entries" "$prefix/bin/packrill"
  [[ -f $prefix/share/man/man1/packrill.1 ]] || fail "packrill's man page is not installed"
fi

# Unregistered, the class is gone and the client says why.
"$comreg" unregister "$work/worst-fit/WorstFit.so" || fail "unregistering WorstFit.so failed"
if message=$("$work/worst-fit/worst_fit_check" 2>&1); then fail "Worst Fit was created after unregistering"; fi
[[ $message == *"is not registered"* ]] || fail "an unregistered class gave: $message"

echo "install_test: the installed SDK built and ran both examples"
