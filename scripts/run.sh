#!/usr/bin/env bash
# Installs what is missing, builds the game, stages it with its data and runs it.
# With no display (or TROV_HEADLESS=1) the game runs headless.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_missing
build plain -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$ROOT/build/plain" --target stage -j "$JOBS"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export TROV_HEADLESS=1
fi
cd "$ROOT/build/plain/stage/game"
# The timed run of the reference scene, headless, with its figures and a screenshot.
for size in 640x480 1024x768; do
  "$ROOT/build/plain/bin/timedrun" --width "${size%x*}" --height "${size#*x}" --frames 300 \
    --screenshot "refscene-$size.bmp"
done
exec ./trov3ep1 "$@"
