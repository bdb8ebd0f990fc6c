#!/usr/bin/env bash
# Builds the program in this folder the ways a user would link phrasemeter,
# each from a clean build, and runs it:
#   1. find_package against a static install (g++, C++17),
#   2. pkg-config against that same install (clang++, C++20),
#   3. add_subdirectory of the source tree (clang++, C++17),
#   4. find_package and pkg-config against installs whose folders are given
#      relative to the prefix (deeper than the default) and absolute,
#   5. find_package against a shared install (g++, C++20), whose dynamic
#      symbol table must hold the operations (for a passphrase and for a
#      meter) and Meter::Add (for a piece and for a meter) and nothing
#      else, and whose
#      phrasemeter program must find the library beside it,
#   6. the library's sources compiled straight into the program, with no
#      flags but the include folder (g++ and clang++).
# The subproject build also packs itself, and its CPack set-up and install
# must stay its own unless it turns PHRASEMETER_INSTALL on. The README's
# commands that install the library and the program must put exactly the
# files it lists in place. The release preset must configure and build the
# program where the test and benchmark packages are missing. Last, cpack's
# Debian packages (the library, the program and the PAM module, with their
# man pages and the module's conffile, and the PostgreSQL module; then those
# of a shared build) are checked, with their copyright files and changelogs,
# by lintian too, the conffile is seen to outlast an upgrade, and
# pam-auth-update is run with the packaged profile on copies of the system's
# PAM files in a private mount namespace.
# Both installs are moved to another folder before use, to prove that they
# are relocatable. Any failure ends the script with a non-zero status.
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
  -DPHRASEMETER_BUILD_CLI=ON -DPHRASEMETER_BUILD_PAM=OFF -DPHRASEMETER_BUILD_POSTGRES=OFF)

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

