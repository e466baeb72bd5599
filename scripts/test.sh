#!/usr/bin/env bash
# Installs what is missing, builds every configuration and runs every test.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_missing

# 1. Plain build: the tests, and each benchmark once for a single iteration.
build plain -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir "$ROOT/build/plain" --output-on-failure -j "$JOBS" --timeout 300
for b in "$ROOT"/build/plain/bin/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b") (one iteration)"
  timeout 600 "$b" --benchmark_min_time=0 --benchmark_repetitions=1 >/dev/null
done

# 2. AddressSanitizer with UndefinedBehaviorSanitizer.
build asan -DCMAKE_BUILD_TYPE=Debug -DTROV_SANITIZE=ON -DTROV_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$ROOT/build/asan" --output-on-failure -j "$JOBS" --timeout 600

# 3. Clang with the fuzz targets, each run for a bounded number of inputs from a
# fixed seed; the targets are independent, so they run side by side.
if [ -f "$ROOT/fuzz/CMakeLists.txt" ]; then
  CC=clang CXX=clang++ build fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTROV_FUZZ=ON -DTROV_TESTS=OFF
  find "$ROOT/build/fuzz/bin" -maxdepth 1 -name 'fuzz_*' -type f -perm -u+x -print0 | sort -z |
    xargs -0 -n 1 -P "$JOBS" bash "$ROOT/scripts/fuzz_one.sh"
fi
echo "all tests passed"
