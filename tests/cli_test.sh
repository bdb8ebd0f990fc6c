#!/usr/bin/env bash
# End-to-end tests of the phrasemeter program, run as a user runs it: input
# on standard input or in files, output and status checked exactly.
# Usage: cli_test.sh PROGRAM GROUP, GROUP being one of the functions below.
set -uo pipefail
program=$1
group=$2
# shellcheck source=checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
make_work_folder
# shellcheck source=pieces_shown.sh
source "$(dirname "${BASH_SOURCE[0]}")/pieces_shown.sh"

# Whether the program carries a sanitizer's runtime, which brings its own
# allocator and reserves more address space than any small limit allows.
sanitized() {
  local symbols
  symbols=$(nm "$program" 2>/dev/null)
  [[ $symbols == *__asan_init* || $symbols == *__tsan_init* ]]
}

# What the program says on standard error when no --min is given.
notice="phrasemeter: without --min the default minimum of 80 is in force, which no passphrase can pass"

# check NAME INPUT STATUS STDOUT [ARG...]: runs the program with INPUT on
# standard input (INPUT and STDOUT are printf %b strings) and expects that
# exit status, exactly that output and nothing on standard error (or
# exactly $expected_stderr, when set).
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
  [[ $(cat "$work/stderr") == "${expected_stderr:-}" ]] ||
    fail "$name: wrote to standard error: '$(cat "$work/stderr")'"
}