echo "== src/*.cpp compiled into the program"
for compiler in g++ clang++; do
  "$compiler" -std=c++17 -Wall -Wextra -Wpedantic -Werror -I"$source_dir/include" \
    "$consumer_dir/main.cpp" "$source_dir"/src/*.cpp -o "$work/sources-$compiler"
  run_consumer "sources, $compiler" "$work/sources-$compiler"
done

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
cmake --install "$work/subdirectory" --prefix "$work/subdirectory-installed" >/dev/null
installed=$(cd "$work/subdirectory-installed" && find . -type f | sort)
[[ $installed == ./bin/consumer ]] ||
  fail "as a subproject, phrasemeter installed into the parent's tree: $installed"
cmake "$work/subdirectory" -DPHRASEMETER_INSTALL=ON >/dev/null
cmake --build "$work/subdirectory" >/dev/null
cmake --install "$work/subdirectory" --prefix "$work/subdirectory-installed-on" >/dev/null
[[ -f $work/subdirectory-installed-on/include/phrasemeter/lib.h &&
  -n $(find "$work/subdirectory-installed-on" -name libphrasemeter.a) ]] ||
  fail "a parent that turns PHRASEMETER_INSTALL on does not get the library installed"
echo "ok: as a subproject, phrasemeter installs nothing unless the parent turns PHRASEMETER_INSTALL on"

# run_readme_command START: runs the README's command line that begins with
# START, in the source folder, with its build folder and home in $work.
run_readme_command() {
  local command
  command=$(awk -v start="$1" 'index($0, start) == 1 { print; exit }' "$source_dir/README.md")
  [[ -n $command ]] || fail "README.md no longer shows a command that starts with '$1'"
  command=${command//build\/install/$work/readme-build}
  (cd "$source_dir" && HOME="$work/readme-home" bash -c "set -e; $command") >/dev/null ||
    fail "the README's command failed: $command"
}

echo "== the README's install of the library, then of the program"
run_readme_command 'cmake -S . -B build/install '
readme_library_files=(./include/phrasemeter/lib.h
  ./lib/cmake/phrasemeter/phrasemeterConfig.cmake
  ./lib/cmake/phrasemeter/phrasemeterConfigVersion.cmake
  ./lib/cmake/phrasemeter/phrasemeterTargets-release.cmake
  ./lib/cmake/phrasemeter/phrasemeterTargets.cmake
  ./lib/libphrasemeter.a
  ./lib/pkgconfig/phrasemeter.pc)
installed=$(cd "$work/readme-home/.local" && find . -type f | sort)
[[ $installed == "$(printf '%s\n' "${readme_library_files[@]}")" ]] ||
  fail "the README's library install puts other files than it lists in place: $installed"
echo "ok: the README's library install puts the files it lists in place, and nothing else"
run_readme_command 'cmake --build build/install && '
installed=$(cd "$work/readme-home/.local" && find . -type f | sort)
[[ $installed == "$(printf '%s\n' "${readme_library_files[@]}" ./bin/phrasemeter \
  ./share/man/man1/phrasemeter.1.gz | sort)" ]] ||
  fail "the README's program install puts other files than it lists in place: $installed"
echo "ok: the README's program install adds the program and its man page"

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
  'phrasemeter::CheckEntropy(phrasemeter::Meter const&)' \
  'phrasemeter::CheckEntropy(std::basic_string_view<char, std::char_traits<char> >)' \
  'phrasemeter::Meter::Add(phrasemeter::Meter const&)' \
  'phrasemeter::Meter::Add(std::basic_string_view<char, std::char_traits<char> >)' \
  'phrasemeter::Validate(phrasemeter::Meter const&, phrasemeter::Options const*, unsigned long)' \
  'phrasemeter::Validate(std::basic_string_view<char, std::char_traits<char> >, phrasemeter::Options const*, unsigned long)')
if [[ $exported != "$expected" ]]; then
  printf 'exported:\n%s\n' "$exported" >&2
  fail "the shared library exports other symbols than the operations and Meter::Add"
fi
echo "ok: SONAME $soname; exports exactly CheckEntropy, Validate and Meter::Add"

# check_program PROGRAM WHAT: the program runs and gives the right verdict.
check_program() {
  local verdict
  verdict=$(printf 'abcdefgh\n' | "$1" --min 2) || fail "$2: the program did not run"
  [[ $verdict == "$(printf '1\t3\tok')" ]] || fail "$2: the program said '$verdict'"
}
check_program "$work/shared/bin/phrasemeter" "the moved shared install"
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
check_program "$bare/cli/phrasemeter" "built without the test packages"
echo "ok: the library and program build with only a compiler, CMake and Ninja"

echo "== the release preset with a pg_config but no server headers, as Debian's libpq-dev has"
# shellcheck disable=SC2016  # expanded by the script written here
printf '#!/bin/sh\n[ "$1" = --version ] && echo "PostgreSQL 15.0" || echo "%s"\n' "$work/no-headers" \
  >"$work/client-pg_config"
chmod +x "$work/client-pg_config"
cmake --preset release -S "$source_dir" -B "$work/no-postgres" -DPG_CONFIG="$work/client-pg_config" \
  >"$work/no-postgres.log" 2>&1 || fail "no configure without server headers: $(cat "$work/no-postgres.log")"
grep -qF "the PostgreSQL module left out: pg_config with the server headers (Debian: postgresql-server-dev-15) not found" \
  <(tr -s ' \n' ' ' <"$work/no-postgres.log") || fail "the configure did not say that the PostgreSQL module is left out"
[[ $(sed -n 's/^PHRASEMETER_LEFT_OUT:INTERNAL=//p' "$work/no-postgres/CMakeCache.txt") == "the PostgreSQL module" ]] ||
  fail "the PostgreSQL module is not recorded as left out, or more is"
echo "ok: the PostgreSQL module is left out, and said to be"

echo "== cpack: Debian packages and .tar.gz, configured as a Debian packager does"
debian="$work/build-debian"
cmake -S "$source_dir" -B "$debian" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_INSTALL_PREFIX=/usr "${library_only[@]}" -DPHRASEMETER_BUILD_PAM=ON \
  -DPHRASEMETER_BUILD_POSTGRES=ON >/dev/null
cmake --build "$debian" >/dev/null
# Packed under a tight umask, as some packagers' shells have it: the folders
# in the packages must still be open to all.
(cd "$debian" && umask 077 && cpack -G "DEB;TGZ" >"$work/cpack.log" 2>&1) ||
  fail "cpack failed: $(cat "$work/cpack.log")"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
lib="./usr/lib/$multiarch"
pg_major=$(pg_config --version | sed -n 's/^PostgreSQL \([0-9]*\).*/\1/p')
pg_module="./usr/lib/postgresql/$pg_major/lib/phrasemeter.so"

