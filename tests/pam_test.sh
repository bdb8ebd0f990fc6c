#!/usr/bin/env bash
# Tests of pam_phrasemeter.so through the real libpam: pam_driver runs a
# password change with a scripted conversation and prints the prompts,
# messages and log lines it saw, which are checked exactly. Service files
# live in a temporary folder (pam_start_confdir), never in /etc/pam.d.
# Usage: pam_test.sh DRIVER MODULE EARLIER_MODULE GROUP, EARLIER_MODULE
# being a module that asks for the new password and leaves it set, and GROUP
# one of the functions below.
set -uo pipefail
# Service files and copies that another user must read.
umask 022
driver=$1
module=$2
earlier_module=$3
group=$4
# shellcheck source=checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
make_work_folder 755
# shellcheck source=loaded_module.sh
source "$(dirname "${BASH_SOURCE[0]}")/loaded_module.sh"
# shellcheck source=pieces_shown.sh
source "$(dirname "${BASH_SOURCE[0]}")/pieces_shown.sh"

# Distinctive passwords, so that no piece of one can appear in a message by
# chance: measures 3, 1 and 2.
strong='Xq7#Vw9!Lm2$'
weak='zzzzqqqq'
equal='wkwkjvjv'
other_strong='Tz4&Rp8@Kd1^'
# Short, and no character in it twice: measures 2.
short_distinct='hun7er2'

new_prompt='prompt: New password: '
retype_prompt='prompt: Retype new password: '
# refusal MEASURE MINIMUM [all-different]: the message for a password that
# repeats a character, or for one that repeats none.
refusal() {
  local unit=bits
  [[ $1 == 1 ]] && unit=bit
  local hint="Length alone does not raise this measure: use more different characters."
  [[ ${3:-} == all-different ]] && hint="Use more different characters: each one new to the password raises this measure."
  echo "error: BAD PASSWORD: the password has $1 $unit of entropy per byte; more than $2 is needed. $hint"
}
misconfigured='error: Password quality checking is misconfigured; no password can be changed until an administrator repairs it.'

# service NAME LINE...: a service file of those lines. "other", which libpam
# reads first, denies everything.
service() {
  local name=$1
  shift
  printf '%s\n' "$@" >"$work/$name"
  [[ -f $work/other ]] || printf 'password required pam_deny.so\n' >"$work/other"
}

# expect NAME EXPECTED [DRIVER ARG...]: runs the driver (as it is, or under
# the runner in $as_user) and compares the transcript with EXPECTED.
expect() {
  local name=$1 expected=$2
  shift 2
  local transcript
  transcript=$(${as_user:-} "$driver" "$@" 2>&1)
  printf '%s\n' "$transcript" >>"$work/all-transcripts"
  [[ $transcript == "$expected" ]] ||
    fail "$name: transcript differs:"$'\n'"$transcript"$'\n'"--- expected:"$'\n'"$expected"
}

# The arguments as lines (a command substitution drops the last newline).
lines() { printf '%s\n' "$@"; }

changes() {
  service strict "password requisite $module min=2 enforce_for_root"
  service lenient "password requisite $module min=1 retry=1 enforce_for_root"
  service defaults "password requisite $module enforce_for_root"

  expect "a strong password" "$(lines "$new_prompt" "$retype_prompt" 'result: PAM_SUCCESS')" \
    "$work" strict nobody "$strong" "$strong"
  expect "weak, then strong" \
    "$(lines "$new_prompt" "$(refusal 1 2)" "$new_prompt" "$retype_prompt" 'result: PAM_SUCCESS')" \
    "$work" strict nobody "$weak" "$strong" "$strong"
  expect "equal to the minimum is weak, every time" \
    "$(lines "$new_prompt" "$(refusal 2 2)" "$new_prompt" "$(refusal 2 2)" "$new_prompt" "$(refusal 2 2)" \
      'result: PAM_MAXTRIES')" \
    "$work" strict nobody "$equal" "$equal" "$equal" "$strong"
  expect "retry=1 asks once" "$(lines "$new_prompt" "$(refusal 1 1)" 'result: PAM_MAXTRIES')" \
    "$work" lenient nobody "$weak" "$strong"
  expect "a retype that does not match asks again" \
    "$(lines "$new_prompt" "$retype_prompt" 'error: Sorry, passwords do not match.' \
      "$new_prompt" "$retype_prompt" 'result: PAM_SUCCESS')" \
    "$work" strict nobody "$strong" "$other_strong" "$strong" "$strong"
  expect "cancelled at the first prompt" \
    "$(lines "$new_prompt" 'syslog: pam_phrasemeter(strict:chauthtok): conversation failed' \
      'error: Password change has been aborted.' \
      'syslog: pam_phrasemeter(strict:chauthtok): cannot get the new password: Authentication token manipulation error' \
      'result: PAM_AUTHTOK_ERR')" \
    "$work" strict nobody @cancel
  expect "cancelled at the retype: no new prompt" \
    "$(lines "$new_prompt" "$retype_prompt" 'syslog: pam_phrasemeter(strict:chauthtok): conversation failed' \
      'error: Password change has been aborted.' 'result: PAM_AUTHTOK_ERR')" \
    "$work" strict nobody "$strong" @cancel
  # A short password that repeats no character has too few different ones;
  # its length is not the trouble. After the last try, the retries are used
  # up (PAM_MAXTRIES), which passwd says as such.
  service once "password requisite $module min=2 retry=1 enforce_for_root"
  expect "short, no character twice: more different ones" \
    "$(lines "$new_prompt" "$(refusal 2 2 all-different)" 'result: PAM_MAXTRIES')" \
    "$work" once nobody "$short_distinct" "$strong"
  # The default minimum of 2 passes this and refuses "password".
  expect "the default minimum" \
    "$(lines "$new_prompt" "$(refusal 2 2)" "$new_prompt" "$retype_prompt" 'result: PAM_SUCCESS')" \
    "$work" defaults nobody password Correct-Horse-42 Correct-Horse-42
}

