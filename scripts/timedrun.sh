#!/usr/bin/env bash
# Installs what is missing, builds, and makes the timed run of the reference
# scene (headless) at 640x480 and 1024x768 with its figures and a screenshot.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_missing
build plain -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$ROOT/build/plain" --target stage -j "$JOBS"
export TROV_HEADLESS=1
cd "$ROOT/build/plain/stage/game"
for size in 640x480 1024x768; do
  "$ROOT/build/plain/bin/timedrun" --width "${size%x*}" --height "${size#*x}" --frames 300 \
    --screenshot "refscene-$size.bmp"
done