# check_noticed: check, for a run without --min, which says so.
check_noticed() {
  expected_stderr=$notice check "$@"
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

# check_usage_message MESSAGE [ARG...]: a usage error in a UTF-8 locale,
# whose message is exactly MESSAGE, then the hint.
check_usage_message() {
  local expected=$1
  shift
  LC_ALL=C.UTF-8 "$program" "$@" </dev/null >"$work/stdout" 2>"$work/stderr"
  local got=$?
  [[ $got == 2 && ! -s $work/stdout ]] ||
    fail "$(printf '%q ' "$@"): status $got, or output on standard output"
  [[ $(cat "$work/stderr") == "phrasemeter: $expected"$'\n'"Try 'phrasemeter --help' for more." ]] ||
    fail "$(printf '%q ' "$@"): message $(cat -v "$work/stderr"), expected $expected"
}

input_modes() {
  check "lines" 'abcd\nabcdefgh\n' 1 '1\t2\tweak\n2\t3\tok\n' --min 2
  check "last line without newline" 'abcd\nabcdefgh' 1 '1\t2\tweak\n2\t3\tok\n' --min 2
  check "empty line is the empty passphrase" 'abcd\n\nab\n' 1 '1\t2\tok\n2\t0\tweak\n3\t1\tweak\n' --min 1
  # A CR before the newline is a byte of the passphrase, said once an input;
  # --crlf drops one, where it comes right before a newline.
  local cr_note="phrasemeter: standard input: lines end in a carriage return, which is measured with each passphrase; --crlf drops it"
  expected_stderr=$cr_note check "carriage return is a byte, and said" 'abc\r\nab\r\nabc\n' 0 '1\t2\tok\n2\t1\tok\n3\t1\tok\n' --min 0
  check "carriage return, quiet: nothing said" 'abc\r\n' 0 '' --min 0 --quiet
  check "--crlf: the CR before each newline dropped" 'abc\r\nab\r\r\n\r\nabc\r' 0 '1\t1\tok\n2\t1\tok\n3\t0\tok\n4\t2\tok\n' --min 0 --crlf
  check "a CR inside a line is no line end" 'a\rb\n' 0 '1\t1\tok\n' --min 0 --crlf
  check_noticed "empty input holds no passphrase: nothing passed" '' 3 ''
  check "empty NUL input holds no passphrase" '' 3 '' -0 --min 1
  check "NUL-terminated records" 'abcd\0abcdefgh\0' 1 '1\t2\tweak\n2\t3\tok\n' -0 --min 2
  check "newline inside a NUL record" 'ab\ncd\0ab' 1 '1\t2\tok\n2\t1\tweak\n' --null --min 1
  check "whole input" 'abcd\nabcd\n' 1 '1\t2\tweak\n' --whole --min 2
  check_noticed "whole empty input" '' 1 '1\t0\tweak\n' --whole
  check_noticed "no --min: the default of 80" 'abcdefgh\n' 1 '1\t3\tweak\n'
  check "no --min, quiet: no notice" 'abcdefgh\n' 1 '' --quiet
  # Nor can a minimum of 8 or more be passed, which is said as well.
  local minimum
  for minimum in 8 100; do
    expected_stderr="phrasemeter: with --min $minimum a minimum of $minimum is in force, which no passphrase can pass" \
      check "--min $minimum, which nothing passes: said" 'abcdefgh\n' 1 '1\t3\tweak\n' --min "$minimum"
  done
  check "--min 7: nothing said" 'abcdefgh\n' 1 '1\t3\tweak\n' --min 7
  check "--min 8, quiet: nothing said" 'abcdefgh\n' 1 '' --min 8 --quiet
  # With the check off every passphrase passes, and is still measured.
  check "minimum 0: check off, measured" 'abcd\n\nabcdefgh\n' 0 '1\t2\tok\n2\t0\tok\n3\t3\tok\n' --min 0
  check "minimum below 0: check off, measured" '\nabc\n' 0 '1\t0\tok\n2\t1\tok\n' --min -5
  check "--whole, check off, measured" 'abcd\nabcd' 0 '1\t2\tok\n' --whole --min 0
  check "json, check off, measured" 'abcd\n' 0 '{"record":1,"entropy":2,"ok":true}\n' --format json --min 0
  expected_stderr="phrasemeter: with --min 9223372036854775807 a minimum of 9223372036854775807 is in force, which no passphrase can pass" \
    check "largest minimum" 'abcdefgh\n' 1 '1\t3\tweak\n' --min 9223372036854775807
  check "smallest minimum" 'a\n' 0 '1\t0\tok\n' --min=-9223372036854775808

  # Records count from 1 in each input; with two or more inputs (or -H)
  # each verdict starts with the input's name, unless --no-filename.
  printf 'abcd\nab\n' >"$work/first"
  printf 'abcdefgh' >"$work/second"
  check "files and standard input, named, each numbered from 1" 'ab\nabc' 1 \
    'first\t1\t2\tweak\nfirst\t2\t1\tweak\n-\t1\t1\tweak\n-\t2\t1\tweak\nsecond\t1\t3\tok\n' --min 2 first - second
  check "--no-filename: each input numbered from 1" 'ab' 1 \
    '1\t2\tweak\n2\t1\tweak\n1\t1\tweak\n1\t3\tok\n' --no-filename --min 2 first - second
  check "-H names one input" '' 1 'first\t1\t2\tok\nfirst\t2\t1\tweak\n' -H --min 1 first
  check "--with-filename, then --no-filename: the last counts" '' 1 '1\t2\tok\n2\t1\tweak\n' \
    --with-filename --no-filename --min 1 first
  check "--whole, named" 'ab' 1 'first\t1\t2\tok\n-\t1\t1\tweak\n' --whole --min 1 first -
  check "a file named like an option after --" '' 1 '1\t2\tweak\n2\t1\tweak\n' --min 2 -- first

  # A record three times the read buffer, straddling reads, then another.
  { head -c 1572864 /dev/zero | tr '\0' 'a'; head -c 1572864 /dev/zero | tr '\0' 'b'; } >"$work/long"
  printf '\nab\n' >>"$work/long"
  check_noticed "record longer than the read buffer" '' 1 '1\t1\tweak\n2\t1\tweak\n' long
}

formats() {
  check "json lines" 'abcd\nabcdefgh\n' 1 \
    '{"record":1,"entropy":2,"ok":false}\n{"record":2,"entropy":3,"ok":true}\n' --min 2 --format json
  check_noticed "json, --format=json" 'ab\n' 1 '{"record":1,"entropy":1,"ok":false}\n' --format=json
  check_noticed "text named" 'ab\n' 1 '1\t1\tweak\n' --format text
  check "quiet writes nothing" 'abcdefgh\n' 0 '' --quiet --min 2
  check "quiet still sets the status" 'abcd\n' 1 '' -q --min 2

  # Names holding a tab and control bytes neither break a column nor reach
  # the terminal raw: the text form quotes them as a shell reads them back,
  # JSON escapes them. The expected outputs are literal text here, turned
  # into check's printf %b form.
  local tab=$'\t' tabbed=$'tab\there' controlled=$'esc\e[31m\x9b\xc2\x9b\xff' text json
  printf 'abcd\n' >"$work/$tabbed"
  printf 'ab\n' >"$work/$controlled"
  text="'tab'\$'\\011''here'${tab}1${tab}2${tab}ok
'esc'\$'\\033''[31m'\$'\\233\\302\\233\\377'''${tab}1${tab}1${tab}weak
"
  LC_ALL=C.UTF-8 check "names with a tab and control bytes" '' 1 "${text//\\/\\\\}" --min 1 "$tabbed" "$controlled"
  json='{"input":"tab\there","record":1,"entropy":2,"ok":true}
{"input":"esc\u001b[31m\ufffd\u009b\ufffd","record":1,"entropy":1,"ok":false}
'
  LC_ALL=C.UTF-8 check "names with a tab and control bytes, json" '' 1 "${json//\\/\\\\}" \
    --format json --min 1 "$tabbed" "$controlled"
  # UTF-8 characters are kept where the terminal takes UTF-8.
  local utf8=$'r\xc3\xa9sum\xc3\xa9 \xf0\x9f\x94\x91'
  printf 'abcd\n' >"$work/$utf8"
  LC_ALL=C.UTF-8 check "a UTF-8 name in a UTF-8 locale" '' 0 "'$utf8'${tab}1${tab}2${tab}ok\n" -H --min 1 "$utf8"
  text="'r'\$'\\303\\251''sum'\$'\\303\\251'' '\$'\\360\\237\\224\\221'''${tab}1${tab}2${tab}ok
"
  LC_ALL=C check "a UTF-8 name in the C locale" '' 0 "${text//\\/\\\\}" -H --min 1 "$utf8"
  json='{"input":"r\u00e9sum\u00e9 \ud83d\udd11","record":1,"entropy":2,"ok":true}
'
  LC_ALL=C.UTF-8 check "a UTF-8 name in json" '' 0 "${json//\\/\\\\}" -H --format json --min 1 "$utf8"
}

summary() {
  local table='entropy  passphrases\n      0            0\n      1            1  #########################\n      2            2  ##################################################\n      3            1  #########################\n      4            0\n      5            0\n      6            0\n      7            0\n      8            0\n'
  check "summary" 'ab\nabcd\nabcdefgh\ndcba\n' 1 \
    "${table}minimum in force: 2 (from --min; more is needed to pass)\npassed: 1 of 4\n" --summary --min 2
  check_noticed "summary under the default" 'ab\nabcd\nabcdefgh\ndcba\n' 1 \
    "${table}minimum in force: 80 (the library's default, which no passphrase can pass)\npassed: 0 of 4\n" --summary
  check "summary in json" 'ab\nabcd\nabcdefgh\ndcba\n' 1 \
    '{"passphrases":4,"passed":1,"minimum":2,"minimum_is_default":false,"entropy_counts":[0,1,2,1,0,0,0,0,0]}\n' \
    --summary --format json --min 2
  check_noticed "summary of nothing" '' 3 \
    '{"passphrases":0,"passed":0,"minimum":80,"minimum_is_default":true,"entropy_counts":[0,0,0,0,0,0,0,0,0]}\n' \
    --summary --format json
  check "quiet summary" 'ab\n' 1 '' --summary --quiet
  # With the check off, the measures as they are.
  check "summary, check off" 'ab\nabcd\nabcdefgh\ndcba\n' 0 \
    "${table}minimum in force: 0 (the check is off: every passphrase passes)\npassed: 4 of 4\n" --summary --min 0
  check "summary in json, check off" 'ab\nabcd\nabcdefgh\ndcba\n' 0 \
    '{"passphrases":4,"passed":4,"minimum":-3,"minimum_is_default":false,"entropy_counts":[0,1,2,1,0,0,0,0,0]}\n' \
    --summary --format json --min -3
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
  check_usage_message "--crlf is for lines, not with --null or --whole" --crlf --whole
  check_usage_message "--crlf is for lines, not with --null or --whole" -0 --crlf
  check_usage_error "combined null and whole" -0q --whole
  check_usage_error "standard input twice" --whole --min 3 - -
  check_usage_error "a value for an option that takes none" --quiet=yes
  check_usage_error "an abbreviation of nothing" --mix 3
  check_usage_error "--jobs beyond the most" --jobs 65
  check_usage_error "--jobs below 0" -j -1
  check_usage_error "--jobs not a number" -j many
  check_usage_error "--jobs empty" --jobs=

  # The program's own messages, which repeat no argument raw: a byte that
  # acts on a terminal, or a character that reorders what follows it, is
  # spelled out as in a name.
  check_usage_message "unknown option '--'\$'\\033''[2Jx'" $'--\x1b[2Jx'
  check_usage_message "unknown option '-'\$'\\033'''" $'-\x1b'
  check_usage_message "unknown option '--'\$'\\342\\200\\256''x'" $'--\u202ex'
  check_usage_message "unknown option --bogus" --bogus
  check_usage_message "unknown option -x" -qx
  check_usage_message "option --quiet takes no value" --qui=yes
  check_usage_message "option --whole takes no value" --whole=yes
  check_usage_message "option --w is ambiguous: --whole, --with-filename" --w
  check_usage_message "option --min needs a value" --min
  check_usage_message "option -j needs a value" -qj
  check_usage_message "--min takes a whole number: with 1 to 7, passphrases whose measure (0 to 8) is greater pass; 0 or below switches the check off" --min abc

  "$program" --help >"$work/stdout" 2>"$work/stderr" || fail "--help: non-zero status"
  grep -q '^Usage: phrasemeter' "$work/stdout" || fail "--help: no usage"
  grep -q 'default minimum of 80' "$work/stdout" || fail "--help: does not explain the default"
  # The help lists every option, short and long.
  local option
  for option in -0 --null --whole --min --format --summary -H --with-filename --no-filename \
    -j --jobs -q --quiet -h --help --version; do
    grep -qE -- "(^| )$option([ ,=]|$)" "$work/stdout" || fail "--help does not list $option"
  done
  "$program" --version >"$work/stdout" || fail "--version: non-zero status"
  grep -Eq '^phrasemeter [0-9]+\.[0-9]+\.[0-9]+$' "$work/stdout" || fail "--version: $(cat "$work/stdout")"
}

# Forms of the command line that users of GNU tools type.
argument_forms() {
  check "combined short options" 'abcd\0abcdefgh\0' 0 '' -q0 --min 1
  check "abbreviated long options" 'ab\nab' 1 '1\t1\tweak\n' --wh --mi 1
  check "abbreviated option with =" 'abcd\n' 0 '1\t2\tok\n' --mi=1 --form=text
  printf 'abcd\n' >"$work/list"
  check "options after the file name" '' 0 '{"record":1,"entropy":2,"ok":true}\n' list --min 1 --format json
  check "--min takes a negative value as its argument" 'a\n' 0 '1\t0\tok\n' --min -1

  # File names in messages are quoted where they would not read back, and
  # no byte of them that could act on a terminal reaches it raw: C0 and C1
  # controls (0x9b is CSI on an 8-bit terminal, U+009B on a UTF-8 one) and
  # bytes that are not UTF-8.
  local name expected
  for name in "" "with space" "it's" $'new\nline' $'csi\x9b31m' $'csi\xc2\x9b31m' $'half\xc3' $'\xed\xa0\x80' \
    $'rlo\u202etxt.exe' $'line\u2028end' $'bom\ufeff' $'caf\u00e9'; do
    (cd "$work" && LC_ALL=C.UTF-8 "$program" --min 1 "$name" list >stdout 2>stderr)
    case $name in
      "") expected="''" ;;
      "with space") expected="'with space'" ;;
      "it's") expected="'it'\\''s'" ;;
      $'new\nline') expected="'new'\$'\\012''line'" ;;
      $'csi\x9b31m') expected="'csi'\$'\\233''31m'" ;;
      $'csi\xc2\x9b31m') expected="'csi'\$'\\302\\233''31m'" ;;
      $'half\xc3') expected="'half'\$'\\303'''" ;;
      # Unicode format characters and separators: an RLO would reorder the
      # columns after it, U+2028 ends a line for some readers.
      $'rlo\u202etxt.exe') expected="'rlo'\$'\\342\\200\\256''txt.exe'" ;;
      $'line\u2028end') expected="'line'\$'\\342\\200\\250''end'" ;;
      $'bom\ufeff') expected="'bom'\$'\\357\\273\\277'''" ;;
      # Other characters beyond ASCII are shown as they are.
      $'caf\u00e9') expected="'caf"$'\u00e9'"'" ;;
      *) expected="''\$'\\355\\240\\200'''" ;; # a surrogate, which UTF-8 never holds
    esac
    expected="phrasemeter: $expected: No such file or directory"
    [[ $(cat "$work/stderr") == "$expected" ]] ||
      fail "name '$name': message '$(cat "$work/stderr")', expected '$expected'"
    grep -qx "$(printf 'list\t1\t2\tok')" "$work/stdout" || fail "name '$name': the other input was not judged"
  done
  # On a terminal, in a verdict: the RLO reaches it spelled out.
  printf 'abcd\n' >"$work/"$'rlo\u202etxt.exe'
  (cd "$work" && LC_ALL=C.UTF-8 script -qefc "'$program' -H --min 1 rlo*" /dev/null </dev/null >terminal)
  [[ $(tr -d '\r' <"$work/terminal") == "'rlo'\$'\\342\\200\\256''txt.exe'"$'\t1\t2\tok' ]] ||
    fail "a name holding an RLO on a terminal: $(od -c "$work/terminal" | head -3)"
}

