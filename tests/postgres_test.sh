#!/usr/bin/env bash
# Tests of the PostgreSQL module through a real server of the test's own:
# initdb into a temporary folder, the server run as an unprivileged user
# (as root, nobody), listening only on a Unix socket in that folder, with
# PostgreSQL's passwordcheck and the module preloaded. Statements go through
# psql, and what psql shows is checked exactly. The machine's own clusters
# are never used.
# Usage: postgres_test.sh PG_CONFIG MODULE GROUP, GROUP being one of the
# functions below.
set -uo pipefail
pg_config=$1
module=$2
group=$3
# shellcheck source=checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
# shellcheck source=loaded_module.sh
source "$(dirname "${BASH_SOURCE[0]}")/loaded_module.sh"
# shellcheck source=pieces_shown.sh
source "$(dirname "${BASH_SOURCE[0]}")/pieces_shown.sh"

bindir=$("$pg_config" --bindir) || exit 1
# psql and libpq read these; none of the caller's may lead to another server.
while read -r name; do
  unset "$name"
done < <(compgen -e | grep '^PG')
# psql's own prompts, in the words the checks expect.
export LC_ALL=C

make_work_folder 755
server_pid=""
# A fast shutdown, and a kill should the server not be down within a minute.
stop_server() {
  if [[ -n $server_pid ]]; then
    "${run_as[@]}" "$bindir/pg_ctl" stop -D "$data" -m fast -t 60 -s >/dev/null 2>&1 ||
      kill -KILL "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
    server_pid=""
  fi
}
before_removal() {
  stop_server
}
trap 'exit 1' HUP INT TERM

# The server refuses to run as root. Its folder belongs to the user it runs
# as; the build folder may be private, so the module is copied out of it.
# --pdeathsig stops the server should this script die without its trap.
run_as=(setpriv --pdeathsig INT)
if ((EUID == 0)); then
  run_as+=(--reuid=nobody --regid="$(id -g nobody)" --clear-groups)
fi
mkdir "$work/lib" "$work/server"
cp "$module" "$work/lib/phrasemeter.so"
chmod 644 "$work/lib/phrasemeter.so"
((EUID == 0)) && chown nobody "$work/server"
chmod 700 "$work/server"
data="$work/server/data"
socket_dir="$work/server"
log="$work/server.log"

# Distinctive passwords that PostgreSQL's passwordcheck accepts (8 or more
# characters, letters and others, not the role's name), so that every
# refusal of them is this module's. Measures 1, 2, 3 and 4.
weak='qq77qq77qq77'
equal='wk4#wk4#'
strong='Xq7#Vw9!Lm2$'
stronger='Tz4&Rp8@Kd1^Gy6%'
# Refused by passwordcheck: letters only (measure 3); too short (measure 2,
# tried at a minimum of 1).
letters_only='QwErTyUiOpAs'
short='Xq7#Vw'
all_passwords=("$weak" "$equal" "$strong" "$stronger" "$letters_only" "$short")

initdb_cluster() {
  "${run_as[@]}" "$bindir/initdb" -D "$data" -U admin --auth=trust --no-locale -E UTF8 \
    --no-sync >"$work/initdb.log" 2>&1 || {
    fail "initdb: $(cat "$work/initdb.log")"
    exit 1
  }
}

# start_server LIBRARIES [SETTING=VALUE...]: the server, with LIBRARIES
# preloaded (found in the module's folder, then the server's own), until it
# accepts connections.
start_server() {
  local libraries=$1
  shift
  local settings=(listen_addresses= "unix_socket_directories=$socket_dir"
    unix_socket_permissions=0700 port=65432 "dynamic_library_path=$work/lib:\$libdir"
    "shared_preload_libraries=$libraries" log_min_messages=debug1
    "log_line_prefix=%m [%p] " fsync=off "$@")
  local options=()
  for setting in "${settings[@]}"; do
    options+=(-c "$setting")
  done
  "${run_as[@]}" "$bindir/postgres" -D "$data" "${options[@]}" >>"$log" 2>&1 &
  server_pid=$!
  for ((i = 0; i < 600; i++)); do
    if "$bindir/pg_isready" -q -h "$socket_dir" -p 65432; then
      return
    fi
    if ! kill -0 "$server_pid" 2>/dev/null; then
      server_pid=""
      fail "the server did not start: $(cat "$log")"
      exit 1
    fi
    sleep 0.1
  done
  fail "the server did not accept connections within a minute: $(cat "$log")"
  exit 1
}

