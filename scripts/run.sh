#!/usr/bin/env bash
# Installs what is missing, builds the game, stages it with its data and runs it.
# With no display (or TROV_HEADLESS=1) the game runs headless.
# A first argument --3d installs for the 3D device (hardware bits 0x07 in the
# install options), --software for the software renderer (its component bits
# 0xFF00, as the build stages them); without either the staged install
# options stay as they are.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_missing
build plain -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$ROOT/build/plain" --target stage mksettings -j "$JOBS"
ENGINE_KEY='SOFTWARE\Halcyra\Trovlancer 3 EP1\1.0'
# The player's stored renderer choice would outlive a new install step, so
# the step resets it too: 999 lets the game pick the last 3D device found.
USER_SETTINGS="${XDG_CONFIG_HOME:-$HOME/.config}/trov3ep1/settings.reg"
case "${1:-}" in
  --3d)
    "$ROOT/build/plain/bin/mksettings" "$ROOT/build/plain/stage/game/machine.reg" "$ENGINE_KEY" InstallOptions=dword:0x07
    mkdir -p "$(dirname "$USER_SETTINGS")"
    "$ROOT/build/plain/bin/mksettings" "$USER_SETTINGS" "$ENGINE_KEY" HWCardFlag=dword:1 HWCardDev=dword:999
    shift ;;
  --software)
    "$ROOT/build/plain/bin/mksettings" "$ROOT/build/plain/stage/game/machine.reg" "$ENGINE_KEY" InstallOptions=dword:0xFF00
    mkdir -p "$(dirname "$USER_SETTINGS")"
    "$ROOT/build/plain/bin/mksettings" "$USER_SETTINGS" "$ENGINE_KEY" HWCardFlag=dword:0 HWCardDev=dword:0xffffffff
    shift ;;
esac
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export TROV_HEADLESS=1
fi
# Headless, nobody can press a key: a script leaves the main menu with Escape.
if [ "${TROV_HEADLESS:-}" = "1" ] && [ -z "${TROV_INPUT_SCRIPT:-}" ]; then
  export TROV_INPUT_SCRIPT="$ROOT/scripts/headless_quit.txt"
fi
cd "$ROOT/build/plain/stage/game"
status=0
./trov3ep1 "$@" || status=$?
echo "trov3ep1 ended with code $status (logs: build/plain/stage/game/trov3.out, trov3.err)"
grep -E "first menu frame" trov3.out || true
exit "$status"