# Started with descriptor 0, 1 or 2 closed, the program opens nothing in
# its place: "-" is then a closed standard input, whatever files come before
# it, and no input's descriptor is taken for the verdicts or the messages.
closed_descriptors() {
  printf 'abcd\n' >"$work/f1"
  printf 'abcdefgh\n' >"$work/f2"
  cp "$work/f1" "$work/f1.before"
  local mode status
  for mode in --null --whole; do
    (cd "$work" && "$program" "$mode" --min 1 f1 f2 - <&- >stdout 2>stderr)
    status=$?
    [[ $status == 2 && $(cat "$work/stdout") == "$(printf 'f1\t1\t2\tok\nf2\t1\t3\tok')" &&
      $(cat "$work/stderr") == "phrasemeter: standard input: Bad file descriptor" ]] ||
      fail "standard input closed, $mode: status $status, output '$(cat "$work/stdout")', message '$(cat "$work/stderr")'"
  done
  (cd "$work" && "$program" --min 1 f1 f2 >&- 2>stderr)
  status=$?
  [[ $status == 2 && $(cat "$work/stderr") == "phrasemeter: standard output: Bad file descriptor" ]] ||
    fail "standard output closed: status $status, message '$(cat "$work/stderr")'"
  (cd "$work" && "$program" --min 1 f1 missing f2 2>&- >stdout)
  status=$?
  [[ $status == 2 && $(cat "$work/stdout") == "$(printf 'f1\t1\t2\tok\nf2\t1\t3\tok')" ]] ||
    fail "standard error closed: status $status, output '$(cat "$work/stdout")'"
  cmp -s "$work/f1" "$work/f1.before" || fail "an input was written to"
  # While it reads an input, all three are held on /dev/null, and the input
  # has a number of its own: opening the FIFO for writing returns once the
  # program has opened it for reading.
  mkfifo "$work/held"
  "$program" --min 1 "$work/held" <&- >&- 2>&- &
  local pid=$! writer fd held_on
  exec {writer}>"$work/held"
  for fd in 0 1 2; do
    held_on=$(readlink "/proc/$pid/fd/$fd")
    [[ $held_on == /dev/null ]] || fail "started with $fd closed, it holds it on '$held_on'"
  done
  exec {writer}>&-
  wait "$pid"
}

# A script gate must never accept a passphrase it did not judge.
gates() {
  local new_passphrase status
  for new_passphrase in "" "aaaa" $'ab\ncd'; do
    printf '%s' "$new_passphrase" | "$program" --whole --quiet --min 3
    status=$?
    [[ $status == 1 ]] || fail "gate: status $status for a weak passphrase of ${#new_passphrase} bytes"
  done
  new_passphrase=$'Xq7#Vw9!Lm2$\nTz4&Rp8@Kd1^'
  printf '%s' "$new_passphrase" | "$program" --whole --quiet --min 3 ||
    fail "gate: a strong passphrase holding a newline was refused"
  "$program" </dev/null >"$work/stdout" 2>"$work/stderr"
  status=$?
  [[ $status == 3 ]] || fail "no input under the default minimum: status $status, expected 3"
  "$program" --min -1 </dev/null
  status=$?
  [[ $status == 3 ]] || fail "no input with the check off: status $status, expected 3"
}

