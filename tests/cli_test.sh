#!/usr/bin/env bash
# End-to-end tests of the phrasemeter program, run as a user runs it: input
# on standard input or in files, output and status checked exactly.
# Usage: cli_test.sh PROGRAM GROUP, GROUP being one of the functions below.
set -uo pipefail
program=$1
group=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# check NAME INPUT STATUS STDOUT [ARG...]: runs the program with INPUT on
# standard input (INPUT and STDOUT are printf %b strings) and expects that
# exit status, exactly that output and nothing on standard error.
check() {
  local name=$1 input=$2 status=$3 expected=$4
  shift 4
  printf '%b' "$input" >"$work/stdin"
  printf '%b' "$expected" >"$work/expected"
  (cd "$work" && "$program" "$@" <stdin >stdout 2>stderr)
  local got=$?
  [[ $got == "$status" ]] || fail "$name: exit status $got, expected $status"
  cmp -s "$work/expected" "$work/stdout" ||
    fail "$name: output differs: $(od -c "$work/stdout" | head -5)"
  [[ ! -s $work/stderr ]] || fail "$name: wrote to standard error: $(cat "$work/stderr")"
}

# check_usage_error NAME [ARG...]: expects status 2, a message on standard
# error and nothing on standard output.
check_usage_error() {
  local name=$1
  shift
  "$program" "$@" </dev/null >"$work/stdout" 2>"$work/stderr"
  local got=$?
  [[ $got == 2 ]] || fail "$name: exit status $got, expected 2"
  [[ ! -s $work/stdout ]] || fail "$name: wrote to standard output"
  grep -q '^phrasemeter: ' "$work/stderr" || fail "$name: no message on standard error"
}

input_modes() {
  check "lines" 'abcd\nabcdefgh\n' 1 '1\t2\tweak\n2\t3\tok\n' --min 2
  check "last line without newline" 'abcd\nabcdefgh' 1 '1\t2\tweak\n2\t3\tok\n' --min 2
  check "empty line is the empty passphrase" 'abcd\n\nab\n' 1 '1\t2\tok\n2\t0\tweak\n3\t1\tweak\n' --min 1
  check "carriage return is a byte" 'abc\r\n' 0 '1\t2\tok\n' --min 1
  check "empty input holds no passphrase" '' 0 ''
  check "NUL-terminated records" 'abcd\0abcdefgh\0' 1 '1\t2\tweak\n2\t3\tok\n' -0 --min 2
  check "newline inside a NUL record" 'ab\ncd\0ab' 1 '1\t2\tok\n2\t1\tweak\n' --null --min 1
  check "whole input" 'abcd\nabcd\n' 1 '1\t2\tweak\n' --whole --min 2
  check "whole empty input" '' 1 '1\t0\tweak\n' --whole
  check "no --min: the default of 80" 'abcdefgh\n' 1 '1\t3\tweak\n'
  check "minimum below 0: check off" '\nabc\n' 0 '1\t0\tok\n2\t0\tok\n' --min -5
  check "largest minimum" 'abcdefgh\n' 1 '1\t3\tweak\n' --min 9223372036854775807
  check "smallest minimum" 'a\n' 0 '1\t0\tok\n' --min=-9223372036854775808

  printf 'abcd\n' >"$work/first"
  printf 'abcdefgh' >"$work/second"
  check "files and standard input, numbered across all" 'ab' 1 \
    '1\t2\tweak\n2\t1\tweak\n3\t3\tok\n' --min 2 first - second
  check "a file named like an option after --" '' 1 '1\t2\tweak\n' --min 2 -- first

  # A record three times the read buffer, straddling reads, then another.
  { head -c 1572864 /dev/zero | tr '\0' 'a'; head -c 1572864 /dev/zero | tr '\0' 'b'; } >"$work/long"
  printf '\nab\n' >>"$work/long"
  check "record longer than the read buffer" '' 1 '1\t1\tweak\n2\t1\tweak\n' long
}

formats() {
  check "json lines" 'abcd\nabcdefgh\n' 1 \
    '{"record":1,"entropy":2,"ok":false}\n{"record":2,"entropy":3,"ok":true}\n' --min 2 --format json
  check "json, --format=json" 'ab\n' 1 '{"record":1,"entropy":1,"ok":false}\n' --format=json
  check "text named" 'ab\n' 1 '1\t1\tweak\n' --format text
  check "quiet writes nothing" 'abcdefgh\n' 0 '' --quiet --min 2
  check "quiet still sets the status" 'abcd\n' 1 '' -q --min 2
}

summary() {
  local table='entropy  passphrases\n      0            0\n      1            1  #########################\n      2            2  ##################################################\n      3            1  #########################\n      4            0\n      5            0\n      6            0\n      7            0\n      8            0\n'
  check "summary" 'ab\nabcd\nabcdefgh\ndcba\n' 1 \
    "${table}minimum in force: 2 (from --min; more is needed to pass)\npassed: 1 of 4\n" --summary --min 2
  check "summary under the default" 'ab\nabcd\nabcdefgh\ndcba\n' 1 \
    "${table}minimum in force: 80 (the library's default, which no passphrase can pass)\npassed: 0 of 4\n" --summary
  check "summary in json" 'ab\nabcd\nabcdefgh\ndcba\n' 1 \
    '{"passphrases":4,"passed":1,"minimum":2,"minimum_is_default":false,"entropy_counts":[0,1,2,1,0,0,0,0,0]}\n' \
    --summary --format json --min 2
  check "summary of nothing" '' 0 \
    '{"passphrases":0,"passed":0,"minimum":80,"minimum_is_default":true,"entropy_counts":[0,0,0,0,0,0,0,0,0]}\n' \
    --summary --format json
  check "quiet summary" 'ab\n' 1 '' --summary --quiet
}

