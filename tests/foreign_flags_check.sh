#!/usr/bin/env bash
# The library's sources compiled straight into a program, as users who
# take src/*.cpp do, under floating-point flags of that program's build rather than this
# project's: the measure must still be the literal algorithm's on every
# input. Flags that no code can make safe must stop the compile instead.
# The literal reference is compiled with the project's own flags.
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mapfile -t sources < <(cmake -P "$source_dir/src/sources.cmake")
include=$source_dir/include
g++ -std=c++17 -O2 -ffp-contract=off -I"$include" -I"$source_dir/common" -I"$source_dir/src" \
  -c "$source_dir/tests/exactness_check.cpp" -o "$work/check.o"

flag_sets=(
  "g++ -O3 -mfma -ffp-contract=fast"
  "clang++ -O3 -mfma -ffp-contract=fast"
  "clang++ -O3 -ffp-contract=fast -fassociative-math -freciprocal-math -fno-signed-zeros -fno-trapping-math"
)
if ! grep -qw fma /proc/cpuinfo; then
  echo "this CPU has no FMA: only the sets without -mfma run"
  flag_sets=("${flag_sets[2]}")
fi
for flags in "${flag_sets[@]}"; do
  echo "== the library under: $flags"
  read -r -a words <<<"$flags"
  objects=()
  for source in "${sources[@]}"; do
    objects+=("$work/$(basename "$source" .cpp).o")
    "${words[@]}" -std=c++17 -I"$include" -c "$source" -o "${objects[-1]}"
  done
  g++ "$work/check.o" "${objects[@]}" -o "$work/check"
  # Every kernel of the sources (kernel_<name>.cpp) that this processor
  # runs; the check skips the others with status 77.
  for source in "${sources[@]}"; do
    [[ $source =~ /kernel_([a-z0-9]+)\.cpp$ ]] || continue
    status=0
    PHRASEMETER_KERNEL=${BASH_REMATCH[1]} "$work/check" || status=$?
    ((status == 0 || status == 77)) || exit 1
  done
done

refused=("g++ -ffast-math" "clang++ -ffast-math" "g++ -funsafe-math-optimizations"
  "g++ -m32" "g++ -mfpmath=387")
for flags in "${refused[@]}"; do
  read -r -a words <<<"$flags"
  if "${words[@]}" -std=c++17 -I"$include" -c "$source_dir/src/lib.cpp" -o "$work/refused.o" \
    2>"$work/message"; then
    echo "src/lib.cpp compiled under $flags, which changes the measure" >&2
    exit 1
  fi
  grep -q 'error.*phrasemeter: compile lib.cpp with' "$work/message" || {
    echo "under $flags the compile failed for another reason:" >&2
    cat "$work/message" >&2
    exit 1
  }
  echo "ok: refused under $flags"
done
