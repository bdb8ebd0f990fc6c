#!/usr/bin/env bash
# The phrasemeter program's throughput on a list of 20 million passphrases
# of 6 to 16 printable bytes (240 MB, drawn from a fixed seed), in memory
# (tmpfs), beside `wc -l` on the same file and `cat` copying the verdicts
# to another file there; every core on a list ten times as long (200
# million lines, 2.4 GB, from the same generator) beside `wc -l`; then the
# start-up cost of one passphrase through a pipe and of a 100-line file.
# Best of three runs each (of 200 for the start-up costs). Too long for CI's
# brief benchmark step: run it by hand.
# Usage: cli_throughput.sh PROGRAM [OTHER_PROGRAM], the other (an earlier
# build, say) measured beside PROGRAM for the start-up costs.
set -euo pipefail
program=$1
other=${2:-}
base=/dev/shm
[[ -d $base && -w $base ]] || base=${TMPDIR:-/tmp}
work=$(mktemp -d "$base/phrasemeter-throughput-XXXXXX")
trap 'rm -rf "$work"' EXIT

# generate LINES: each line a piece of a long random text, at a random place.
generate() {
  perl -e 'srand(20); my $text = join "", map { chr(33 + int(rand(94))) } 1 .. 1 << 20;
    for (1 .. $ARGV[0]) { print substr($text, int(rand((1 << 20) - 16)), 6 + int(rand(11))), "\n" }' "$1"
}
generate 20000000 >"$work/list"

# best COMMAND...: the shortest of three runs, in seconds.
best() {
  local shortest="" start took
  for _ in 1 2 3; do
    start=$EPOCHREALTIME
    "$@" || [[ $? == 1 ]]
    took=$(bc <<<"$EPOCHREALTIME - $start")
    if [[ -z $shortest ]] || (($(bc <<<"$took < $shortest"))); then
      shortest=$took
    fi
  done
  printf '%.3f' "$shortest"
}

count() { wc -l "$work/list" >/dev/null; }
verdicts() { "$program" --min 2 --jobs "$1" "$work/list" >"$work/verdicts"; }
discarded() { "$program" --min 2 --jobs "$1" "$work/list" >/dev/null; }
summary() { "$program" --min 2 --jobs "$1" --summary "$work/list" >/dev/null; }
copy() { cat "$work/verdicts" >"$work/copy"; }

cores=$(nproc)
wc_time=$(best count)
verdicts 1 || true
cat_time=$(best copy)
echo "load: $(uptime)"
echo
echo "| run | verdicts to tmpfs | verdicts to /dev/null | \`--summary\` |"
echo "| --- | --- | --- | --- |"
echo "| \`wc -l\` | $wc_time s | | |"
echo "| \`cat\` of the verdicts, tmpfs to tmpfs | $cat_time s | | |"
declare -A verdict_time discarded_time summary_time
for jobs in 1 2 4 8 "$cores"; do
  verdict_time[$jobs]=$(best verdicts "$jobs")
  discarded_time[$jobs]=$(best discarded "$jobs")
  summary_time[$jobs]=$(best summary "$jobs")
  echo "| \`--jobs $jobs\` | ${verdict_time[$jobs]} s | ${discarded_time[$jobs]} s | ${summary_time[$jobs]} s |"
done
echo
ratio() { printf '%.2f' "$(bc -l <<<"$1 / $2")"; }
echo "every core, --summary against wc -l: $(ratio "${summary_time[$cores]}" "$wc_time") (target at most 1.5)"
echo "every core, verdicts against wc -l plus cat: $(ratio "${verdict_time[$cores]}" "$(bc <<<"$wc_time + $cat_time")") (target at most 1.2)"
echo "--jobs 8 against --jobs 1, --summary: $(ratio "${summary_time[1]}" "${summary_time[8]}") times as fast (target at least 6)"
echo "--jobs 1, verdicts' speed against --summary's: $(ratio "${summary_time[1]}" "${discarded_time[1]}") to /dev/null, $(ratio "${summary_time[1]}" "${verdict_time[1]}") to tmpfs (target at least 0.8)"

generate 200000000 >"$work/long-list"
rm -f "$work/verdicts" "$work/copy"
long_count() { wc -l "$work/long-list" >/dev/null; }
long_summary() { "$program" --min 2 --summary "$work/long-list" >/dev/null; }
long_wc_time=$(best long_count)
long_summary_time=$(best long_summary)
echo "200 million lines, every core, --summary against wc -l: $long_summary_time s against $long_wc_time s, $(ratio "$long_summary_time" "$long_wc_time") (target at most 1.5)"
rm -f "$work/long-list"

seq 1 100 | sed 's/^/passphrase-/' >"$work/hundred"
# startup PROGRAM: the shortest time of a run, of 200, in milliseconds,
# for one passphrase through a pipe and for the 100-line file.
startup() {
  local one="" file="" start took
  for _ in $(seq 200); do
    start=$EPOCHREALTIME
    printf 'Xq7#Vw9!Lm2$' | "$1" --whole --quiet --min 3
    took=$(bc <<<"($EPOCHREALTIME - $start) * 1000")
    if [[ -z $one ]] || (($(bc <<<"$took < $one"))); then one=$took; fi
    start=$EPOCHREALTIME
    "$1" --min 3 "$work/hundred" >/dev/null || true
    took=$(bc <<<"($EPOCHREALTIME - $start) * 1000")
    if [[ -z $file ]] || (($(bc <<<"$took < $file"))); then file=$took; fi
  done
  printf '%.2f ms, %.2f ms' "$one" "$file"
}
echo
echo "start-up, one passphrase through a pipe and a 100-line file:"
echo "  $program: $(startup "$program")"
if [[ -n $other ]]; then
  echo "  $other: $(startup "$other")"
fi
