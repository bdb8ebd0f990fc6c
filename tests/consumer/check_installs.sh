#!/usr/bin/env bash
# Builds the program in this folder the ways a user would link phrasemeter,
# each from a clean build, and runs it:
#   1. find_package against a static install (g++, C++17),
#   2. pkg-config against that same install (clang++, C++20),
#   3. add_subdirectory of the source tree (clang++, C++17),
#   4. find_package and pkg-config against installs whose folders are given
#      relative to the prefix (deeper than the default) and absolute,
#   5. find_package against a shared install (g++, C++20), whose dynamic
#      symbol table must hold the two operations and nothing else, and whose
#      phrasemeter program must find the library beside it.
# The subproject build also packs itself, and its CPack set-up must stay its
# own. The release preset must configure and build the program where the
# test and benchmark packages are missing.
# Both installs are moved to another folder before use, to prove that they
# are relocatable. Then cpack's Debian package and .tar.gz are built and their
# contents checked. Any failure ends the script with a non-zero status.
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
consumer_dir="$source_dir/tests/consumer"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "check_installs: $*" >&2
  exit 1
}

library_only=(-DPHRASEMETER_BUILD_TESTS=OFF -DPHRASEMETER_BUILD_EXAMPLE=OFF
  -DPHRASEMETER_BUILD_BENCHMARKS=OFF -DPHRASEMETER_BUILD_FUZZERS=OFF
  -DPHRASEMETER_BUILD_CLI=ON)

# Builds and installs the library into a staging folder, then moves the
# installed tree to $work/$1.
install_moved() {
  local name=$1
  shift
  cmake -S "$source_dir" -B "$work/build-$name" -G Ninja \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "${library_only[@]}" "$@" >/dev/null
  cmake --build "$work/build-$name" >/dev/null
  cmake --install "$work/build-$name" --prefix "$work/staging-$name" >/dev/null
  mv "$work/staging-$name" "$work/$name"
  if grep -rl -e "$work" -e "$source_dir" "$work/$name"; then
    fail "the files above name a build, source or staging path"
  fi
}

run_consumer() {
  local label=$1 program=$2
  "$program" || fail "$label: the consumer program failed"
  echo "ok: $label"
}

# build_consumer NAME COMPILER STANDARD [CMAKE ARG...]: the CMake consumer,
# built from clean in $work/NAME.
build_consumer() {
  local name=$1 compiler=$2 standard=$3
  shift 3
  cmake -S "$consumer_dir" -B "$work/$name" -G Ninja -DCMAKE_CXX_COMPILER="$compiler" \
    -DCMAKE_CXX_STANDARD="$standard" "$@" >/dev/null
  cmake --build "$work/$name" >/dev/null
}

echo "== static install, moved after installing"
install_moved static -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
find "$work/static" -type f -printf '%P\n' | sort

echo "== find_package, g++, C++17"
build_consumer find g++ 17 -DCMAKE_PREFIX_PATH="$work/static"
run_consumer "find_package, static" "$work/find/consumer"

echo "== find_package refuses another major version"
if cmake -S "$consumer_dir" -B "$work/find-v1" -G Ninja -DCMAKE_PREFIX_PATH="$work/static" \
  -DPHRASEMETER_REQUIRED_VERSION=1.0 >/dev/null 2>&1; then
  fail "find_package(phrasemeter 1.0) accepted version 0.x"
fi
echo "ok: version 1.0 refused"

echo "== pkg-config, clang++, C++20"
pc_dir=$(dirname "$(find "$work/static" -name phrasemeter.pc)")
read -r -a pc_flags <<<"$(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags --libs phrasemeter)"
clang++ -std=c++20 -Wall -Wextra -Wpedantic -Werror "$consumer_dir/main.cpp" "${pc_flags[@]}" \
  -o "$work/pkg-config-consumer"
run_consumer "pkg-config, static" "$work/pkg-config-consumer"

echo "== add_subdirectory, clang++, C++17"
build_consumer subdirectory clang++ 17 -DPHRASEMETER_SOURCE_DIR="$source_dir"
run_consumer "add_subdirectory" "$work/subdirectory/consumer"
packaging=$(grep -E '^set\(CPACK_(PACKAGE_NAME|GENERATOR|PROJECT_CONFIG_FILE) ' "$work/subdirectory/CPackConfig.cmake")
[[ $packaging == 'set(CPACK_GENERATOR "TGZ")'$'\n''set(CPACK_PACKAGE_NAME "phrasemeter_consumer")' ]] ||
  fail "the subproject changed the parent's packaging: $packaging"
echo "ok: the parent's packaging is its own"

# check_pkg_config NAME: the .pc file of the install in $work/NAME names the
# folders where the header and library are, and a program builds with it.
check_pkg_config() {
  local name=$1 pc_file flags
  pc_file=$(find "$work/$name" -name phrasemeter.pc)
  for variable in includedir libdir; do
    local folder
    folder=$(PKG_CONFIG_PATH=$(dirname "$pc_file") pkg-config --variable="$variable" phrasemeter)
    [[ -e $folder/phrasemeter/lib.h || -e $folder/libphrasemeter.a ]] ||
      fail "$name: the .pc file's $variable '$folder' holds neither header nor library"
  done
  read -r -a flags <<<"$(PKG_CONFIG_PATH=$(dirname "$pc_file") pkg-config --cflags --libs phrasemeter)"
  g++ -std=c++17 "$consumer_dir/main.cpp" "${flags[@]}" -o "$work/pkg-config-$name"
  run_consumer "pkg-config, $name" "$work/pkg-config-$name"
}