# Verdicts reach a reader that waits for them before sending more.
interactive() {
  local verdict jobs status
  for jobs in 1 3; do
    coproc judge { "$program" --jobs "$jobs" --min 1; }
    local pid=$judge_PID output=${judge[0]}
    printf 'abcd\n' >&"${judge[1]}"
    IFS= read -r -t 10 verdict <&"${judge[0]}" ||
      fail "interactive, $jobs jobs: no verdict for the first line while the input stays open"
    [[ $verdict == "$(printf '1\t2\tok')" ]] || fail "interactive, $jobs jobs: first verdict '$verdict'"
    printf 'aaaa\n' >&"${judge[1]}"
    IFS= read -r -t 10 verdict <&"${judge[0]}" || fail "interactive, $jobs jobs: no verdict for the second line"
    [[ $verdict == "$(printf '2\t0\tweak')" ]] || fail "interactive, $jobs jobs: second verdict '$verdict'"
    # More lines in one write than one block may number, written while the
    # verdicts are read (a coprocess's descriptors do not reach a subshell:
    # a copy does).
    local writer
    exec {writer}>&"${judge[1]}"
    yes a | head -n 20000 | dd bs=1M iflag=fullblock status=none >&"$writer" &
    exec {writer}>&-
    local count=0
    while ((count < 20000)) && IFS= read -r -t 10 verdict <&"${judge[0]}"; do
      count=$((count + 1))
    done
    ((count == 20000)) || fail "interactive, $jobs jobs: $count verdicts of 20000 lines while the input stays open"
    exec {judge[1]}>&-
    # Whatever is left, so that the program can end after a failure above.
    timeout 20 cat <&"$output" >/dev/null
    wait "$pid"
    status=$?
    [[ $status == 1 ]] || fail "interactive, $jobs jobs: exit status $status, expected 1"
  done

  # Typed at a terminal, a line there says how to type and how to end,
  # unless --quiet is given.
  local entry mode hint shown
  local cases=(
    "|phrasemeter: type one passphrase a line (they are not shown); Ctrl-D at the start of a line ends"
    "--whole|phrasemeter: type the passphrase (it is not shown; Enter adds a newline to it); Ctrl-D twice ends it"
    "--null|phrasemeter: type passphrases (they are not shown), each ended by Ctrl-@; Ctrl-D at the start of a line ends"
    "--quiet|"
  )
  for entry in "${cases[@]}"; do
    mode=${entry%%|*}
    hint=${entry#*|}
    { sleep 0.5; printf 'abcd\004'; sleep 0.5; printf '\004\004'; } |
      timeout 20 script -qefc "'$program' --min 1 $mode" /dev/null >"$work/terminal-out"
    shown=$(tr -d '\r' <"$work/terminal-out" | grep '^phrasemeter: ')
    [[ $shown == "$hint" ]] || fail "typing at a terminal ${mode:-(lines)}: said '$shown', expected '$hint'"
  done

  # Standard input handed over in non-blocking mode is waited on; the first
  # read finds the pipe still empty.
  { sleep 0.2; printf 'abcd\n'; } |
    perl -MFcntl -e 'fcntl(STDIN, F_SETFL, fcntl(STDIN, F_GETFL, 0) | O_NONBLOCK) or die; exec @ARGV or die' \
      "$program" --min 1 >"$work/stdout" 2>"$work/stderr"
  status=$?
  [[ $status == 0 && $(cat "$work/stdout") == "$(printf '1\t2\tok')" && ! -s $work/stderr ]] ||
    fail "non-blocking input: status $status, output '$(cat "$work/stdout")', message '$(cat "$work/stderr")'"

  # Standard output in non-blocking mode, its reader slower than the
  # program: every verdict arrives, in one thread and from several.
  seq 1 200000 >"$work/many"
  "$program" --jobs 1 --min 1 "$work/many" >"$work/expected"
  local statuses
  for jobs in 1 4; do
    perl -MFcntl -e 'fcntl(STDOUT, F_SETFL, fcntl(STDOUT, F_GETFL, 0) | O_NONBLOCK) or die; exec @ARGV or die' \
      "$program" --jobs "$jobs" --min 1 "$work/many" 2>"$work/stderr" | { sleep 0.5; cat; } >"$work/stdout"
    statuses=("${PIPESTATUS[@]}")
    [[ ${statuses[0]} == 1 && ! -s $work/stderr ]] ||
      fail "non-blocking output, $jobs jobs: status ${statuses[0]}, message '$(cat "$work/stderr")'"
    cmp -s "$work/expected" "$work/stdout" ||
      fail "non-blocking output, $jobs jobs: $(wc -l <"$work/stdout") verdicts of 200000"
  done
}

# An input that is the output file would grow without end.
own_output() {
  printf 'abcd\n' >"$work/own"
  printf 'abcdefgh\n' >"$work/other"
  (cd "$work" && timeout 10 "$program" --min 3 own other >>own 2>stderr)
  local status=$?
  [[ $status == 2 ]] || fail "own output: exit status $status, expected 2"
  [[ $(cat "$work/stderr") == "phrasemeter: own: input file is output file" ]] ||
    fail "own output: message '$(cat "$work/stderr")'"
  [[ $(cat "$work/own") == "$(printf 'abcd\nother\t1\t3\tweak')" ]] ||
    fail "own output: the file holds '$(cat "$work/own")'"

  (cd "$work" && timeout 10 "$program" --min 3 - <own >>own 2>stderr)
  status=$?
  [[ $status == 2 ]] || fail "own output on standard input: exit status $status, expected 2"
  [[ $(cat "$work/stderr") == "phrasemeter: standard input: input file is output file" ]] ||
    fail "own output on standard input: message '$(cat "$work/stderr")'"

  # Another file, or the terminal-like /dev/null, is fine.
  check "output to another file" 'abcd\n' 0 '1\t2\tok\n' --min 1
  # So is a closed standard output, which holds no file, where nothing is
  # written to it.
  (cd "$work" && "$program" --quiet --min 2 other >&- 2>stderr)
  status=$?
  [[ $status == 0 && ! -s $work/stderr ]] ||
    fail "closed output: exit status $status, message '$(cat "$work/stderr")'"

  # Over 2 GiB (sparse), as every build, 32-bit ones too, must see it.
  truncate -s 2200M "$work/large"
  local input
  for input in - large; do
    (cd "$work" && timeout 10 "$program" --min 1 "$input" <large >>large 2>stderr)
    status=$?
    [[ $status == 2 ]] || fail "own output over 2 GiB, $input: exit status $status, expected 2"
    [[ $(cat "$work/stderr") == "phrasemeter: ${input/#-/standard input}: input file is output file" ]] ||
      fail "own output over 2 GiB, $input: message '$(cat "$work/stderr")'"
    [[ $(stat -c %s "$work/large") == $((2200 << 20)) ]] || fail "own output over 2 GiB, $input: the file grew"
  done

  # Where fstat fails, the program cannot tell whether an input is its
  # output: that input, or standard output, is an error, never "not a
  # regular file".
  local preload=${PHRASEMETER_FAILING_FSTAT:-}
  if [[ -n $preload ]] && ! sanitized; then
    printf 'abcd\n' >"$work/unknown"
    # The descriptor whose fstat fails, what the message names, the inputs;
    # the output file holds what the first run wrote, and no more after the
    # second.
    local cases=("0|standard input|- other" "1|standard output|-") fstat_case fd name inputs
    for fstat_case in "${cases[@]}"; do
      IFS='|' read -r fd name inputs <<<"$fstat_case"
      # shellcheck disable=SC2086  # the inputs are a list of words
      (cd "$work" && PHRASEMETER_FAILING_FSTAT_FD=$fd \
        timeout 10 env LD_PRELOAD="$preload" "$program" --min 3 $inputs <unknown >>unknown 2>stderr)
      status=$?
      [[ $status == 2 ]] || fail "fstat of $name fails: exit status $status, expected 2"
      [[ $(cat "$work/stderr") == "phrasemeter: $name: Value too large for defined data type" ]] ||
        fail "fstat of $name fails: message '$(cat "$work/stderr")'"
      [[ $(cat "$work/unknown") == "$(printf 'abcd\nother\t1\t3\tweak')" ]] ||
        fail "fstat of $name fails: the file holds '$(cat "$work/unknown")'"
    done
  else
    echo "skipped the failing fstat: nothing can be preloaded into this build"
  fi
}

# A file that grows, or is cut short, while it is read by threads that each
# read their own blocks. The program is held by a reader that has not yet
# read its output (a FIFO), with most of the file unread: it reads no more
# than the blocks in flight, 2.5 MiB for 4 jobs. Then the file changes, and
# its records up to its new end are judged once each, as one job judges the
# file as it is now.
changed_while_read() {
  local change status reader pid
  mkfifo "$work/verdicts"
  for change in grown truncated; do
    seq 1 3000000 >"$work/changing"
    "$program" --jobs 4 --min 2 "$work/changing" >"$work/verdicts" &
    pid=$!
    exec {reader}<"$work/verdicts"
    sleep 1
    if [[ $change == grown ]]; then
      seq 3000001 3500000 >>"$work/changing"
    else
      truncate -s 15000003 "$work/changing"
    fi
    cat <&"$reader" >"$work/got"
    exec {reader}<&-
    wait "$pid"
    status=$?
    "$program" --jobs 1 --min 2 "$work/changing" >"$work/expected"
    [[ $status == 1 ]] && cmp -s "$work/expected" "$work/got" ||
      fail "a file $change while read: status $status, $(wc -l <"$work/got") verdicts of $(wc -l <"$work/expected")"
  done

  # One job, held the same way, judges on while the thread that writes its
  # verdicts waits for the reader: it reads more blocks than the verdicts
  # that the pipe and the output's buffer take come from (one), and no more
  # than the verdicts handed to that thread (four chunks of 32768, about a
  # MiB of this list). How far it read is its descriptor's offset, looked
  # at until it passes three blocks, and then once more a second later.
  seq 1 3000000 >"$work/held-list"
  "$program" --jobs 4 --min 2 "$work/held-list" >"$work/expected"
  "$program" --jobs 1 --min 2 "$work/held-list" >"$work/verdicts" &
  pid=$!
  exec {reader}<"$work/verdicts"
  local list offset=0 fd tries=0
  list=$(realpath "$work/held-list")
  read_so_far() {
    for fd in "/proc/$pid/fd"/*; do
      if [[ $(readlink "$fd") == "$list" ]]; then
        awk '$1 == "pos:" { print $2 }' "/proc/$pid/fdinfo/${fd##*/}"
      fi
    done
  }
  while ((offset < 3 << 18 && tries++ < 300)); do
    sleep 0.1
    offset=$(read_so_far)
    offset=${offset:-0}
  done
  sleep 1
  offset=$(read_so_far)
  ((${offset:-0} >= 3 << 18 && ${offset:-0} <= 8 << 18)) ||
    fail "one job with its reader held: read ${offset:-nothing} bytes, expected 3 to 8 blocks of 256 KiB"
  cat <&"$reader" >"$work/got"
  exec {reader}<&-
  wait "$pid"
  status=$?
  [[ $status == 1 ]] && cmp -s "$work/expected" "$work/got" ||
    fail "one job with its reader held: status $status, $(wc -l <"$work/got") verdicts of $(wc -l <"$work/expected")"
}

