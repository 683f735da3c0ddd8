#!/usr/bin/env bash
# korvel-inspect started from a Unix shell, which opens a file sharing it
# with every other opener: Wine's, for the Windows tool, as MSYS2's and
# Cygwin's shells do on Windows. A --csv FILE that standard output or
# standard error goes to, or whose FILE.partial one of them goes to, is
# refused before the run, status 2, found by what the file is, not by its
# name; FILE stays as it was. A FILE.partial that the shell opens for
# another run's report while a run writes it (Wine's Unix shell opens it
# past the run's share mode) is read back: the run fails, status 1, FILE
# stays as it was and FILE.partial as the shell and that run left it. A
# FILE of the run's own is written, status 0.
#
#   inspect-stream-files.sh [RUNNER...] INSPECT
#
# Each row: what it is, the shell command (K runs the README's transient
# command, `steps` (2:10) its integration, with the options given, up to
# the model), the status wanted, the
# line wanted on standard error (in `err`, or in the file named after
# "in:"), and a check of the files after it.
set -uo pipefail
[ $# -ge 1 ] || { echo "usage: $0 [RUNNER...] INSPECT" >&2; exit 2; }
tool=("$@")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1

K() {
    "${tool[@]}" --components WATER --set HOTVALIDPHASES=Liquid-Only --set COLDVALIDPHASES=Liquid-Only \
        --set U.SPEC=Fixed --set A_EXCH=10 --set HOTOUTMODE=Dynamic --fix-inlets IN_H:F=100,T=150,P=6 \
        --fix-inlets IN_C:F=150,T=20,P=4 --integrate "${steps:-2:10}" --step-change IN_H.T=160 --summary "$@" KORVEL
}
starts() { [ "$(head -c ${#2} "$1" | tr -d '\r')" == "$2" ]; }
holds() { tr -d '\r' <"$1" | grep -qF -- "$2"; }
lacks() { ! tr -d '\r' <"$1" | grep -qF -- "$2"; }

rows=(
    "the file standard output goes to"
    "echo OLD > r.txt; K --csv r.txt > r.txt 2> err"
    2 "korvel-inspect: --csv: cannot write r.txt: standard output goes to that file"
    "lacks r.txt 'time [h]'"

    "the file standard output appends to"
    "echo OLD > r.txt; K --csv r.txt >> r.txt 2> err"
    2 "korvel-inspect: --csv: cannot write r.txt: standard output goes to that file"
    "starts r.txt OLD"

    "the file standard output goes to, by another name"
    ": > r.txt; ln r.txt h.csv; K --csv h.csv >> r.txt 2> err"
    2 "korvel-inspect: --csv: cannot write h.csv: standard output goes to that file"
    "lacks r.txt 'time [h]'"

    "the file standard error goes to"
    "K --csv e.txt > r.txt 2> e.txt"
    2 "in:e.txt korvel-inspect: --csv: cannot write e.txt: standard error goes to that file"
    "lacks e.txt 'time [h]'"

    "the side file standard output goes to"
    "echo OLD > c.csv; K --csv c.csv > c.csv.partial 2> err"
    2 "korvel-inspect: --csv: cannot write c.csv: standard output goes to c.csv.partial, the side file it is written to"
    "starts c.csv OLD && lacks c.csv.partial 'time [h]'"

    "another run's report sent to the side file while a run writes it"
    "echo OLD > c.csv; steps=2:20000 K --csv c.csv > r.txt 2> k1.err & p=\$!
     until grep -q 'integrate: step' k1.err || ! kill -0 \$p 2> /dev/null; do sleep 0.05; done
     K > c.csv.partial 2> err; wait \$p"
    1 "in:k1.err korvel-inspect: --csv: cannot write c.csv: c.csv.partial was written by another process while this run wrote it; c.csv is left as it was"
    "starts c.csv OLD && [ -e c.csv.partial ] && holds r.txt 'RESULT FAILED'"

    "a file of the run's own"
    "echo OLD > c.csv; K --csv c.csv > r.txt 2> err"
    0 ""
    "starts c.csv 'time [h],' && holds r.txt 'RESULT ok'"
)

failed=0
for ((i = 0; i < ${#rows[@]}; i += 5)); do
    what=${rows[i]} command=${rows[i + 1]} want=${rows[i + 2]} says=${rows[i + 3]} check=${rows[i + 4]}
    rm -rf ./* && : > err
    eval "$command"
    status=$?
    file=err
    if [[ $says == in:* ]]; then file=${says%% *} file=${file#in:} says=${says#* }; fi
    problem=""
    [ "$status" == "$want" ] || problem="status $status, not $want"
    if [ -z "$problem" ] && [ -n "$says" ] && ! holds "$file" "$says"; then problem="$file lacks: $says"; fi
    if [ -z "$problem" ] && [ -z "$says" ] && [ -s err ]; then problem="standard error: $(head -c 400 err)"; fi
    if [ -z "$problem" ] && ! eval "$check"; then problem="the files after it: not $check"; fi
    if [ -n "$problem" ]; then
        echo "FAILED: $what: $problem"
        failed=1
    else
        echo "ok: $what"
    fi
done
exit $failed