# sql ROLE STATEMENT...: runs the statements in one session as ROLE and
# prints what psql shows, then the SQLSTATE of the last statement.
sql() {
  local role=$1
  shift
  local commands=()
  for statement in "$@"; do
    commands+=(-c "$statement")
  done
  "$bindir/psql" -X -q -h "$socket_dir" -p 65432 -U "$role" -d postgres -v VERBOSITY=default \
    "${commands[@]}" -c '\echo SQLSTATE :SQLSTATE' 2>&1
}

# expect NAME EXPECTED ROLE STATEMENT...: runs sql and compares what psql
# showed with EXPECTED.
expect() {
  local name=$1 expected=$2
  shift 2
  local transcript
  transcript=$(sql "$@")
  printf '%s\n' "$transcript" >>"$work/all-transcripts"
  [[ $transcript == "$expected" ]] ||
    fail "$name: psql showed:"$'\n'"$transcript"$'\n'"--- expected:"$'\n'"$expected"
}

# The query's value alone.
value() {
  "$bindir/psql" -X -q -At -h "$socket_dir" -p 65432 -U admin -d postgres -c "$1" 2>&1
}

lines() { printf '%s\n' "$@"; }

# too_weak MEASURE MINIMUM: what psql shows of the refusal.
too_weak() {
  local unit=bits
  [[ $1 == 1 ]] && unit=bit
  lines 'ERROR:  password is too weak' \
    "DETAIL:  The password has $1 $unit of entropy per byte; more than $2 is needed." \
    'HINT:  Length alone does not raise this measure: use more different characters.'
}
# The same, for the last statement of a session.
refusal() { lines "$(too_weak "$@")" 'SQLSTATE 22023'; }
accepted='SQLSTATE 00000'

# The stored password of ROLE, a SCRAM-SHA-256 hash once one was set.
stored() { value "SELECT rolpassword FROM pg_authid WHERE rolname = '$1'"; }

roles() {
  expect "CREATE ROLE, weak: refused" "$(refusal 1 2)" admin "CREATE ROLE alice LOGIN PASSWORD '$weak'"
  [[ -z $(value "SELECT 1 FROM pg_roles WHERE rolname = 'alice'") ]] ||
    fail "a refused CREATE ROLE made the role"
  expect "CREATE ROLE, equal to the minimum: refused" "$(refusal 2 2)" admin \
    "CREATE ROLE alice LOGIN PASSWORD '$equal'"
  expect "CREATE ROLE, strong: made" "$accepted" admin "CREATE ROLE alice LOGIN PASSWORD '$strong'"
  local before
  before=$(stored alice)
  [[ $before == SCRAM-SHA-256\$* ]] || fail "no password was stored for alice: $before"
  expect "ALTER ROLE, weak: refused" "$(refusal 1 2)" admin "ALTER ROLE alice PASSWORD '$weak'"
  [[ $(stored alice) == "$before" ]] || fail "a refused ALTER ROLE changed the password"
  expect "ALTER ROLE, strong: changed" "$accepted" admin "ALTER ROLE alice PASSWORD '$stronger'"
  [[ $(stored alice) != "$before" ]] || fail "an accepted ALTER ROLE kept the old password"
  # A role changing its own password is judged the same way.
  expect "ALTER ROLE by the role itself, weak: refused" "$(refusal 1 2)" alice \
    "ALTER ROLE alice PASSWORD '$weak'"
  expect "ALTER ROLE by the role itself, strong: changed" "$accepted" alice \
    "ALTER ROLE alice PASSWORD '$strong'"
  # A role made or changed with no password is not asked about one.
  expect "CREATE ROLE without a password" "$accepted" admin "CREATE ROLE bob LOGIN" \
    "ALTER ROLE bob PASSWORD NULL"
}