# --whole of a regular file with several jobs: threads measure its
# stretches apart and join them in order, which gives exactly what one job
# gives, for every N, on files of 0 bytes, one byte, a block and a byte
# either side, and many blocks. A file that grew since it was opened is read
# to its end, one that shrank to where it ends.
whole_stretches() {
  (cd "$work" && perl -e '
    my $block = 1 << 18;
    sub put { my ($name, $text) = @_; open my $file, ">", $name or die; print $file $text }
    srand(33);
    my $mixed = join "", map { chr(48 + int(rand(40))) } 1 .. $block + 1;
    put("empty", "");
    put("one", "x");
    put("block-less-one", substr($mixed, 0, $block - 1));
    put("block", substr($mixed, 0, $block));
    put("block-more-one", $mixed);
    # Eight values equally often measure exactly 3; a block lost, read
    # twice or cut short measures less.
    put("eight", join "", map { chr(97 + $_ % 8) x $block } 0 .. 23);
  ') || { fail "whole_stretches: the fixture could not be written"; return; }
  local file jobs status expected expected_status
  for file in empty one block-less-one block block-more-one eight "eight one"; do
    # shellcheck disable=SC2086  # "eight one" is two inputs
    (cd "$work" && "$program" --whole --min 2 --jobs 1 $file >expected)
    expected_status=$?
    for ((jobs = 2; jobs <= 16; jobs++)); do
      # shellcheck disable=SC2086
      (cd "$work" && "$program" --whole --min 2 --jobs "$jobs" $file >got)
      status=$?
      [[ $status == "$expected_status" ]] && cmp -s "$work/expected" "$work/got" ||
        fail "--whole $file, $jobs jobs: status $status, output '$(cat "$work/got")', expected '$(cat "$work/expected")'"
    done
  done
  [[ $(cat "$work/expected") == "$(printf 'eight\t1\t3\tok\none\t1\t0\tweak')" ]] ||
    fail "--whole: eight values measure '$(cat "$work/expected")'"

  local preload=${PHRASEMETER_FAILING_FSTAT:-}
  if [[ -z $preload ]] || sanitized; then
    echo "skipped a file grown or shrunk since it was opened: nothing can be preloaded into this build"
    return
  fi
  # The input is descriptor 3; fstat reports it as it was before.
  local size
  for size in $((2 * 262144 + 1)) $((100 * 262144)); do
    (cd "$work" && PHRASEMETER_STALE_SIZE_FD=3 PHRASEMETER_STALE_SIZE=$size \
      env LD_PRELOAD="$preload" "$program" --whole --min 2 --jobs 4 eight >got)
    status=$?
    [[ $status == 0 && $(cat "$work/got") == "$(printf '1\t3\tok')" ]] ||
      fail "--whole of a file of $size bytes when opened: status $status, output '$(cat "$work/got")'"
  done
}

# opened_by PID PATH: waits, for up to 20 s, until process PID holds PATH
# open; fails at once if it ends first.
opened_by() {
  local pid=$1 path=$2 fd
  for _ in $(seq 200); do
    [[ -e /proc/$pid ]] || return 1
    for fd in "/proc/$pid/fd/"*; do
      [[ $fd -ef $path ]] && return 0
    done
    sleep 0.1
  done
  return 1
}

# Passphrases must not reach a core dump, and running out of memory ends
# with a message instead of an abort.
failures_stay_private() {
  # Each FIFO is held open for reading and writing, which never waits, so
  # that a program that failed to start cannot leave the test waiting for
  # its reader; the checks wait until the program has opened it.
  mkfifo "$work/held"
  "$program" --min 1 "$work/held" >/dev/null &
  local pid=$!
  exec {held}<>"$work/held"
  opened_by "$pid" "$work/held" || fail "the program did not open its input"
  grep -Eq '^Max core file size +0 +0 ' "/proc/$pid/limits" ||
    fail "core dumps are not off: $(grep 'core' "/proc/$pid/limits")"
  exec {held}>&-
  wait "$pid"

  # Not dumpable either, so that no debugger of the same user attaches: the
  # kernel then gives its /proc files to root, whoever runs it. Where nobody
  # cannot run the program (a shared build's library in a private folder),
  # there is nothing to check.
  local as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  if [[ $(id -u) == 0 ]] && command -v setpriv >/dev/null &&
    "${as_nobody[@]}" "$program" --version >/dev/null 2>&1; then
    chmod 755 "$work"
    mkfifo -m 666 "$work/held-by-nobody"
    "${as_nobody[@]}" "$program" --min 1 "$work/held-by-nobody" >/dev/null &
    pid=$!
    exec {held}<>"$work/held-by-nobody"
    opened_by "$pid" "$work/held-by-nobody" || fail "the program run as nobody did not open its input"
    [[ $(stat -c %U "/proc/$pid/status") == root ]] ||
      fail "the program run as nobody is dumpable: /proc/$pid/status belongs to $(stat -c %U "/proc/$pid/status")"
    exec {held}>&-
    wait "$pid"
  else
    echo "skipped the dumpable check: it needs root, setpriv and a program that user nobody can run"
  fi

  # Running out of memory: the preloaded allocator fails every large
  # allocation, as the program's buffers are. Sanitizers bring their own
  # allocator, which a preload cannot replace.
  local preload=${PHRASEMETER_FAILING_MALLOC:-}
  if [[ -n $preload ]] && ! sanitized; then
    printf 'abcd\n' | LD_PRELOAD=$preload "$program" --min 1 >"$work/stdout" 2>"$work/stderr"
    local status=$?
    [[ $status == 2 ]] || fail "out of memory: exit status $status, expected 2"
    [[ $(cat "$work/stderr") == "phrasemeter: out of memory" ]] ||
      fail "out of memory: message '$(cat "$work/stderr")'"
  else
    echo "skipped the out-of-memory case: no allocator can be preloaded into this build"
  fi
}

# A record of several GiB from a pipe, in each mode, is measured as it is
# read: under a 64 MiB address-space limit, which holding the record would
# exceed a hundredfold. Each is two byte values in equal halves, measure 1.
long_records() {
  if sanitized; then
    echo "skipped: a sanitizer reserves more address space than the limit allows, and measures slowly"
    return
  fi
  # A file over 2 GiB (sparse: its first record is 2.1 GB of zeros), which
  # a 32-bit build reads to its end too. (A 64-bit build has no smaller
  # file offsets to fall back on, and the first read of so large a hole
  # takes seconds.)
  if [[ $(od -An -tx1 -j4 -N1 "$program") == " 01" ]]; then
    truncate -s 2300000000 "$work/large"
    printf '\nabcd\n' >>"$work/large"
    check "a file over 2 GiB" '' 1 '1\t0\tweak\n2\t2\tok\n' --min 1 large
  fi

  local name output status
  for name in whole nul line threads "whole threads"; do
    case $name in
      whole) output=$(yes | head -c 6G | (ulimit -v 65536 && exec "$program" --whole --min 1) 2>&1) ;;
      nul) output=$({ yes | head -c 4G; printf '\0'; } | (ulimit -v 65536 && exec "$program" -0 --min 1) 2>&1) ;;
      line) output=$({ head -c 2G /dev/zero; head -c 2G /dev/zero | tr '\0' '\1'; printf '\n'; } |
        (ulimit -v 65536 && exec "$program" --min 1) 2>&1) ;;
      threads) output=$({ head -c 1G /dev/zero; head -c 1G /dev/zero | tr '\0' '\1'; printf '\n'; } |
        (ulimit -v 65536 && exec "$program" --jobs 4 --min 1) 2>&1) ;;
      "whole threads") output=$(yes | head -c 2G | (ulimit -v 65536 && exec "$program" --jobs 4 --whole --min 1) 2>&1) ;;
    esac
    status=$?
    [[ $status == 1 && $output == "$(printf '1\t1\tweak')" ]] ||
      fail "a multi-GiB record, $name: status $status, output '$output'"
  done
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
    grep -qx "$(printf 'good\t1\t3\tok')" "$work/stdout" || fail "$name: the good file was not judged"
  done
}