stacking() {
  service stacked "password requisite $earlier_module" \
    "password requisite $module use_authtok enforce_for_root debug"
  expect "after a module that set a strong password: no prompt of its own" \
    "$(lines "$new_prompt" "$retype_prompt" \
      'syslog: pam_phrasemeter(stacked:chauthtok): new password measures 3 bits of entropy per byte against a minimum of 2: passed' \
      'result: PAM_SUCCESS')" \
    "$work" stacked nobody "$strong" "$strong"
  expect "after a module that set a weak password: refused, never asked again" \
    "$(lines "$new_prompt" "$retype_prompt" \
      'syslog: pam_phrasemeter(stacked:chauthtok): new password measures 1 bit of entropy per byte against a minimum of 2: refused' \
      "$(refusal 1 2)" 'result: PAM_AUTHTOK_ERR')" \
    "$work" stacked nobody "$weak" "$weak" "$strong" "$strong"
  service alone "password requisite $module use_authtok enforce_for_root"
  expect "use_authtok with no password set: libpam's helper fails, nothing asked" \
    "$(lines 'syslog: pam_phrasemeter(alone:chauthtok): cannot get the new password: Authentication token manipulation error' \
      'result: PAM_AUTHTOK_ERR')" \
    "$work" alone nobody "$strong" "$strong"
}

# readable_by_nobody: copies of the driver and the module that the user
# nobody can load, as the build folder may be private (mode 700); the
# callers' $driver and $module name the copies. False, having said why, where
# nobody cannot reach them either (a private TMPDIR).
readable_by_nobody() {
  mkdir "$work/for-nobody"
  cp "$driver" "$module" "$work/for-nobody/"
  driver=$work/for-nobody/$(basename "$driver")
  module=$work/for-nobody/$(basename "$module")
  if ! setpriv --reuid=nobody --regid=nogroup --clear-groups test -x "$driver" -a -r "$module"; then
    echo "skipped: the cases run as nobody, who cannot reach $work (is TMPDIR private?)"
    return 1
  fi
}

