# What a module that another program loads must show of itself, for the
# tests of the PAM and PostgreSQL modules, which source this file and
# define `fail`.
#
# check_loaded_module MODULE EXPORTS LIBRARIES: MODULE exports the symbols
# in EXPORTS (a list, in the C locale's order) and nothing else, needs no
# shared library beyond the C and C++ runtimes and those in LIBRARIES, has no
# way for a C++ exception to start or pass through it, and its relocations
# are read-only once loaded.
check_loaded_module() {
  local module=$1 exports=$2 libraries=$3 exported needed library
  local allowed=(-e libc.so.6 -e libm.so.6 -e libstdc++.so.6 -e libgcc_s.so.1)
  exported=$(nm -D --defined-only "$module" | awk '{print $3}' | LC_ALL=C sort | xargs)
  [[ $exported == "$exports" ]] || fail "exports '$exported', not only '$exports'"
  for library in $libraries; do
    allowed+=(-e "$library")
  done
  needed=$(readelf -d "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | grep -vxF "${allowed[@]}")
  [[ -z $needed ]] || fail "needs more than the runtimes${libraries:+ and $libraries}: $needed"
  if nm -D --undefined-only "$module" | grep -E '__cxa_throw|__cxa_begin_catch|__gxx_personality|_ZSt[0-9]*__throw'; then
    fail "the module can throw or catch C++ exceptions"
  fi
  readelf -d "$module" | grep -q 'FLAGS.*BIND_NOW' || fail "not linked with -z now"
  readelf -lW "$module" | grep -q GNU_RELRO || fail "not linked with -z relro"
}
