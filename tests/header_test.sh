#!/usr/bin/env bash
# What the header declares, whatever the build around it.
# Usage: header_test.sh COMPILER HEADER
set -uo pipefail
compiler=$1
header=$2
# shellcheck source=checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

# On Windows the operations are imported only by users of a shared build and
# exported only while building it; the sources compiled straight into a
# program need no macro.
api() {
  "$compiler" -std=c++17 -x c++ -E -dM "$@" "$header" |
    sed -n 's/^#define PHRASEMETER_API *//p'
}
declare -A expected=(
  ["-D_WIN32"]=""
  ["-D_WIN32 -DPHRASEMETER_SHARED"]="__declspec(dllimport)"
  ["-D_WIN32 -DPHRASEMETER_SHARED -DPHRASEMETER_BUILDING"]="__declspec(dllexport)"
  ["-U_WIN32"]=""
  ["-U_WIN32 -DPHRASEMETER_SHARED"]='__attribute__((visibility("default")))'
)
for flags in "${!expected[@]}"; do
  # shellcheck disable=SC2086  # each entry is a list of flags
  got=$(api $flags)
  [[ $got == "${expected[$flags]}" ]] ||
    fail "with $flags PHRASEMETER_API is '$got', expected '${expected[$flags]}'"
done

finish "the header"
