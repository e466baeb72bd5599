#!/usr/bin/env bash
# Runs one fuzz target for a bounded number of inputs from a fixed seed, with
# its seed corpus from tests/fixtures/fuzz/<name> when there is one. Quiet on
# success; on failure prints the target's output and exits nonzero.
set -uo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
f="$1"
name=$(basename "$f"); name=${name#fuzz_}
corpus=$(mktemp -d)
log=$(mktemp)
trap 'rm -rf "$corpus" "$log"' EXIT
dirs=("$corpus")
[ -d "$ROOT/tests/fixtures/fuzz/$name" ] && dirs+=("$ROOT/tests/fixtures/fuzz/$name")
start=$(date +%s)
if "$f" -seed=1 -runs="${FUZZ_RUNS:-20000}" -max_len=4096 "${dirs[@]}" >"$log" 2>&1; then
  echo "== fuzz $name: passed in $(( $(date +%s) - start )) s"
else
  rc=$?
  echo "== fuzz $name: FAILED (exit $rc)"
  cat "$log"
  exit 1
fi
