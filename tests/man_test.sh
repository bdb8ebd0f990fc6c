#!/usr/bin/env bash
# Checks of the man pages in doc/.
# Usage: man_test.sh MANDOC lint PAGE...
#          mandoc's checker finds no warning or error in any PAGE;
#        man_test.sh MANDOC help_options PROGRAM PAGE
#          every option that PROGRAM --help lists is an entry of PAGE's
#          OPTIONS section.
set -uo pipefail
mandoc=$1
group=$2
shift 2

lint() {
  "$mandoc" -T lint -W warning "$@" || {
    echo "FAIL: mandoc -T lint finds faults in the pages" >&2
    exit 1
  }
}

# The options of lines that start with one, as --help and the rendered
# OPTIONS section lay them out ("  -j, --jobs N   ..."): each name up to
# the first blank, one a line.
option_names() {
  sed -nE 's/^ {2,8}(-[^ ].*)/\1/p' | sed -E 's/  .*//' | tr ',' '\n' |
    awk '$1 ~ /^-/ { print $1 }' | sort -u
}

help_options() {
  local program=$1 page=$2 help listed documented missing
  help=$("$program" --help) || {
    echo "FAIL: $program --help failed" >&2
    exit 1
  }
  listed=$(option_names <<<"$help")
  # Plain text: mandoc's terminal output marks bold and underline with
  # backspaces.
  documented=$("$mandoc" -T ascii "$page" | sed 's/.\x08//g' |
    sed -n '/^OPTIONS$/,/^[A-Z]/p' | option_names)
  if (($(wc -l <<<"$listed") < 5)); then
    echo "FAIL: found only these options in --help, which lays them out otherwise now:"$'\n'"$listed" >&2
    exit 1
  fi
  missing=$(comm -23 <(echo "$listed") <(echo "$documented"))
  if [[ -n $missing ]]; then
    echo "FAIL: $page does not describe these options of --help:"$'\n'"$missing" >&2
    exit 1
  fi
  echo "all $(wc -l <<<"$listed") options of --help are in $page"
}

"$group" "$@"