# The version the header gives, and the packages' Debian version: the
# latest entry of the Debian changelog, which must be for it.
version=$(awk '/^#define PHRASEMETER_VERSION_(MAJOR|MINOR|PATCH) / {
  printf "%s%s", sep, $3; sep = "." }' "$source_dir/include/phrasemeter/lib.h")
changelog="$source_dir/cmake/debian/changelog"
debian_version=$(dpkg-parsechangelog -l "$changelog" -S Version)
[[ $debian_version == "$version"-* ]] ||
  fail "the latest entry of cmake/debian/changelog is for $debian_version, not $version"
# The holders and the text of the licence, as LICENSE gives them.
holders=$(sed -n 's/^Copyright (c) //p' "$source_dir/LICENSE")
licence_text=$(sed '1,/^Copyright (c) /d' "$source_dir/LICENSE" | sed '1{/^$/d;}')

# check_package FOLDER NAME SECTION DEPENDS-PATTERN FILE...: the control
# fields of the package NAME that cpack made in FOLDER, and exactly those
# files besides the copyright file, the changelog and the lintian overrides
# that every package has.
check_package() {
  local folder=$1 name=$2 section=$3 depends=$4
  shift 4
  local deb files doc="./usr/share/doc/$name"
  deb=$(find "$folder" -maxdepth 1 -name "${name}_*.deb")
  [[ -n $deb ]] || fail "cpack made no package $name"
  files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
  [[ $files == "$(printf '%s\n' "$@" "$doc/copyright" "$doc/changelog.Debian.gz" \
    "./usr/share/lintian/overrides/$name" | sort)" ]] || fail "$name holds other files: $files"
  [[ $(dpkg-deb -f "$deb" Package) == "$name" ]] || fail "$name: wrong Package field"
  [[ $(dpkg-deb -f "$deb" Source) == phrasemeter ]] || fail "$name: Source is not phrasemeter"
  [[ $(dpkg-deb -f "$deb" Section) == "$section" ]] || fail "$name: Section is not $section"
  [[ $(dpkg-deb -f "$deb" Priority) == optional ]] || fail "$name: Priority is not optional"
  [[ $(dpkg-deb -f "$deb" Architecture) == "$(dpkg --print-architecture)" ]] || fail "$name: wrong Architecture"
  [[ $(dpkg-deb -f "$deb" Version) == "$debian_version" ]] || fail "$name: wrong Version"
  [[ $(dpkg-deb -f "$deb" Depends) =~ $depends ]] ||
    fail "$name: Depends '$(dpkg-deb -f "$deb" Depends)' does not match '$depends'"
  [[ $(dpkg-deb -f "$deb" Maintainer) == "$maintainer" ]] ||
    fail "$name: Maintainer '$(dpkg-deb -f "$deb" Maintainer)', not the configured '$maintainer'"
  [[ $(dpkg-deb -f "$deb" Description) == *$'\n '* ]] || fail "$name: a Description without an extended text"

  # The copyright file grants the licence of LICENSE, in full, from its
  # holders; the changelog is the source's, compressed without a name or
  # time stamp in its header, so that the same source gives the same bytes.
  local unpacked
  unpacked="$work/unpacked-$(basename "$folder")-$name"
  dpkg-deb -x "$deb" "$unpacked"
  grep -qxF "Copyright: $holders" "$unpacked/$doc/copyright" ||
    fail "$name: the copyright file does not name '$holders'"
  [[ $(awk '/^License: MIT$/ { n++; next } n == 2 && /^$/ { exit } n == 2' "$unpacked/$doc/copyright" |
    sed -e 's/^ \.$//' -e 's/^ \(.\)/\1/') == "$licence_text" ]] ||
    fail "$name: the copyright file's License: MIT paragraph is not the text of LICENSE"
  zcat "$unpacked/$doc/changelog.Debian.gz" | cmp -s - "$changelog" ||
    fail "$name: changelog.Debian.gz is not cmake/debian/changelog"
  [[ $(od -An -tu1 -j3 -N5 "$unpacked/$doc/changelog.Debian.gz" | tr -s ' ') == ' 0 0 0 0 0' ]] ||
    fail "$name: changelog.Debian.gz names its file or time in its gzip header"
  echo "ok: $name ($section): $(dpkg-deb -f "$deb" Depends)"
}

