#!/usr/bin/env bash
# Packrill.dll in the system registry and runtime, under Wine:
# packrill-com.sh PREFIX_FILE PACKRILL_DLL CLIENT_TESTS_EXE
# regsvr32 registers it, the client reads the records back and uses the
# classes, regsvr32 /u removes every record; then the same for a copy under
# another name in folders whose names hold blanks, and under names with
# letters beyond ASCII.
set -euo pipefail
WINEPREFIX=$(cat "$1")
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
dll=$(realpath "$2")
client=$(realpath "$3")

# Wine's drive Z: is the host's root.
windows_path() { local path=${1//\//\\}; echo "Z:$path"; }

step() { echo "== $(date +%T) $*"; }

regsvr32() {
  if ! wine regsvr32 /s "$@"; then
    echo "FAIL: regsvr32 $* failed" >&2
    exit 1
  fi
}

# client NAME PATH FILTER: the client's tests for the server NAME at PATH.
client() {
  PACKRILL_SERVER_NAME=$1 PACKRILL_SERVER_PATH=$2 wine "$client" --gtest_brief=1 "--gtest_filter=$3"
}

check_server() {
  local name=$1 file=$2 path=$3
  step "$name: register"
  regsvr32 "$file"
  client "$name" "$path" '-Unregistered.*'
  step "$name: register again, the same records"
  regsvr32 "$file"
  client "$name" "$path" '*Registration*'
  step "$name: unregister"
  regsvr32 /u "$file"
  client "$name" "$path" 'Unregistered.*'
}

check_server Packrill "$dll" "$(windows_path "$dll")"

copy_dir="$WINEPREFIX/drive_c/Program Files/Packrill Tools"
mkdir -p "$copy_dir"
cp "$dll" "$copy_dir/Bins.dll"
check_server Bins "$copy_dir/Bins.dll" 'C:\Program Files\Packrill Tools\Bins.dll'

# Letters beyond ASCII in the folder's and the file's names, which cross as
# 16-bit wide text from the path to the records and the identifiers.
wide_dir="$WINEPREFIX/drive_c/Packrill Überfächer/Käse"
mkdir -p "$wide_dir"
cp "$dll" "$wide_dir/Kästen.dll"
check_server Kästen "$wide_dir/Kästen.dll" 'C:\Packrill Überfächer\Käse\Kästen.dll'