users() {
  local driver=$driver module=$module nobody_can_run=yes
  readable_by_nobody || nobody_can_run=""
  service plain "password requisite $module"
  service enforced "password requisite $module retry=1 enforce_for_root"
  # The driver runs as root here: a warning, and the change goes ahead.
  expect "root, weak: warned only" \
    "$(lines "$new_prompt" "$(refusal 1 2)" "$retype_prompt" 'result: PAM_SUCCESS')" \
    "$work" plain nobody "$weak" "$weak"
  expect "root with enforce_for_root, weak: refused" \
    "$(lines "$new_prompt" "$(refusal 1 2)" 'result: PAM_MAXTRIES')" \
    "$work" enforced nobody "$weak" "$weak"
  expect "root, expired password, weak: refused" \
    "$(lines "$new_prompt" "$(refusal 1 2)" "$new_prompt" "$(refusal 1 2)" "$new_prompt" "$(refusal 1 2)" \
      'result: PAM_MAXTRIES')" \
    -e "$work" plain nobody "$weak" "$weak" "$weak"
  if [[ -n $nobody_can_run ]]; then
    local as_user="setpriv --reuid=nobody --regid=nogroup --clear-groups"
    expect "a regular user, weak: refused" \
      "$(lines "$new_prompt" "$(refusal 1 2)" "$new_prompt" "$(refusal 1 2)" "$new_prompt" "$(refusal 1 2)" \
        'result: PAM_MAXTRIES')" \
      "$work" plain nobody "$weak" "$weak" "$weak"
    expect "a regular user, strong: changed" \
      "$(lines "$new_prompt" "$retype_prompt" 'result: PAM_SUCCESS')" \
      "$work" plain nobody "$strong" "$strong"
    as_user=""
  fi
  expect "local_users_only skips a user unknown here" \
    "$(lines 'syslog: PAM ghost-user-of-the-test is not a local user: not checked' 'result: PAM_IGNORE')" \
    -p update "$work" plain ghost-user-of-the-test "$module" local_users_only debug
  # Through a stack, where the module is asked for nothing about such a user.
  service local "password requisite $module local_users_only retry=1 enforce_for_root" \
    "password required pam_permit.so"
  expect "local_users_only, through a stack, asks nothing of a user unknown here" \
    'result: PAM_SUCCESS' "$work" local ghost-user-of-the-test "$weak"
  expect "local_users_only checks a local user" \
    "$(lines "$new_prompt" "$(refusal 1 2)" 'result: PAM_MAXTRIES')" \
    "$work" local nobody "$weak"
}