# run_lintian DEB...: Debian's own checks of the packages, which end the
# script on any error or warning that the package's overrides do not name.
# Each override follows a comment that says why, and each is still needed.
run_lintian() {
  local report override
  for override in "$work"/unpacked-*/usr/share/lintian/overrides/*; do
    awk '/^#/ { explained = 1; next } /^[[:space:]]*$/ { explained = 0; next }
      !explained { print; bad = 1 } END { exit bad }' "$override" >&2 ||
      fail "the lintian overrides above, in $override, follow no comment that says why"
  done
  if ! report=$(lintian --fail-on error,warning --display-info "$@" 2>&1); then
    printf '%s\n' "$report" >&2
    fail "lintian found errors or warnings above in $(basename -a "$@" | tr '\n' ' ')"
  fi
  if grep -E '^[A-Z]: [^ ]+: (unused|mismatched)-override ' <<<"$report" >&2; then
    fail "lintian overrides above no longer match a tag"
  fi
  echo "ok: lintian: no error or warning but those overridden, in $(basename -a "$@" | tr '\n' ' ')"
}

maintainer=$(sed -n 's/^PHRASEMETER_PACKAGE_MAINTAINER:STRING=//p' "$debian/CMakeCache.txt")
development_files=(
  ./usr/include/phrasemeter/lib.h
  "$lib/cmake/phrasemeter/phrasemeterConfig.cmake"
  "$lib/cmake/phrasemeter/phrasemeterConfigVersion.cmake"
  "$lib/cmake/phrasemeter/phrasemeterTargets-relwithdebinfo.cmake"
  "$lib/cmake/phrasemeter/phrasemeterTargets.cmake"
  "$lib/libphrasemeter.a"
  "$lib/pkgconfig/phrasemeter.pc")
check_package "$debian" libphrasemeter-dev libdevel '^$' "${development_files[@]}"
program_files=(./usr/bin/phrasemeter ./usr/share/man/man1/phrasemeter.1.gz)
pam_files=("$lib/security/pam_phrasemeter.so" ./usr/share/pam-configs/phrasemeter
  ./etc/security/phrasemeter.conf ./usr/share/man/man8/pam_phrasemeter.8.gz)
check_package "$debian" phrasemeter utils '^libc6 .*libstdc\+\+6' "${program_files[@]}"
check_package "$debian" libpam-phrasemeter admin '^libpam-runtime, .*libpam0g' "${pam_files[@]}"
check_package "$debian" "postgresql-$pg_major-phrasemeter" database "^postgresql-$pg_major, .*libc6" "$pg_module"
run_lintian "$debian"/*.deb

# The man pages as they are in the source, each where man finds it.
for entry in phrasemeter:usr/share/man/man1/phrasemeter.1.gz:phrasemeter.1 \
  libpam-phrasemeter:usr/share/man/man8/pam_phrasemeter.8.gz:pam_phrasemeter.8; do
  IFS=: read -r name path page <<<"$entry"
  dpkg-deb -x "$(find "$debian" -maxdepth 1 -name "${name}_*.deb")" "$work/pages-$name"
  zcat "$work/pages-$name/$path" | cmp -s - "$source_dir/doc/$page" ||
    fail "$name: /$path is not doc/$page"
done
echo "ok: the man pages are in their packages"

pam_deb=$(find "$debian" -maxdepth 1 -name 'libpam-phrasemeter_*.deb')
dpkg-deb -e "$pam_deb" "$work/pam-control"
for script in postinst prerm; do
  [[ -x $work/pam-control/$script ]] || fail "libpam-phrasemeter: $script missing or not executable"
done
grep -qx $'\tpam-auth-update --package' "$work/pam-control/postinst" ||
  fail "postinst does not run pam-auth-update --package"
grep -qx $'\tpam-auth-update --package --remove phrasemeter' "$work/pam-control/prerm" ||
  fail "prerm does not take the profile out of the stack"
echo "ok: libpam-phrasemeter runs pam-auth-update when configured and removed"

[[ $(cat "$work/pam-control/conffiles") == /etc/security/phrasemeter.conf ]] ||
  fail "libpam-phrasemeter's conffiles: $(cat "$work/pam-control/conffiles")"
dpkg-deb -x "$pam_deb" "$work/pam-files"
settings=$(grep -Ev '^(#|$)' "$work/pam-files/etc/security/phrasemeter.conf" || true)
[[ -z $settings ]] || fail "the packaged settings file sets something: $settings"
# An upgrade keeps what the administrator set: the package installed twice
# into an empty root of its own, without its maintainer scripts, which would
# change the system's PAM stack.
dpkg-deb -R "$pam_deb" "$work/pam-unpacked"
rm "$work/pam-unpacked/DEBIAN/postinst" "$work/pam-unpacked/DEBIAN/prerm"
dpkg-deb -b "$work/pam-unpacked" "$work/pam-unscripted.deb" >/dev/null
root="$work/dpkg-root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends -i "$work/pam-unscripted.deb" >/dev/null 2>&1 ||
  fail "libpam-phrasemeter does not install into an empty root"
echo 'min=4' >>"$root/etc/security/phrasemeter.conf"
dpkg --root="$root" --force-depends -i "$work/pam-unscripted.deb" >/dev/null 2>&1 ||
  fail "libpam-phrasemeter does not install over itself"
[[ $(tail -n 1 "$root/etc/security/phrasemeter.conf") == min=4 ]] ||
  fail "an upgrade of libpam-phrasemeter lost the administrator's settings"
echo "ok: /etc/security/phrasemeter.conf is a conffile, every setting commented out, and outlasts an upgrade"

tgz=$(find "$debian" -maxdepth 1 -name '*.tar.gz')
tgz_files=$(tar -tzf "$tgz" | grep -v '/$' | sed 's|^[^/]*/|./|' | sort)
all_files=$(printf '%s\n' "${development_files[@]}" "${program_files[@]}" "${pam_files[@]}" "$pg_module" \
  ./usr/share/doc/phrasemeter/LICENSE | sort)
[[ $tgz_files == "$all_files" ]] || fail "the .tar.gz does not hold the installed tree and the licence: $tgz_files"
tar -xzOf "$tgz" --wildcards '*/usr/share/doc/phrasemeter/LICENSE' | cmp -s - "$source_dir/LICENSE" ||
  fail "the .tar.gz's LICENSE is not the source's"
closed=$(tar -tvzf "$tgz" | awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" {print $1, $6}')
[[ -z $closed ]] || fail "the .tar.gz has folders that are not 0755: $closed"
echo "ok: $(basename "$tgz") holds the whole installed tree and the licence"

echo "== the configure refuses a Maintainer without an address, and a Debian changelog of another version"
debian_shared="$work/build-debian-shared"
debian_shared_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr "${library_only[@]}"
  -DBUILD_SHARED_LIBS=ON)
if cmake -S "$source_dir" -B "$debian_shared" -G Ninja "${debian_shared_options[@]}" \
  '-DPHRASEMETER_PACKAGE_MAINTAINER=phrasemeter maintainers' >"$work/maintainer.log" 2>&1; then
  fail "a Maintainer without an address was taken"
fi
grep -qF "not a name and an address" <(tr -s ' \n' ' ' <"$work/maintainer.log") ||
  fail "the configure did not say why it refused the Maintainer: $(cat "$work/maintainer.log")"
echo "ok: a Maintainer without an address is refused"
stale="$work/stale-changelog"
mkdir "$stale"
tar -C "$source_dir" --exclude=./.git --exclude='./build*' --exclude=node_modules -cf - . | tar -C "$stale" -xf -
sed -i '1s/^phrasemeter ([^)]*)/phrasemeter (0.0.1-1)/' "$stale/cmake/debian/changelog"
if cmake -S "$stale" -B "$stale/build" -G Ninja "${library_only[@]}" >"$work/stale.log" 2>&1; then
  fail "a Debian changelog whose latest entry is for 0.0.1 was taken for $version"
fi
grep -qF "is for 0.0.1, not $version: add one" <(tr -s ' \n' ' ' <"$work/stale.log") ||
  fail "the configure did not say why it refused the changelog: $(cat "$work/stale.log")"
echo "ok: a Debian changelog without an entry for $version is refused"

echo "== cpack: Debian packages of a shared build, with the packager's Maintainer"
maintainer="A Packager <packager@example.net>"
cmake -S "$source_dir" -B "$debian_shared" -G Ninja "${debian_shared_options[@]}" \
  "-DPHRASEMETER_PACKAGE_MAINTAINER=$maintainer" >/dev/null
cmake --build "$debian_shared" >/dev/null
(cd "$debian_shared" && cpack -G DEB >"$work/cpack-shared.log" 2>&1) ||
  fail "cpack failed: $(cat "$work/cpack-shared.log")"
check_package "$debian_shared" "libphrasemeter${version%%.*}" libs '^libc6 .*libstdc\+\+6' \
  "$lib/libphrasemeter.so.$version" "$lib/libphrasemeter.so.${version%%.*}"
check_package "$debian_shared" libphrasemeter-dev libdevel "^libphrasemeter${version%%.*} \(= $debian_version\)$" \
  "${development_files[@]/%libphrasemeter.a/libphrasemeter.so}"
check_package "$debian_shared" phrasemeter utils "^libphrasemeter${version%%.*} \(>= $debian_version\), libc6 " \
  "${program_files[@]}"
# What links the library depends on its package through the shlibs file,
# and dpkg's trigger, rather than scripts of the package's own, runs
# ldconfig.
library_deb=$(find "$debian_shared" -maxdepth 1 -name "libphrasemeter${version%%.*}_*.deb")
dpkg-deb -e "$library_deb" "$work/library-control"
[[ $(cat "$work/library-control/shlibs") == "libphrasemeter ${version%%.*} libphrasemeter${version%%.*} (>= $debian_version)" ]] ||
  fail "the library's shlibs file: $(cat "$work/library-control/shlibs")"
grep -qx 'activate-noawait ldconfig' "$work/library-control/triggers" ||
  fail "the library's package does not trigger ldconfig"
[[ ! -e $work/library-control/postinst && ! -e $work/library-control/postrm ]] ||
  fail "the library's package has maintainer scripts: $(ls "$work/library-control")"
echo "ok: the library's package has a shlibs file and an ldconfig trigger, and no scripts"
run_lintian "$debian_shared"/*.deb

echo "== pam-auth-update with the packaged profile, on copies in a private mount namespace"
if ! unshare -m true 2>/dev/null; then
  echo "skipped: mount namespaces are not allowed here"
  exit 0
fi
dpkg-deb -x "$pam_deb" "$work/pam-package"
# common_password [EXTRA PROFILE]: the password stack pam-auth-update writes
# from the system's profiles, the packaged one and the extra one.
common_password() {
  local copies="$work/pam-copies"
  rm -rf "$copies"
  mkdir -p "$copies"
  cp -a /etc/pam.d "$copies/pam.d"
  cp -a /usr/share/pam-configs "$copies/pam-configs"
  cp -a /var/lib/pam "$copies/var-lib-pam"
  cp -a /var/cache/debconf "$copies/debconf"
  cp "$work/pam-package/usr/share/pam-configs/phrasemeter" "$copies/pam-configs/"
  if (($#)); then
    cp "$1" "$copies/pam-configs/"
  fi
  # shellcheck disable=SC2016  # expanded by the inner shell
  DEBIAN_FRONTEND=noninteractive unshare -m bash -c 'set -e
    mount --bind "$1/pam.d" /etc/pam.d
    mount --bind "$1/pam-configs" /usr/share/pam-configs
    mount --bind "$1/var-lib-pam" /var/lib/pam
    mount --bind "$1/debconf" /var/cache/debconf
    pam-auth-update --package </dev/null
    grep -E "^password" /etc/pam.d/common-password | tr -s " \t" " "' pam-auth-update "$copies"
}
before=$(md5sum /etc/pam.d/common-password)
stack=$(common_password)
echo "$stack"
[[ $(head -n 2 <<<"$stack") == "password requisite pam_phrasemeter.so "*$'\n'"password [success=1 default=ignore] pam_unix.so "*use_authtok* ]] ||
  fail "alone, the module is not first with pam_unix after it taking its password"
printf '%s\n' 'Name: Another password quality module' 'Default: yes' 'Priority: 1024' \
  'Password-Type: Primary' 'Password:' $'\trequisite\tpam_pwquality.so retry=3' \
  'Password-Initial:' $'\trequisite\tpam_pwquality.so retry=3' >"$work/pwquality"
stack=$(common_password "$work/pwquality")
echo "$stack"
[[ $(head -n 3 <<<"$stack") == "password requisite pam_pwquality.so retry=3"$'\n'"password requisite pam_phrasemeter.so use_authtok"$'\n'"password [success=1 default=ignore] pam_unix.so "*use_authtok* ]] ||
  fail "after another quality module, the module does not take its password with use_authtok before pam_unix"
[[ $(md5sum /etc/pam.d/common-password) == "$before" ]] || fail "the system's own stack changed"
echo "ok: pam-auth-update stacks the module before pam_unix, with use_authtok after another quality module"
