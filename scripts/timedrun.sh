#!/usr/bin/env bash
# Installs what is missing, builds, and makes the timed run of the reference
# scene (headless) at 640x480 and 1024x768 with its figures and a screenshot.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_missing
build plain -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$ROOT/build/plain" --target stage -j "$JOBS"
export TROV_HEADLESS=1
# The path the staged install options choose (hardware bits 0x07: the 3D device).
PATH_ARG=software
OPTIONS=$(grep -io '"InstallOptions"=dword:[0-9a-f]*' "$ROOT/build/plain/stage/game/machine.reg" 2>/dev/null | sed 's/.*://')
if [ -n "$OPTIONS" ] && (( 0x$OPTIONS & 0x07 )); then
  PATH_ARG=3d
fi
cd "$ROOT/build/plain/stage/game"
for size in 640x480 1024x768; do
  "$ROOT/build/plain/bin/timedrun" --path "$PATH_ARG" --width "${size%x*}" --height "${size#*x}" --frames 300 \
    --screenshot "refscene-$size.bmp"
done
