#!/usr/bin/env bash
# Installs what is missing, builds the default preset, installs the programs,
# the runtime, Packrill and Packdesk's desktop entry under $HOME/.local (or
# under $PREFIX when that is set), registers the installed Packrill.so in the
# user's registry and opens Packdesk.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"

prefix=${PREFIX:-$HOME/.local}
cmake --install build/default --prefix "$prefix" >/dev/null
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' build/default/CMakeCache.txt)
"$prefix/bin/comreg" register "$prefix/$libdir/packrill/Packrill.so"
echo "Installed under $prefix; Packrill is registered in the registry of $(id -un)."

# Without a display the window has nowhere to appear; running it unseen
# under xvfb-run would only look like a hang.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: neither DISPLAY nor WAYLAND_DISPLAY is set, so Packdesk cannot open its window." >&2
  echo "Start it from a desktop session with: $prefix/bin/Packdesk" >&2
  exit 2
fi
exec "$prefix/bin/Packdesk"