usage() {
  check_usage_error "--min not a number" --min abc
  check_usage_error "--min beyond 64 bits" --min 9223372036854775808
  check_usage_error "--min below 64 bits" --min -9223372036854775809
  check_usage_error "--min with a fraction" --min 1.5
  check_usage_error "--min with a space" --min ' 3'
  check_usage_error "--min empty" --min=
  check_usage_error "--min without value" --min
  check_usage_error "unknown format" --format xml
  check_usage_error "unknown option" --bogus
  check_usage_error "null and whole together" -0 --whole

  "$program" --help >"$work/stdout" 2>"$work/stderr" || fail "--help: non-zero status"
  grep -q '^Usage: phrasemeter' "$work/stdout" || fail "--help: no usage"
  grep -q 'default minimum of 80' "$work/stdout" || fail "--help: does not explain the default"
  "$program" --version >"$work/stdout" || fail "--version: non-zero status"
  grep -Eq '^phrasemeter [0-9]+\.[0-9]+\.[0-9]+$' "$work/stdout" || fail "--version: $(cat "$work/stdout")"
}

unreadable_inputs() {
  printf 'abcdefgh\n' >"$work/good"
  mkdir "$work/folder"
  local case
  for case in "missing:No such file or directory" "folder:Is a directory"; do
    local name=${case%%:*} reason=${case#*:}
    (cd "$work" && "$program" --min 2 "$name" good >stdout 2>stderr)
    local got=$?
    [[ $got == 2 ]] || fail "$name: exit status $got, expected 2"
    grep -qx "phrasemeter: $name: $reason" "$work/stderr" ||
      fail "$name: message '$(cat "$work/stderr")'"
    # The other inputs are still judged.
    grep -qx "$(printf '1\t3\tok')" "$work/stdout" || fail "$name: the good file was not judged"
  done
}

closed_pipe() {
  seq 1 500000 >"$work/many"
  local statuses
  "$program" "$work/many" 2>"$work/stderr" | head -n 1 >"$work/stdout"
  statuses=("${PIPESTATUS[@]}")
  [[ ${statuses[0]} -lt 128 ]] || fail "closed pipe: ended by signal $((statuses[0] - 128))"
  [[ ${statuses[0]} == 2 ]] || fail "closed pipe: exit status ${statuses[0]}, expected 2"
  [[ ! -s $work/stderr ]] || fail "closed pipe: message '$(cat "$work/stderr")'"
  [[ $(cat "$work/stdout") == "$(printf '1\t0\tweak')" ]] || fail "closed pipe: first line lost"
}

secrets_stay_secret() {
  local secrets=('Xq7#Vw9!Lm2$' 'Tz4&Rp8@Kd1^' 'Hy6*Nb3%Jc5~')
  printf '%s\n' "${secrets[@]}" >"$work/lines"
  printf '%s\0' "${secrets[@]}" >"$work/records"
  local runs=(
    "--min 3 lines" "--min 3 --format json lines" "--summary lines"
    "--summary --format json lines" "-0 --min 3 records" "--whole records"
    "--min 3 lines missing" "--min x lines" "--bogus lines"
  )
  local run secret piece
  : >"$work/all-output"
  for run in "${runs[@]}"; do
    # shellcheck disable=SC2086  # each run is a list of words
    (cd "$work" && "$program" $run >>all-output 2>&1 </dev/null)
    (cd "$work" && "$program" $run <lines >>all-output 2>&1)
  done
  for secret in "${secrets[@]}"; do
    for ((i = 0; i + 4 <= ${#secret}; i++)); do
      piece=${secret:i:4}
      if grep -qF -- "$piece" "$work/all-output"; then
        fail "output shows '$piece', part of a passphrase"
      fi
    done
  done
}

progress() {
  # Only on a terminal, and only once the run has lasted about a second: a
  # slow writer keeps the program busy for 1.5 s, under a pseudo-terminal.
  mkfifo "$work/slow"
  {
    seq 1 300
    sleep 1.5
    seq 1 1000
  } >"$work/slow" &
  script -qefc "'$program' --min 1 '$work/slow' >/dev/null" "$work/terminal" </dev/null >/dev/null
  wait
  grep -aq 'phrasemeter: [0-9]* passphrases, [0-9]* per second' "$work/terminal" ||
    fail "progress: no progress line on a terminal: $(od -c "$work/terminal" | head -3)"

  # Not on a file, however long the run.
  {
    seq 1 300
    sleep 1.5
    seq 1 1000
  } | "$program" --min 1 >/dev/null 2>"$work/stderr"
  [[ ! -s $work/stderr ]] || fail "progress: written to a standard error that is no terminal"
}

"$group"
if ((failures > 0)); then
  echo "$failures check(s) failed in $group" >&2
  exit 1
fi
echo "all checks passed in $group"
