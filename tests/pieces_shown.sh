# The check that nothing a test captured shows a secret, for the test
# scripts, which source this file and define `fail`.
#
# check_no_piece_shown WHAT FILE... -- SECRET...: fails, saying that WHAT
# shows it, for every piece of 4 bytes of a SECRET that one of the FILEs
# holds; a FILE that does not exist holds nothing.
check_no_piece_shown() {
  local what=$1 files=() secret i
  shift
  while [[ $1 != -- ]]; do
    [[ -e $1 ]] && files+=("$1")
    shift
  done
  shift
  ((${#files[@]})) || return 0
  for secret in "$@"; do
    for ((i = 0; i + 4 <= ${#secret}; i++)); do
      if grep -qaF -- "${secret:i:4}" "${files[@]}"; then
        fail "$what shows '${secret:i:4}', part of a secret"
      fi
    done
  done
}
