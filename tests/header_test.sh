#!/usr/bin/env bash
# How the header is found and what it declares, whatever the build around it.
# Usage: header_test.sh COMPILER BUILD_INCLUDE_DIR SOURCE_DIR
set -uo pipefail
compiler=$1
build_include=$2
source_dir=$3
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# <phrasemeter/lib.h> in the build tree leads to the header in the source
# tree, so that messages and editors never lead into a copy.
depends=$(printf '#include <phrasemeter/lib.h>\n' |
  "$compiler" -std=c++17 -x c++ -M -MT here -I"$build_include" -)
grep -qF -- "$source_dir/lib.h" <<<"$depends" ||
  fail "<phrasemeter/lib.h> does not lead to $source_dir/lib.h: $depends"

# On Windows the operations are imported only by users of a shared build and
# exported only while building it; lib.cpp compiled straight into a program
# needs no macro.
api() {
  "$compiler" -std=c++17 -x c++ -E -dM "$@" "$source_dir/lib.h" |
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

if ((failures > 0)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all header checks passed"
