# What the test scripts share, sourced after their `set -uo pipefail`: a
# count of failed checks, a work folder removed at exit, and the summary
# that ends each run with its status.

failures=0

# fail MESSAGE...: reports one failed check and goes on.
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# make_work_folder [MODE]: a fresh folder in $work, removed at exit, after
# the script's own `before_removal` where it defines one (a server to stop).
# MODE opens it to other users, for a test that runs something as another.
make_work_folder() {
  work=$(mktemp -d)
  if (($# > 0)); then
    chmod "$1" "$work"
  fi
  trap remove_work_folder EXIT
}

remove_work_folder() {
  if declare -F before_removal >/dev/null; then
    before_removal
  fi
  rm -rf "$work"
}

# finish WHAT: the summary, and the status 1 where any check failed.
finish() {
  if ((failures > 0)); then
    echo "$failures check(s) failed in $1" >&2
    exit 1
  fi
  echo "all checks passed in $1"
}