echo "== install folders relative to the prefix, deeper than the default, moved"
install_moved relative-deep -DCMAKE_INSTALL_LIBDIR=lib/x86_64-linux-gnu \
  -DCMAKE_INSTALL_INCLUDEDIR=include/deeper
check_pkg_config relative-deep
build_consumer find-relative-deep g++ 17 -DCMAKE_PREFIX_PATH="$work/relative-deep"
run_consumer "find_package, relative-deep" "$work/find-relative-deep/consumer"

echo "== absolute install folders, as packagers give them"
absolute="$work/absolute"
cmake -S "$source_dir" -B "$work/build-absolute" -G Ninja -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
  "${library_only[@]}" -DCMAKE_INSTALL_PREFIX="$absolute" \
  -DCMAKE_INSTALL_LIBDIR="$absolute/lib64" -DCMAKE_INSTALL_INCLUDEDIR="$absolute/inc" >/dev/null
cmake --build "$work/build-absolute" >/dev/null
cmake --install "$work/build-absolute" >/dev/null
[[ -f $absolute/lib64/libphrasemeter.a && -f $absolute/inc/phrasemeter/lib.h ]] ||
  fail "the absolute folders were not used: $(find "$absolute" -type f)"
check_pkg_config absolute
# lib64 is not among the folders CMake searches on Debian: name the package.
build_consumer find-absolute g++ 17 -Dphrasemeter_DIR="$absolute/lib64/cmake/phrasemeter"
run_consumer "find_package, absolute" "$work/find-absolute/consumer"

echo "== shared install, moved after installing; find_package, g++, C++20"
install_moved shared -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
build_consumer find-shared g++ 20 -DCMAKE_PREFIX_PATH="$work/shared"
loaded=$(ldd "$work/find-shared/consumer")
grep -q "$work/shared/.*libphrasemeter.so" <<<"$loaded" ||
  fail "the consumer does not load the installed shared library"
run_consumer "find_package, shared" "$work/find-shared/consumer"

shared_library=$(find "$work/shared" -name 'libphrasemeter.so.*.*.*')
soname=$(readelf -d "$shared_library" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[[ $soname == libphrasemeter.so.0 ]] || fail "unexpected SONAME '$soname'"
exported=$(nm -D --defined-only "$shared_library" | awk '{print $3}' | c++filt | sort)
expected=$(printf '%s\n' \
  'phrasemeter::CheckEntropy(std::basic_string_view<char, std::char_traits<char> >)' \
  'phrasemeter::Validate(std::basic_string_view<char, std::char_traits<char> >, phrasemeter::Options const*, unsigned long)')
if [[ $exported != "$expected" ]]; then
  printf 'exported:\n%s\n' "$exported" >&2
  fail "the shared library exports other symbols than the two operations"
fi
echo "ok: SONAME $soname; exports exactly CheckEntropy and Validate"

verdict=$(printf 'abcdefgh\n' | "$work/shared/bin/phrasemeter" --min 2) ||
  fail "the installed program did not run from the moved shared install"
[[ $verdict == "$(printf '1\t3\tok')" ]] || fail "the installed program said '$verdict'"
echo "ok: the installed program runs from the moved shared install"

echo "== the release preset where GoogleTest and Google Benchmark are missing"
bare="$work/release-bare"
cmake --preset release -S "$source_dir" -B "$bare" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$work/bare.log" 2>&1 ||
  fail "the release preset does not configure without the test packages: $(cat "$work/bare.log")"
for part in "the library's unit tests" "the benchmarks"; do
  grep -qF "$part left out" <(tr -s ' \n' ' ' <"$work/bare.log") ||
    fail "the configure did not say that $part are left out"
done
cmake --build "$bare" --target phrasemeter_cli example >/dev/null
verdict=$(printf 'abcdefgh\n' | "$bare/cli/phrasemeter" --min 2) ||
  fail "the program built without the test packages did not run"
[[ $verdict == "$(printf '1\t3\tok')" ]] || fail "the program built without the test packages said '$verdict'"
echo "ok: the library and program build with only a compiler, CMake and Ninja"

echo "== cpack: Debian package and .tar.gz"
(cd "$work/build-static" && cpack -G "DEB;TGZ" >/dev/null)
deb=$(find "$work/build-static" -maxdepth 1 -name '*.deb')
tgz=$(find "$work/build-static" -maxdepth 1 -name '*.tar.gz')
[[ -n $deb && -n $tgz ]] || fail "cpack made no .deb or no .tar.gz"
deb_files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
echo "$deb_files"
expected_files=$(printf '%s\n' \
  ./usr/bin/phrasemeter \
  ./usr/include/phrasemeter/lib.h \
  ./usr/lib/cmake/phrasemeter/phrasemeterConfig.cmake \
  ./usr/lib/cmake/phrasemeter/phrasemeterConfigVersion.cmake \
  ./usr/lib/cmake/phrasemeter/phrasemeterTargets-relwithdebinfo.cmake \
  ./usr/lib/cmake/phrasemeter/phrasemeterTargets.cmake \
  ./usr/lib/libphrasemeter.a \
  ./usr/lib/pkgconfig/phrasemeter.pc | sort)
[[ $deb_files == "$expected_files" ]] || fail "the Debian package does not hold the installed tree"
dpkg-deb -f "$deb" Package Version | tr '\n' ' '
echo
tgz_files=$(tar -tzf "$tgz" | grep -v '/$' | sed 's|^[^/]*/|./|' | sort)
[[ $tgz_files == "$(sed 's|^./usr/|./|' <<<"$expected_files")" ]] ||
  fail "the .tar.gz does not hold the installed tree: $tgz_files"
echo "ok: $(basename "$deb") and $(basename "$tgz") hold the installed tree"