settings() {
  expect "the defaults" "$(lines 2 off "$accepted")" admin '\pset tuples_only on' \
    '\pset format unaligned' 'SHOW phrasemeter.min_entropy' 'SHOW phrasemeter.reject_encrypted'
  expect "a superuser lowers the minimum for the session" "$accepted" admin \
    "SET phrasemeter.min_entropy = 1" "CREATE ROLE carol LOGIN PASSWORD '$equal'"
  expect "a superuser raises the minimum for the session" "$(refusal 3 3)" admin \
    "SET phrasemeter.min_entropy = 3" "ALTER ROLE carol PASSWORD '$strong'"
  expect "at 3, a password measuring 4 passes" "$accepted" admin \
    "SET phrasemeter.min_entropy = 3" "ALTER ROLE carol PASSWORD '$stronger'"

  # A role that may make roles, but is no superuser.
  expect "a role with CREATEROLE" "$accepted" admin "CREATE ROLE dave LOGIN CREATEROLE"
  local denied='ERROR:  permission denied to set parameter "phrasemeter.min_entropy"'
  expect "a non-superuser cannot lower the minimum" \
    "$(lines "$denied" "$(refusal 2 2)")" dave \
    "SET phrasemeter.min_entropy = 1" "CREATE ROLE erin LOGIN PASSWORD '$equal'"
  expect "nor switch the check of hashes" \
    "$(lines 'ERROR:  permission denied to set parameter "phrasemeter.reject_encrypted"' "$(refusal 2 2)")" \
    dave "SET phrasemeter.reject_encrypted = on" "CREATE ROLE erin LOGIN PASSWORD '$equal'"
  expect "nor set it for itself" "$(lines "$denied" 'SQLSTATE 42501')" dave \
    "ALTER ROLE dave SET phrasemeter.min_entropy = 1"
  local connect
  connect=$(PGOPTIONS='-c phrasemeter.min_entropy=1' "$bindir/psql" -X -q -h "$socket_dir" \
    -p 65432 -U dave -d postgres -c 'SELECT 1' 2>&1)
  [[ $connect == *'FATAL:  permission denied to set parameter "phrasemeter.min_entropy"' ]] ||
    fail "a non-superuser set the minimum in the connection's options: $connect"
  expect "a non-superuser's strong password" "$accepted" dave "CREATE ROLE erin LOGIN PASSWORD '$strong'"

  # Reloadable: ALTER SYSTEM and a reload change it for every new session.
  expect "ALTER SYSTEM and a reload" "$(lines t "$accepted")" admin '\pset tuples_only on' '\pset format unaligned' \
    "ALTER SYSTEM SET phrasemeter.min_entropy = 3" 'SELECT pg_reload_conf()'
  wait_for_setting 3
  expect "the reloaded minimum" "$(refusal 3 3)" dave "ALTER ROLE erin PASSWORD '$strong'"
  expect "ALTER SYSTEM RESET" "$(lines t "$accepted")" admin '\pset tuples_only on' '\pset format unaligned' \
    "ALTER SYSTEM RESET phrasemeter.min_entropy" 'SELECT pg_reload_conf()'
  wait_for_setting 2

  # Bad values, refused with the server's own messages.
  local statement message entry
  # The same message for SET and ALTER SYSTEM SET.
  local cases=(
    "phrasemeter.min_entropy = 0|ERROR:  0 is outside the valid range for parameter \"phrasemeter.min_entropy\" (1 .. 6)"
    "phrasemeter.min_entropy = 7|ERROR:  7 is outside the valid range for parameter \"phrasemeter.min_entropy\" (1 .. 6)"
    "phrasemeter.min_entropy = 9|ERROR:  9 is outside the valid range for parameter \"phrasemeter.min_entropy\" (1 .. 6)"
    "phrasemeter.min_entropy = -1|ERROR:  -1 is outside the valid range for parameter \"phrasemeter.min_entropy\" (1 .. 6)"
    "phrasemeter.min_entropy = word|ERROR:  invalid value for parameter \"phrasemeter.min_entropy\": \"word\""
    "phrasemeter.min_entropy = ''|ERROR:  invalid value for parameter \"phrasemeter.min_entropy\": \"\""
    "phrasemeter.reject_encrypted = maybe|ERROR:  parameter \"phrasemeter.reject_encrypted\" requires a Boolean value"
  )
  for entry in "${cases[@]}"; do
    statement=${entry%%|*}
    message=${entry#*|}
    expect "SET $statement" "$(lines "$message" 'SQLSTATE 22023')" admin "SET $statement"
    expect "ALTER SYSTEM SET $statement" "$(lines "$message" 'SQLSTATE 22023')" admin \
      "ALTER SYSTEM SET $statement"
  done
  # A misspelt name: the module reserves its prefix.
  expect "SET of a name the module does not define" \
    "$(lines 'ERROR:  invalid configuration parameter name "phrasemeter.min_entropi"' \
      'DETAIL:  "phrasemeter" is a reserved prefix.' 'SQLSTATE 42602')" admin \
    "SET phrasemeter.min_entropi = 3"
  expect "ALTER SYSTEM SET of a name the module does not define" \
    "$(lines 'ERROR:  unrecognized configuration parameter "phrasemeter.min_entropi"' 'SQLSTATE 42704')" \
    admin "ALTER SYSTEM SET phrasemeter.min_entropi = 3"
  expect "the minimum after the bad values" "$(refusal 2 2)" admin \
    "CREATE ROLE frank LOGIN PASSWORD '$equal'"

  # In the configuration file: a reload keeps the value in force, and a
  # start falls back to the default, each with the server's own message.
  printf 'phrasemeter.min_entropy = 3\n' >>"$data/postgresql.conf"
  value 'SELECT pg_reload_conf()' >/dev/null
  wait_for_setting 3
  printf 'phrasemeter.min_entropy = 9\n' >>"$data/postgresql.conf"
  value 'SELECT pg_reload_conf()' >/dev/null
  wait_for_log 'LOG:  9 is outside the valid range for parameter "phrasemeter.min_entropy" (1 .. 6)'
  [[ $(value 'SHOW phrasemeter.min_entropy') == 3 ]] || fail "a bad value at a reload changed the minimum"
  stop_server
  start_server passwordcheck,phrasemeter
  grep -qF 'WARNING:  9 is outside the valid range for parameter "phrasemeter.min_entropy" (1 .. 6)' "$log" ||
    fail "no warning at the start for the bad value"
  [[ $(value 'SHOW phrasemeter.min_entropy') == 2 ]] || fail "a bad value at the start did not leave the default"
  # But the default may be weaker than what was meant: until the value is
  # corrected and reloaded, no password can be set.
  grep -qF 'WARNING:  phrasemeter refuses every password change until phrasemeter.min_entropy is corrected' "$log" ||
    fail "no warning at the start that password changes are refused"
  expect "a bad minimum at the start: a strong password refused" \
    "$(misconfigured phrasemeter.min_entropy)" admin "ALTER ROLE erin PASSWORD '$stronger'"
  sed -i '$d' "$data/postgresql.conf"
  value 'SELECT pg_reload_conf()' >/dev/null
  wait_for_setting 3
  expect "the minimum corrected and reloaded" "$(lines "$(too_weak 3 3)" "$accepted")" admin \
    "ALTER ROLE erin PASSWORD '$strong'" "ALTER ROLE erin PASSWORD '$stronger'"

  # Both bad, each line then removed instead of corrected: the refusal
  # lasts until neither is left.
  printf 'phrasemeter.reject_encrypted = maybe\nphrasemeter.min_entropy = 0\n' >>"$data/postgresql.conf"
  stop_server
  start_server passwordcheck,phrasemeter
  expect "both bad at the start: a strong password refused" \
    "$(misconfigured phrasemeter.min_entropy)" admin "ALTER ROLE erin PASSWORD '$stronger'"
  sed -i '/^phrasemeter.reject_encrypted = maybe$/d' "$data/postgresql.conf"
  value 'SELECT pg_reload_conf()' >/dev/null
  wait_for_log 'parameter "phrasemeter.reject_encrypted" removed from configuration file, reset to default'
  expect "the bad reject_encrypted removed: still refused for the minimum" \
    "$(misconfigured phrasemeter.min_entropy)" admin "ALTER ROLE erin PASSWORD '$stronger'"
  sed -i '/^phrasemeter.min_entropy = 0$/d' "$data/postgresql.conf"
  value 'SELECT pg_reload_conf()' >/dev/null
  wait_for_setting 3
  expect "both lines removed and reloaded" "$accepted" admin "ALTER ROLE erin PASSWORD '$stronger'"
}

# misconfigured SETTING: what psql shows of a refusal while SETTING holds
# a value from the server's start that the module could not take.
misconfigured() {
  lines 'ERROR:  password strength checking is misconfigured' \
    "DETAIL:  The server's configuration gives $1 a value that phrasemeter cannot take, so no password can be set." \
    'HINT:  Correct the value and reload the configuration, as with SELECT pg_reload_conf().' 'SQLSTATE F0000'
}

# wait_for_setting VALUE: until a new session sees phrasemeter.min_entropy at
# VALUE (a reload reaches the server a moment after pg_reload_conf returns).
wait_for_setting() {
  for ((i = 0; i < 100; i++)); do
    [[ $(value 'SHOW phrasemeter.min_entropy') == "$1" ]] && return
    sleep 0.1
  done
  fail "phrasemeter.min_entropy did not become $1"
}

wait_for_log() {
  for ((i = 0; i < 100; i++)); do
    grep -qF -- "$1" "$log" && return
    sleep 0.1
  done
  fail "the server log never showed: $1"
}

# change_password ROLE PASSWORD [STATEMENT...]: psql's \password, after the
# statements, in one session, with the password typed twice. Without a
# controlling terminal psql reads it from standard input.
change_password() {
  local role=$1 password=$2
  shift 2
  local commands=()
  for statement in "$@"; do
    commands+=(-c "$statement")
  done
  printf '%s\n%s\n' "$password" "$password" |
    setsid -w "$bindir/psql" -X -q -h "$socket_dir" -p 65432 -U admin -d postgres \
      -v VERBOSITY=default "${commands[@]}" -c "\\password $role" 2>&1
}

encrypted() {
  local prompts
  prompts=$(lines 'Enter new password for user "grace": ' 'Enter it again: ')
  expect "a role for hashes" "$accepted" admin "CREATE ROLE grace LOGIN PASSWORD '$strong'"
  # \password hashes on the client: the weak password is never seen.
  local transcript
  transcript=$(change_password grace "$weak")
  printf '%s\n' "$transcript" >>"$work/all-transcripts"
  [[ $transcript == "$prompts" ]] || fail "\\password, reject_encrypted off: $transcript"
  local scram
  scram=$(stored grace)
  [[ $scram == SCRAM-SHA-256\$* ]] || fail "\\password stored no SCRAM hash: $scram"

  # The same hash, sent by hand.
  expect "a SCRAM hash, reject_encrypted off: set" "$accepted" admin \
    "CREATE ROLE heidi LOGIN PASSWORD '$scram'"
  [[ $(stored heidi) == "$scram" ]] || fail "the SCRAM hash was not stored as sent"
  local refused_scram
  refused_scram=$(lines 'ERROR:  password is already encrypted, so its strength cannot be measured' \
    'DETAIL:  The password arrived as a SCRAM-SHA-256 hash, and phrasemeter.reject_encrypted is on.' \
    "HINT:  Set the password in plain text, as in ALTER ROLE name PASSWORD '...', for the server to hash it itself; psql's \\password sends a hash.")
  expect "a SCRAM hash, reject_encrypted on: refused" "$(lines "$refused_scram" 'SQLSTATE 22023')" admin \
    "SET phrasemeter.reject_encrypted = on" "CREATE ROLE ivan LOGIN PASSWORD '$scram'"
  transcript=$(change_password grace "$strong" "SET phrasemeter.reject_encrypted = on")
  printf '%s\n' "$transcript" >>"$work/all-transcripts"
  [[ $transcript == "$(lines "$prompts" "$refused_scram")" ]] ||
    fail "\\password, reject_encrypted on: $transcript"
  [[ $(stored grace) == "$scram" ]] || fail "a refused \\password changed the password"
  expect "reject_encrypted on, plain text: still judged" "$(lines "$(too_weak 1 2)" "$accepted")" admin \
    "SET phrasemeter.reject_encrypted = on" "ALTER ROLE grace PASSWORD '$weak'" \
    "ALTER ROLE grace PASSWORD '$stronger'"

  # MD5, which the server still accepts when password_encryption asks for it.
  transcript=$(change_password judy "$weak" "CREATE ROLE judy LOGIN" "SET password_encryption = md5")
  local md5
  md5=$(stored judy)
  [[ $md5 =~ ^md5[0-9a-f]{32}$ ]] || fail "\\password stored no MD5 hash: $md5 ($transcript)"
  expect "an MD5 hash, reject_encrypted off: set" "$accepted" admin \
    "ALTER ROLE judy PASSWORD '$md5'"
  expect "an MD5 hash, reject_encrypted on: refused" \
    "$(lines "${refused_scram/SCRAM-SHA-256 hash/MD5 hash}" 'SQLSTATE 22023')" admin \
    "SET phrasemeter.reject_encrypted = on" "ALTER ROLE judy PASSWORD '$md5'"

  # In the configuration, for every session.
  expect "reject_encrypted on for all" "$(lines t "$accepted")" admin '\pset tuples_only on' '\pset format unaligned' \
    "ALTER SYSTEM SET phrasemeter.reject_encrypted = on" 'SELECT pg_reload_conf()'
  for ((i = 0; i < 100; i++)); do
    [[ $(value 'SHOW phrasemeter.reject_encrypted') == on ]] && break
    sleep 0.1
  done
  expect "reject_encrypted on by the configuration: refused" "$(lines "$refused_scram" 'SQLSTATE 22023')" \
    admin "CREATE ROLE ivan LOGIN PASSWORD '$scram'"
}

# passwordcheck's own refusals; each password here passes this module.
passwordcheck_refusals() {
  expect "$1: letters only, refused by passwordcheck" \
    "$(lines 'ERROR:  password must contain both letters and nonletters' 'SQLSTATE 22023')" admin \
    "CREATE ROLE mallory LOGIN PASSWORD '$letters_only'"
  expect "$1: too short, refused by passwordcheck" \
    "$(lines 'ERROR:  password is too short' 'SQLSTATE 22023')" admin \
    "SET phrasemeter.min_entropy = 1" "CREATE ROLE mallory LOGIN PASSWORD '$short'"
  expect "$1: the role's name in it, refused by passwordcheck" \
    "$(lines 'ERROR:  password must not contain user name' 'SQLSTATE 22023')" admin \
    "CREATE ROLE mallory LOGIN PASSWORD 'Xq7#mallory!'"
  expect "$1: weak, refused by this module" "$(refusal 1 2)" admin \
    "CREATE ROLE mallory LOGIN PASSWORD '$weak'"
  expect "$1: strong, made" "$accepted" admin "CREATE ROLE mallory LOGIN PASSWORD '$strong'"
  [[ -n $(value "SELECT 1 FROM pg_roles WHERE rolname = 'mallory'") ]] || fail "$1: mallory was not made"
  value 'DROP ROLE mallory' >/dev/null
}

stacking() {
  passwordcheck_refusals "passwordcheck loaded first"
  # Weak and too short: passwordcheck, called first, refuses it.
  expect "passwordcheck first, refused by both: passwordcheck's refusal" \
    "$(lines 'ERROR:  password is too short' 'SQLSTATE 22023')" admin \
    "CREATE ROLE mallory LOGIN PASSWORD 'qq77'"
  stop_server
  start_server phrasemeter,passwordcheck
  passwordcheck_refusals "this module loaded first"
  expect "this module first, refused by both: this module's refusal" "$(refusal 1 2)" admin \
    "CREATE ROLE mallory LOGIN PASSWORD 'qq77'"
}

# What the module file itself shows: two exported functions, nothing needed
# beyond the C and C++ runtimes, no way for a C++ exception to start or pass
# through it, and relocations read-only once loaded.
module_file() {
  check_loaded_module "$module" "Pg_magic_func _PG_init" ""
}

if [[ $group != module_file ]]; then
  undefined=$(nm -D --undefined-only "$module")
  if [[ $undefined == *__asan_init* || $undefined == *__tsan_init* ]]; then
    # Preloading the sanitizer's runtime into the server hangs it at start.
    echo "skipped: a sanitized module loads only into a sanitized program, and the server is not one"
    exit 0
  fi
  initdb_cluster
  start_server passwordcheck,phrasemeter
fi
"$group"
if [[ -n $server_pid ]]; then
  # An error of another kind, whose statement the server logs as it logs
  # every failed statement's at its default settings.
  value 'SELECT no_such_function()' >/dev/null
fi
stop_server

if [[ -f $log ]]; then
  grep -q 'DEBUG:  loaded library "phrasemeter"' "$log" || fail "the server log is not at debug1, or the module was not loaded"
  grep -q '\] STATEMENT:  SELECT no_such_function()' "$log" ||
    fail "the server logged no statement: the check below would not show one that holds a password"
  # This module's refusals leave their statements out of the log;
  # passwordcheck's do not, and those lines are its own.
  awk '/\] ERROR:  password (must|is too short)/ { skip = 1; print; next }
    skip && /\] STATEMENT:  / { skip = 0; next }
    { skip = 0; print }' "$log" >"$work/server-log"
fi
# No message, detail, hint or log line holds any piece of a password.
check_no_piece_shown "a transcript or the server log" "$work/all-transcripts" \
  "$work/server-log" -- "${all_passwords[@]}"

finish "$group"