closed_pipe() {
  seq 1 500000 >"$work/many"
  local statuses run
  # A file large enough for threads by default, one thread, and a pipe
  # that never ends read by threads.
  for run in "many" "--jobs 1 many" "--jobs 4 -"; do
    # shellcheck disable=SC2086  # each run is a list of words
    yes 1 | (cd "$work" && "$program" $run) 2>"$work/stderr" | head -n 1 >"$work/stdout"
    statuses=("${PIPESTATUS[@]}")
    # As grep ends there: by SIGPIPE, which a script under pipefail tells
    # apart from an input that could not be read.
    [[ ${statuses[1]} == $((128 + 13)) ]] || fail "closed pipe, $run: exit status ${statuses[1]}, expected SIGPIPE's 141"
    [[ $(cat "$work/stderr") == "$notice" ]] || fail "closed pipe, $run: message '$(cat "$work/stderr")'"
    [[ $(cat "$work/stdout") == "$(printf '1\t0\tweak')" ]] || fail "closed pipe, $run: first line lost"
  done
  # Started with SIGPIPE ignored, it keeps to that: status 2, quietly.
  yes 1 | perl -e '$SIG{PIPE} = "IGNORE"; exec @ARGV or die' "$program" --min 3 2>"$work/stderr" | head -n 1 >/dev/null
  statuses=("${PIPESTATUS[@]}")
  [[ ${statuses[1]} == 2 && ! -s $work/stderr ]] ||
    fail "closed pipe, SIGPIPE ignored: exit status ${statuses[1]}, message '$(cat "$work/stderr")'"
}

# Any number of threads gives the same verdicts, summary, messages and
# status, on lists that span many blocks.
jobs() {
  # Lines of 0 to 64 bytes from a seeded generator; a run of empty lines
  # denser than a block may number; a line longer than a block, whose
  # measure (3) is not that of an empty meter; more lines, and a last one
  # without its newline.
  awk 'BEGIN { srand(7); for (i = 0; i < 150000; i++) { n = int(rand() * 65); line = "";
         for (j = 0; j < n; j++) line = line sprintf("%c", 33 + int(rand() * 94)); print line } }' >"$work/mixed"
  {
    head -c 1000000 "$work/mixed"
    yes '' | head -n 300000
    yes abcdefgh | tr -d '\n' | head -c 1200000
    printf '\n'
    tail -c +1000001 "$work/mixed"
    printf 'no newline'
  } >"$work/list"
  tr '\n' '\0' <"$work/list" >"$work/records"
  mkdir "$work/folder"
  # Small files, which one read takes whole, between large ones.
  printf 'abcd\nabcdefgh\n' >"$work/small"
  printf 'abcd' >"$work/tiny"
  local runs=(
    "--min 3 list folder list missing"
    "--format json --min 4 list"
    "--format json --min 4 list small records"
    "--min 0 list"
    "--summary --min 3 folder list"
    "--summary --format json list list"
    "--summary --min -1 list"
    "-0 --min 2 records"
    "--whole --min 2 list folder records"
    "--whole --min 1 small list tiny records small"
  )
  local run jobs status
  for run in "${runs[@]}"; do
    # shellcheck disable=SC2086  # each run is a list of words
    (cd "$work" && "$program" --jobs 1 $run >one 2>&1 </dev/null)
    local one_status=$?
    for jobs in 2 3 8 0 default; do
      if [[ $jobs == default ]]; then
        (cd "$work" && "$program" $run >many 2>&1 </dev/null)
      else
        (cd "$work" && "$program" --jobs "$jobs" $run >many 2>&1 </dev/null)
      fi
      status=$?
      [[ $status == "$one_status" ]] || fail "$run, $jobs jobs: status $status, with one job $one_status"
      cmp -s "$work/one" "$work/many" || fail "$run, $jobs jobs: output differs from one job's"
    done
  done
  # The reference itself: every record judged once, in order, numbered in
  # its input (the list's lines and its unterminated last line, then the
  # records file as one line).
  (cd "$work" && "$program" --jobs 1 --min 3 list records >one 2>&1)
  local records=$(($(tr -cd '\n' <"$work/list" | wc -c) + 1))
  cut -f 1,2 "$work/one" | cmp -s - <(seq 1 "$records" | sed 's/^/list\t/'; printf 'records\t1\n') ||
    fail "one job: the verdicts are not list's 1 to $records, then records' 1"
}