bad_arguments() {
  local argument reason
  local cases=(
    "bogus|unknown argument bogus"
    "min=0|bad argument min=0: min takes a whole number from 1 to 6"
    "min=7|bad argument min=7: min takes a whole number from 1 to 6"
    "min=-1|bad argument min=-1: min takes a whole number from 1 to 6"
    "min=+3|bad argument min=+3: min takes a whole number from 1 to 6"
    "min=3x|bad argument min=3x: min takes a whole number from 1 to 6"
    "min=|bad argument min=: min takes a whole number from 1 to 6"
    "min=99999999999999999999|bad argument min=99999999999999999999: min takes a whole number from 1 to 6"
    "retry=0|bad argument retry=0: retry takes a whole number from 1 to 100"
    "retry=x|bad argument retry=x: retry takes a whole number from 1 to 100"
    "enforce_for_root=1|unknown argument enforce_for_root=1"
    # Cut in the log after as many bytes as a line of the settings file holds.
    "min=$(printf '9%.0s' {1..300})|bad argument min=$(printf '9%.0s' {1..251})...: min takes a whole number from 1 to 6"
  )
  for entry in "${cases[@]}"; do
    argument=${entry%%|*}
    reason=${entry#*|}
    service bad "password requisite $module $argument"
    # pam_chauthtok stops after the preliminary pass fails.
    expect "$argument through libpam" \
      "$(lines "syslog: pam_phrasemeter(bad:chauthtok): $reason" "$misconfigured" 'result: PAM_SERVICE_ERR')" \
      "$work" bad nobody "$strong" "$strong"
    for pass in prelim update; do
      expect "$argument, $pass pass" \
        "$(lines "syslog: PAM $reason" "$misconfigured" 'result: PAM_SERVICE_ERR')" \
        -p "$pass" "$work" bad nobody "$module" min=3 "$argument"
    done
  done
}

# The settings file, named by conf= so that the test controls it, read
# before the arguments, which override it.
settings_file() {
  local conf=$work/phrasemeter.conf
  printf '%s\n' '# the settings of the test' '' '   min=3   # more than the default' \
    $'\tretry=1' 'enforce_for_root' >"$conf"
  service from_file "password requisite $module conf=$conf"
  expect "the file's minimum and retry" \
    "$(lines "$new_prompt" "$(refusal 3 3 all-different)" 'result: PAM_MAXTRIES')" \
    "$work" from_file nobody "$strong" "$strong"
  service overridden "password requisite $module conf=$conf min=2 retry=2"
  expect "arguments override the file" \
    "$(lines "$new_prompt" "$(refusal 1 2)" "$new_prompt" "$retype_prompt" 'result: PAM_SUCCESS')" \
    "$work" overridden nobody "$weak" "$strong" "$strong"
  # The longest line there may be, 255 bytes, is a setting like any other.
  printf 'min=3 #%248s\n' '' >"$conf"
  service from_file_root "password requisite $module conf=$conf enforce_for_root"
  expect "a line of 255 bytes" \
    "$(lines "$new_prompt" "$(refusal 3 3 all-different)" "$new_prompt" "$(refusal 3 3 all-different)" "$new_prompt" "$(refusal 3 3 all-different)" \
      'result: PAM_MAXTRIES')" \
    "$work" from_file_root nobody "$strong" "$strong" "$strong"

  # Fails closed, naming the file, the line and why.
  local entry line reason
  local cases=(
    $'debug\nmin=9|bad setting in CONF line 2: min=9: min takes a whole number from 1 to 6'
    $'# retry=2\nretry=0x2|bad setting in CONF line 2: retry=0x2: retry takes a whole number from 1 to 100'
    'bogus|unknown setting in CONF line 1: bogus'
    'min = 3|unknown setting in CONF line 1: min = 3'
    'use_authtok|unknown setting in CONF line 1: use_authtok'
    "conf=$work/other.conf|unknown setting in CONF line 1: conf=$work/other.conf"
    "$(printf 'min=3 #%249s' '')|CONF line 1: longer than 255 bytes"
  )
  for entry in "${cases[@]}"; do
    line=${entry%%|*}
    reason=${entry#*|}
    printf '%s\n' "$line" >"$conf"
    expect "the file holding '${line:0:20}'" \
      "$(lines "syslog: pam_phrasemeter(from_file:chauthtok): ${reason//CONF/$conf}" "$misconfigured" \
        'result: PAM_SERVICE_ERR')" \
      "$work" from_file nobody "$strong" "$strong"
  done
  printf 'min=3\0\n' >"$conf"
  expect "a NUL byte in the file" \
    "$(lines "syslog: pam_phrasemeter(from_file:chauthtok): $conf line 1: holds a NUL byte" "$misconfigured" \
      'result: PAM_SERVICE_ERR')" \
    "$work" from_file nobody "$strong" "$strong"

  service missing "password requisite $module conf=$work/missing.conf"
  expect "a file named by conf= that is missing" \
    "$(lines "syslog: pam_phrasemeter(missing:chauthtok): cannot open $work/missing.conf: No such file or directory" \
      "$misconfigured" 'result: PAM_SERVICE_ERR')" \
    "$work" missing nobody "$strong" "$strong"
  service relative "password requisite $module conf=phrasemeter.conf"
  expect "conf= with a relative path" \
    "$(lines "syslog: pam_phrasemeter(relative:chauthtok): bad argument conf=phrasemeter.conf: conf takes a file's absolute path" \
      "$misconfigured" 'result: PAM_SERVICE_ERR')" \
    "$work" relative nobody "$strong" "$strong"
  # What a settings file's bytes can do to the log: nothing. Each byte that
  # is not printable ASCII is spelled out, so that no escape sequence or
  # carriage return reaches it raw.
  printf 'min=3\033[2J\r session opened for user root\n' >"$conf"
  expect "a line holding ESC and CR" \
    "$(lines "syslog: pam_phrasemeter(from_file:chauthtok): bad setting in $conf line 1: min=3\\x1b[2J\\x0d session opened for user root: min takes a whole number from 1 to 6" \
      "$misconfigured" 'result: PAM_SERVICE_ERR')" \
    "$work" from_file nobody "$strong" "$strong"

  # A file that someone other than its owner could write, or that is no
  # regular file, sets nothing: the change fails closed, and a FIFO is never
  # waited on.
  service folder "password requisite $module conf=$work"
  expect "a folder for a file" \
    "$(lines "syslog: pam_phrasemeter(folder:chauthtok): refused $work: not a regular file" \
      "$misconfigured" 'result: PAM_SERVICE_ERR')" \
    "$work" folder nobody "$strong" "$strong"
  mkfifo "$work/fifo.conf"
  service fifo "password requisite $module conf=$work/fifo.conf"
  as_user="timeout 20" expect "a FIFO for a file" \
    "$(lines "syslog: pam_phrasemeter(fifo:chauthtok): refused $work/fifo.conf: not a regular file" \
      "$misconfigured" 'result: PAM_SERVICE_ERR')" \
    "$work" fifo nobody "$strong" "$strong"
  local mode
  for mode in 0666 0620 0602; do
    printf 'min=1\n' >"$conf"
    chmod "$mode" "$conf"
    expect "a file of mode $mode" \
      "$(lines "syslog: pam_phrasemeter(from_file:chauthtok): refused $conf: writable by its group or by others (mode $mode)" \
        "$misconfigured" 'result: PAM_SERVICE_ERR')" \
      "$work" from_file nobody "$strong" "$strong"
  done
  chmod 644 "$conf"
  if ((EUID == 0)); then
    chown nobody "$conf"
    expect "a file owned by another user" \
      "$(lines "syslog: pam_phrasemeter(from_file:chauthtok): refused $conf: owned by uid $(id -u nobody), neither root nor the user the module runs as" \
        "$misconfigured" 'result: PAM_SERVICE_ERR')" \
      "$work" from_file nobody "$strong" "$strong"
    chown root "$conf"
  else
    echo "skipped: a file owned by another user, which only root can make"
  fi

  # The system's file, where there is none, leaves the defaults.
  if [[ -e /etc/security/phrasemeter.conf ]]; then
    echo "skipped: a missing system settings file, as this machine has /etc/security/phrasemeter.conf"
  else
    service system "password requisite $module retry=1 enforce_for_root"
    expect "no system settings file: the defaults" \
      "$(lines "$new_prompt" "$(refusal 2 2)" 'result: PAM_MAXTRIES')" \
      "$work" system nobody password password
  fi

  local driver=$driver module=$module
  if readable_by_nobody; then
    printf 'min=3\n' >"$conf"
    chmod 600 "$conf"
    service private "password requisite $module conf=$conf"
    local as_user="setpriv --reuid=nobody --regid=nogroup --clear-groups"
    expect "a file the user cannot read" \
      "$(lines "syslog: pam_phrasemeter(private:chauthtok): cannot open $conf: Permission denied" \
        "$misconfigured" 'result: PAM_SERVICE_ERR')" \
      "$work" private nobody "$strong" "$strong"
  fi
}

# What the module file itself shows: one exported function, nothing needed
# beyond libpam and the C and C++ runtimes, no way for a C++ exception to
# start or pass through it, and relocations read-only once loaded.
module_file() {
  check_loaded_module "$module" pam_sm_chauthtok libpam.so.0
}

# A real PAM client, with the service file bind-mounted over /etc/pam.d in
# a private mount namespace, so that the system's own files are untouched.
pamtester_run() {
  if ! unshare -m true 2>/dev/null; then
    echo "skipped: mount namespaces are not allowed here"
    return
  fi
  local undefined
  undefined=$(nm -D --undefined-only "$module")
  if [[ $undefined == *__asan_init* || $undefined == *__tsan_init* ]]; then
    echo "skipped: a sanitized module loads only into a sanitized program, and pamtester is not one"
    return
  fi
  mkdir "$work/pam.d"
  printf 'password requisite %s enforce_for_root\n' "$module" >"$work/pam.d/phrasemeter-test"
  local status
  # shellcheck disable=SC2016  # expanded by the inner shell
  printf '%s\n' "$weak" "$strong" "$strong" |
    unshare -m bash -c 'mount --bind "$1" /etc/pam.d && exec pamtester -v phrasemeter-test nobody chauthtok' \
      pamtester "$work/pam.d" >"$work/pamtester.out" 2>&1
  status=$?
  printf '%s\n' "$(cat "$work/pamtester.out")" >>"$work/all-transcripts"
  [[ $status == 0 ]] || fail "pamtester: status $status: $(cat "$work/pamtester.out")"
  grep -qF "BAD PASSWORD: the password has 1 bit of entropy per byte; more than 2 is needed." \
    "$work/pamtester.out" || fail "pamtester: no refusal of the weak password: $(cat "$work/pamtester.out")"
  grep -q "authentication token altered successfully" "$work/pamtester.out" ||
    fail "pamtester: the strong password was not accepted: $(cat "$work/pamtester.out")"
  # Weak at every try: the retries are used up, in libpam's words.
  # shellcheck disable=SC2016  # expanded by the inner shell
  printf '%s\n' "$weak" "$weak" "$weak" |
    unshare -m bash -c 'mount --bind "$1" /etc/pam.d && exec pamtester -v phrasemeter-test nobody chauthtok' \
      pamtester "$work/pam.d" >"$work/pamtester.out" 2>&1
  status=$?
  printf '%s\n' "$(cat "$work/pamtester.out")" >>"$work/all-transcripts"
  [[ $status != 0 ]] && grep -q "Have exhausted maximum number of retries for service" "$work/pamtester.out" ||
    fail "pamtester, weak three times: status $status: $(cat "$work/pamtester.out")"
  [[ -z $(ls "$work/pam.d" | grep -v '^phrasemeter-test$') && ! -e /etc/pam.d/phrasemeter-test ]] ||
    fail "pamtester: the system's /etc/pam.d saw the test's service"
}

"$group"

# No prompt, message or log line holds any piece of a password.
check_no_piece_shown "a transcript" "$work/all-transcripts" -- "$strong" "$weak" "$equal" "$other_strong" \
  "$short_distinct"

finish "$group"
