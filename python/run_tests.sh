#!/usr/bin/env bash
# Builds the phrasemeter wheel, installs it into a new virtual environment
# and runs the package's tests against that installed copy, with PROGRAM,
# the built phrasemeter command-line program, as the reference measure.
#
#   bash python/run_tests.sh build/release/cli/phrasemeter
#
# Everything it makes goes into a temporary folder, removed at the end; the
# source tree is only read.
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 PROGRAM" >&2
  exit 2
fi
program=$(realpath -- "$1")
if [[ ! -x $program ]]; then
  echo "$0: $1 is not an executable program" >&2
  exit 2
fi
package=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname -- "$package")

scratch=$(mktemp -d)
trap 'rm -rf -- "$scratch"' EXIT

# The wheel is built from a copy, so that setuptools' build folder and
# egg-info land in the scratch folder rather than in the source tree.
mkdir "$scratch/tree"
tar -C "$root" --exclude=build --exclude='*.egg-info' --exclude=__pycache__ --exclude=dist \
  -cf - python include src LICENSE | tar -C "$scratch/tree" -xf -
/usr/bin/python3 -m build --wheel --no-isolation --outdir "$scratch/dist" \
  "$scratch/tree/python" >"$scratch/build.log" 2>&1 || {
  cat "$scratch/build.log" >&2
  exit 1
}
wheels=("$scratch"/dist/*.whl)
if [[ ${#wheels[@]} -ne 1 || ${wheels[0]} != *-cp38-abi3-*.whl ]]; then
  echo "$0: expected one wheel tagged cp38-abi3, got: ${wheels[*]##*/}" >&2
  exit 1
fi
echo "built ${wheels[0]##*/}"

# Debian's Django and pytest are seen through the system site-packages.
/usr/bin/python3 -m venv --system-site-packages "$scratch/venv"
"$scratch/venv/bin/python" -m pip install --quiet --no-index --no-deps "${wheels[0]}"

# The tests run from a copy too, outside the source tree, so that the
# installed package is the one imported.
cp -R "$package/tests" "$scratch/tests"
cd "$scratch/tests"
"$scratch/venv/bin/python" -m pytest -p no:cacheprovider -q \
  --rootdir=. --program="$program" --wheel="${wheels[0]}" . </dev/null