# Records that straddle the blocks the program reads (256 KiB: the fixture
# is laid out on that size) give the verdicts that each record gives on
# its own, for any number of threads, from a file and from a pipe written
# in odd-sized pieces, as lines and as NUL records. The list is drawn from
# a pool of records (0 to 16 printable bytes, some ending in a carriage
# return), judged first in a file that one read takes whole. Each block
# boundary falls at another offset of a 16-byte record: the record ends
# exactly at the block's end (an empty record follows), one byte after it,
# and so on. A block mostly of empty records, more than a worker holds the
# verdicts of, and a record longer than two blocks come between them, and
# the list ends without a delimiter.
blocks() {
  (cd "$work" && perl -e '
    srand(18);
    my @pool;
    for my $length (0 .. 16) {
      for (1 .. 40) {
        my $record = join "", map { chr(33 + int(rand(94))) } 1 .. $length;
        substr($record, -1) = "\r" if $length > 0 && rand() < 0.2;
        push @pool, $record;
      }
    }
    open my $pool, ">", "pool" or die;
    print $pool map { "$_\n" } @pool;
    my %of_length;
    push @{ $of_length{ length $pool[$_] } }, $_ for 0 .. $#pool;
    my (@list, $at);
    my $put = sub { push @list, $_[0]; $at += length($pool[ $_[0] ]) + 1 };
    my $of = sub { my $all = $of_length{ $_[0] }; $all->[ int(rand(@$all)) ] };
    # A record ending in CR, whose CR then lies at the end of a block and its
    # newline at the start of the next.
    my @ending_in_cr = grep { substr($pool[$_], -1) eq "\r" } @{ $of_length{16} };
    for my $k (1 .. 18) {
      # The delimiter of a 16-byte record, $k - 2 bytes after the end of
      # block $k.
      my $end = $k * (1 << 18) + $k - 2;
      $put->(int(rand(@pool))) while $end - $at - 16 > 40;
      while ((my $left = $end - $at - 16) > 0) { $put->($of->($left > 16 ? 16 : $left - 1)) }
      $put->($k == 2 || $k == 7 ? $ending_in_cr[ int(rand(@ending_in_cr)) ] : $of->(16));
      $put->($of->(0)) if $k == 1;
      $put->($of->(0)) for 1 .. ($k == 6 ? 200000 : 0);
    }
    push @list, -1;
    $put->(int(rand(@pool))) for 1 .. 10;
    open my $long, ">", "long" or die;
    print $long "abcdefgh" x 75000;
    open my $list, ">", "list" or die;
    open my $records, ">", "records" or die;
    open my $order, ">", "order" or die;
    for my $i (0 .. $#list) {
      my $record = $list[$i] < 0 ? "abcdefgh" x 75000 : $pool[ $list[$i] ];
      my $last = $i == $#list;
      print $list $record, $last ? "" : "\n";
      print $records $record, $last ? "" : "\0";
      print $order $list[$i], "\n";
    }') || { fail "blocks: the fixture could not be written"; return; }
  # Each record's verdict, wherever it lies.
  (cd "$work" && "$program" --jobs 1 --min 3 pool | cut -f 2- >pool-verdicts)
  (cd "$work" && "$program" --whole --min 3 long | cut -f 2- >long-verdict)
  [[ $(wc -l <"$work/pool-verdicts") == 680 && $(cat "$work/long-verdict") == "$(printf '3\tweak')" ]] ||
    { fail "blocks: the pool could not be judged"; return; }
  # With --crlf, the verdicts are those of the pool without the CRs that
  # end its records.
  sed 's/\r$//' "$work/pool" >"$work/pool-crlf"
  (cd "$work" && "$program" --jobs 1 --min 3 pool-crlf | cut -f 2- >pool-crlf-verdicts)
  local verdicts
  for verdicts in pool-verdicts pool-crlf-verdicts; do
    awk -v long="$(cat "$work/long-verdict")" 'NR == FNR { verdict[FNR - 1] = $0; next }
      { print FNR "\t" ($1 < 0 ? long : verdict[$1]) }' "$work/$verdicts" "$work/order" \
      >"$work/expected-from-$verdicts"
  done
  local split jobs source status mode input expected
  for split in list records crlf; do
    input=$work/$split mode=() expected=$work/expected-from-pool-verdicts
    [[ $split == records ]] && mode=(-0)
    [[ $split == crlf ]] && input=$work/list mode=(--crlf) expected=$work/expected-from-pool-crlf-verdicts
    for ((jobs = 1; jobs <= 16; jobs++)); do
      for source in file pipe; do
        if [[ $source == file ]]; then
          "$program" --jobs "$jobs" --min 3 "${mode[@]}" "$input" >"$work/got" 2>"$work/stderr"
        else
          perl -e 'my @sizes = (4093, 1, 65537, 7919, 262145); my $i = 0;
            while (read(STDIN, my $piece, $sizes[ $i++ % @sizes ])) { syswrite(STDOUT, $piece) or die }' \
            <"$input" | "$program" --jobs "$jobs" --min 3 "${mode[@]}" >"$work/got" 2>"$work/stderr"
        fi
        status=$?
        [[ $status == 1 ]] || fail "blocks, $split, $jobs jobs, $source: exit status $status"
        cmp -s "$expected" "$work/got" ||
          fail "blocks, $split, $jobs jobs, $source: $(diff "$expected" "$work/got" | head -5)"
        # The CRs are noted once, unless dropped (records of NULs are not lines).
        [[ $(wc -l <"$work/stderr") == "$([[ $split == list ]] && echo 1 || echo 0)" ]] ||
          fail "blocks, $split, $jobs jobs, $source: said '$(cat "$work/stderr")'"
      done
    done
  done
}

# Under a limit on processes below the threads wanted (a container,
# ulimit -u), the threads that start judge, or the program's own thread
# alone: the output and status are those of one job. The limit here is 1,
# which the program reaches by itself, so that no thread starts. Root is
# exempt from it: root runs the program as nobody, which lowers its own
# limit, so that setting the user does not count against it. The copy of
# the program and the list are reached from the current folder, which
# another user may enter even where the folders above it are private.
thread_limits() {
  local shared=$work/shared runner=()
  mkdir "$shared"
  cp "$program" "$shared/phrasemeter"
  seq 1 300000 >"$shared/list"
  if [[ $(id -u) == 0 ]]; then
    if ! command -v setpriv >/dev/null; then
      echo "skipped: it needs setpriv to run the program as another user than root"
      return
    fi
    chmod 755 "$shared"
    chmod 644 "$shared/list"
    # A coverage build's counts go here (the runs start in this folder), not
    # into a build folder that the other user may not write.
    mkdir -m 1777 "$shared/gcov"
    runner=(setpriv --reuid=nobody --regid=nogroup --clear-groups env GCOV_PREFIX=gcov)
  fi
  # LeakSanitizer's check at the end would need a thread of its own.
  runner+=(env ASAN_OPTIONS=detect_leaks=0 prlimit --nproc=1)
  if ! (cd "$shared" && "${runner[@]}" ./phrasemeter --version >/dev/null); then
    echo "skipped: the copy of the program does not run under the limit here"
    return
  fi
  local runs=(
    "--min 1 list"
    "--jobs 4 --min 1 list"
    "--jobs 4 --summary list"
    "--jobs 4 --whole --min 1 list list"
  )
  local run status one_status
  for run in "${runs[@]}"; do
    # shellcheck disable=SC2086  # each run is a list of words
    (cd "$shared" && ./phrasemeter $run --jobs 1 >one 2>&1)
    one_status=$?
    # shellcheck disable=SC2086
    (cd "$shared" && "${runner[@]}" ./phrasemeter $run >limited 2>&1)
    status=$?
    [[ $status == "$one_status" ]] || fail "$run under a process limit: status $status, with one job $one_status"
    cmp -s "$shared/one" "$shared/limited" ||
      fail "$run under a process limit: output differs from one job's: $(head -c 300 "$shared/limited")"
  done
}

secrets_stay_secret() {
  local secrets=('Xq7#Vw9!Lm2$' 'Tz4&Rp8@Kd1^' 'Hy6*Nb3%Jc5~')
  printf '%s\n' "${secrets[@]}" >"$work/lines"
  printf '%s\0' "${secrets[@]}" >"$work/records"
  local runs=(
    "--min 3 lines" "--min 3 --format json lines" "--summary lines"
    "--summary --format json lines" "-0 --min 3 records" "--whole records"
    "--min 3 lines missing" "--min x lines" "--bogus lines"
    "--jobs 3 --min 3 lines missing" "--jobs 3 --summary lines" "--jobs 3 -0 --min 3 records"
    "--jobs 3 --whole records"
  )
  local run
  : >"$work/all-output"
  for run in "${runs[@]}"; do
    # shellcheck disable=SC2086  # each run is a list of words
    (cd "$work" && "$program" $run >>all-output 2>&1 </dev/null)
    (cd "$work" && "$program" $run <lines >>all-output 2>&1)
  done
  check_no_piece_shown "the output" "$work/all-output" -- "${secrets[@]}"
}

progress() {
  # Only on a terminal, and only once the run has lasted about a second: a
  # slow writer keeps the program busy for 1.5 s, under a pseudo-terminal.
  # Of a pipe, whose size is unknown: what was read and how fast. A message
  # (for the missing input after it) starts on an erased line.
  mkfifo "$work/slow"
  {
    seq 1 300
    sleep 1.5
    seq 1 1000
  } >"$work/slow" &
  script -qefc "'$program' --min 1 '$work/slow' '$work/missing' >/dev/null" "$work/terminal" </dev/null >/dev/null
  wait
  local count='[0-9.]+( [kMGTP])?' size='[0-9.]+ [kMGTP]?B'
  grep -aEq "phrasemeter: $size at $size/s, $count passphrases, $count/s" "$work/terminal" ||
    fail "progress: no progress line on a terminal: $(od -c "$work/terminal" | head -3)"
  grep -aq $'\r\e\\[Kphrasemeter: .*/missing: No such file or directory' "$work/terminal" ||
    fail "progress: not erased before a message: $(grep -a missing "$work/terminal" | od -c | tail -5)"

  # A run of few but long records shows progress too.
  mkfifo "$work/slow-whole"
  {
    head -c 100000 /dev/zero
    sleep 1.5
    head -c 100000 /dev/zero
  } >"$work/slow-whole" &
  script -qefc "'$program' --whole --min 1 '$work/slow-whole' >/dev/null" "$work/terminal-whole" </dev/null >/dev/null
  wait
  grep -aEq "phrasemeter: $size at $size/s, 0 passphrases, 0/s" "$work/terminal-whole" ||
    fail "progress: none for one long record: $(od -c "$work/terminal-whole" | head -3)"

  # Verdicts written to the same terminal are never mixed with progress.
  mkfifo "$work/slow-shared"
  {
    seq 1 300
    sleep 1.5
    seq 1 1000
  } >"$work/slow-shared" &
  script -qefc "'$program' --min 1 '$work/slow-shared'" "$work/terminal-shared" </dev/null >/dev/null
  wait
  if grep -aq 'passphrases, ' "$work/terminal-shared"; then
    fail "progress: mixed with verdicts on the same terminal"
  fi
  [[ $(grep -acE $'^[0-9]+\t[01]\t(ok|weak)\r$' "$work/terminal-shared") == 1300 ]] ||
    fail "progress: the verdict lines on the terminal are not all whole"

  # Nor where passphrases are typed: script hands its input to the terminal.
  {
    seq 1 300
    sleep 1.5
    seq 1 10
  } | script -qefc "'$program' --min 1 >/dev/null" "$work/terminal-typed" >/dev/null
  if grep -aq 'passphrases, ' "$work/terminal-typed"; then
    fail "progress: drawn over passphrases being typed"
  fi

  # Not on a file, however long the run.
  {
    seq 1 300
    sleep 1.5
    seq 1 1000
  } | "$program" --min 1 >/dev/null 2>"$work/stderr"
  [[ ! -s $work/stderr ]] || fail "progress: written to a standard error that is no terminal"

  # Of a regular file: how much of it, and the time left. A signal that
  # ends the program erases the line first, and the program then ends as
  # that signal ends it. The file is sparse, and far too large to be read
  # before the signal comes.
  # SIGINT ignored by whoever starts the program stays ignored: SIGTERM
  # ends that run. (timeout gives its command the default dispositions.)
  truncate -s 64G "$work/huge"
  local signal status ignore
  for signal in INT TERM HUP "ignored INT"; do
    ignore=:
    [[ $signal == ignored* ]] && ignore="trap '' INT"
    rm -f "$work/pid"
    {
      for ((i = 0; i < 400; i++)); do
        [[ -s $work/pid ]] && grep -aq ' left' "$work/terminal-$signal" 2>/dev/null && break
        sleep 0.05
      done
      kill -s "${signal#ignored }" "$(cat "$work/pid")"
      if [[ $signal == ignored* ]]; then
        sleep 0.5
        kill -s TERM "$(cat "$work/pid")"
      fi
    } &
    timeout 120 bash -c "$ignore; exec script -qefc \"sh -c 'echo \\\$\\\$ >\\\"\\\$0\\\"; exec \\\"\\\$1\\\" --min 1 \\\"\\\$2\\\" >/dev/null' '$work/pid' '$program' '$work/huge'\" '$work/terminal-$signal'" \
      </dev/null >/dev/null
    status=$?
    wait
    [[ $status == $((128 + $(kill -l "${signal/ignored INT/TERM}"))) ]] || fail "progress, signal $signal: exit status $status"
    grep -aEq "phrasemeter: [0-9]+% of $size, ([0-9]+ s|[0-9]+ min [0-9]+ s|[0-9]+ h [0-9]+ min) left, $count passphrases, $count/s" \
      "$work/terminal-$signal" ||
      fail "progress, signal $signal: no percentage and time left: $(grep -a 'phrasemeter' "$work/terminal-$signal" | od -c | head -5)"
    perl -0777 -ne '$at = rindex($_, "\rphrasemeter: ");
      exit(substr($_, $at) =~ /\A\rphrasemeter: [^\r\n]*\e\[K\r\e\[K/ ? 0 : 1)' "$work/terminal-$signal" ||
      fail "progress, signal $signal: the line was not erased: $(grep -a 'phrasemeter' "$work/terminal-$signal" | od -c | tail -5)"
  done
}

# Passphrases typed at a terminal are not echoed, while their verdicts
# still show line by line; the terminal's settings come back whatever ends
# the program or stops it, and are left alone while it is in the
# background. A shell with job control runs the program under a
# pseudo-terminal, and what is typed there goes through it as keys: Enter,
# ^Z, ^D, ^C. Between the keys, the test waits for what they should bring
# about.
typing() {
  if [[ $(nm "$program" 2>/dev/null) == *__tsan_init* ]]; then
    echo "skipped: ThreadSanitizer runs signal handlers later, with every signal blocked, which changes job control itself"
    return
  fi
  local secrets=('Xq7#Vw9!Lm2$' 'Tz4&Rp8@Kd1^' 'Wq8!Wq8!')
  cat >"$work/session" <<'EOF'
set -m
# A job that ^C ends would end this shell too, unless it has a trap.
trap : INT
dir=$1 program=$2
# Each file appears whole, once its step is done.
note() {
  local name=$1
  shift
  "$@" >"$dir/$name.part" 2>&1
  mv "$dir/$name.part" "$dir/$name"
}
start() {
  rm -f "$dir/pid"
  sh -c 'echo $$ >"$0/pid.part"; mv "$0/pid.part" "$0/pid"; exec "$1" --min 1' "$dir" "$program"
}
# Until the job in the background stops, as reading the terminal stops it.
stopped() {
  local i
  for ((i = 0; i < 200; i++)); do
    [[ -n $(jobs -s) ]] && return
    sleep 0.05
  done
}
note tty tty
# A passphrase, ^Z; in the background until it reads; fg, a passphrase, ^D.
start
note after-stop stty -a
bg >/dev/null
stopped
note after-bg stty -a
fg >/dev/null
note after-end stty -a
# ^C.
start
note interrupted-status echo $?
note after-interrupt stty -a
# Stopped by SIGSTOP, which no program can catch, so that echo stays off;
# in the background until it reads; SIGTERM there.
start
bg >/dev/null
stopped
touch "$dir/stopped-in-background"
# bash may report the stop from before as the job's end when it goes on
# while waited for, and then forget how it ended: the status of an ending
# signal is the progress group's to check; here only that the program ends.
pid=$(cat "$dir/pid")
wait -f %+
while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
note after-term stty -a
# A terminal that is not the session's, whose foreground it cannot be.
setsid -w "$program" --min 1
note after-other-session stty -a
EOF
  # up_to SECONDS COMMAND...: waits until the command succeeds.
  up_to() {
    local tenths=$(($1 * 10))
    shift
    while ! "$@" 2>/dev/null; do
      ((--tenths > 0)) || return 1
      sleep 0.1
    done
  }
  echo_off() { stty -F "$(cat "$work/tty")" -a | grep -qE '(^| )-echo( |$)'; }
  shows() { grep -aq "$1" "$work/terminal"; }
  started() { up_to 10 test -s "$work/pid" && up_to 10 echo_off; }
  # The keys are typed from a subshell, whose failures are counted here.
  : >"$work/typing-failures"
  {
    fail() {
      echo "FAIL: $*" >&2
      echo >>"$work/typing-failures"
    }
    up_to 10 test -e "$work/tty" && started || fail "typing: echo was not turned off"
    printf '%s\n' "${secrets[0]}"
    up_to 10 shows $'^1\t3\tok\r$' || fail "typing: no verdict for the first passphrase"
    printf '\032'
    up_to 10 test -e "$work/after-bg" || fail "typing: ^Z did not stop the program, or bg did not run it"
    up_to 10 echo_off || fail "typing: echo was not turned off again after fg"
    printf '%s\n' "${secrets[1]}"
    up_to 10 shows $'^2\t3\tok\r$' || fail "typing: no verdict for the second passphrase"
    printf '\004'
    up_to 10 test -e "$work/after-end" || fail "typing: ^D did not end the input"
    started || fail "typing: echo was not turned off in the second run"
    printf '\003'
    up_to 10 test -e "$work/after-interrupt" || fail "typing: ^C did not end the program"
    started || fail "typing: echo was not turned off in the third run"
    kill -STOP "$(cat "$work/pid")"
    up_to 10 test -e "$work/stopped-in-background" || fail "typing: the program did not stop in the background"
    kill -TERM "$(cat "$work/pid")"
    kill -CONT "$(cat "$work/pid")"
    up_to 10 test -e "$work/after-term" || fail "typing: SIGTERM did not end the program in the background"
    up_to 10 echo_off || fail "typing: echo was not turned off on a terminal of another session"
    printf '%s\n' "${secrets[2]}"
    up_to 10 shows $'^1\t2\tok\r$' || fail "typing: no verdict on a terminal of another session"
    printf '\004'
    up_to 10 test -e "$work/after-other-session" || fail "typing: ^D did not end the input of another session"
  } | timeout 120 script -qefc "bash '$work/session' '$work' '$program'" "$work/terminal" >/dev/null
  failures=$((failures + $(wc -l <"$work/typing-failures")))
  local step
  for step in after-stop after-bg after-end after-interrupt after-term after-other-session; do
    grep -qE '(^| )echo( |$)' "$work/$step" 2>/dev/null ||
      fail "typing: echo is not on $step: $(cat "$work/$step" 2>&1)"
  done
  [[ $(cat "$work/interrupted-status" 2>&1) == 130 ]] ||
    fail "typing: ^C ended the program with status $(cat "$work/interrupted-status" 2>&1)"
  check_no_piece_shown "typing: the terminal" "$work/terminal" -- "${secrets[@]}"
}

"$group"
finish "$group"
