#!/usr/bin/env bash
# Installs what is missing, builds the game, stages it with its data and runs it.
# With no display (or TROV_HEADLESS=1) the game runs headless.
# A first argument --3d installs for the 3D device (hardware bits 0x07 in the
# install options), --software for the software renderer; without either the
# staged install options stay as they are (none at first: software).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_missing
build plain -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$ROOT/build/plain" --target stage mksettings -j "$JOBS"
ENGINE_KEY='SOFTWARE\Halcyra\Trovlancer 3 EP1\1.0'
PATH_ARG=software
case "${1:-}" in
  --3d)
    "$ROOT/build/plain/bin/mksettings" "$ROOT/build/plain/stage/game/machine.reg" "$ENGINE_KEY" InstallOptions=dword:0x07
    shift ;;
  --software)
    "$ROOT/build/plain/bin/mksettings" "$ROOT/build/plain/stage/game/machine.reg" "$ENGINE_KEY" InstallOptions=dword:0
    shift ;;
esac
OPTIONS=$(grep -io '"InstallOptions"=dword:[0-9a-f]*' "$ROOT/build/plain/stage/game/machine.reg" 2>/dev/null | sed 's/.*://')
if [ -n "$OPTIONS" ] && (( 0x$OPTIONS & 0x07 )); then
  PATH_ARG=3d
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export TROV_HEADLESS=1
fi
cd "$ROOT/build/plain/stage/game"
# The timed run of the reference scene, headless, with its figures and a screenshot.
for size in 640x480 1024x768; do
  "$ROOT/build/plain/bin/timedrun" --path "$PATH_ARG" --width "${size%x*}" --height "${size#*x}" --frames 300 \
    --screenshot "refscene-$size.bmp"
done
exec ./trov3ep1 "$@"
