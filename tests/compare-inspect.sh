#!/usr/bin/env bash
# Runs the same korvel-inspect commands with the native tool and with the
# Windows tool (through the given runner, e.g. Wine) on the test model
# library, and fails when the outputs or exit statuses differ.
#
#   compare-inspect.sh NATIVE_INSPECT NATIVE_LIB WINDOWS_LIB RUNNER... WINDOWS_INSPECT
#
# Line ends are normalised, and so are object addresses, which the report
# prints for operands outside the object it describes. Exits 77 (skipped)
# when there is no native build to compare with.
set -uo pipefail
[ $# -ge 4 ] || { echo "usage: $0 NATIVE_INSPECT NATIVE_LIB WINDOWS_LIB RUNNER... WINDOWS_INSPECT" >&2; exit 2; }
native=$1 nativeLib=$2 winLib=$3
shift 3
if [ ! -x "$native" ] || [ ! -f "$nativeLib" ]; then
    echo "no native build to compare with ($native, $nativeLib): build the default preset first"
    exit 77
fi

normalise() { tr -d '\r' | sed -E 's/, (0x)?[0-9A-Fa-f]{6,}\)/, ADDRESS)/g'; }

cases=(
    "--components WATER,ETHANOL --set WITHSUB=Yes TESTVOL"
    "--components A,B --set WITHSUB=Yes --set GAIN=0.25 --json TESTVOL"
    "--components A,B,C TESTMAIN"
    "--components A BROKEN"
)
failed=0
for c in "${cases[@]}"; do
    # shellcheck disable=SC2086  # each case is a list of words
    n=$("$native" --lib "$nativeLib" $c 2>&1 | normalise; echo "exit ${PIPESTATUS[0]}")
    # shellcheck disable=SC2086
    w=$("$@" --lib "$winLib" $c 2>&1 | normalise; echo "exit ${PIPESTATUS[0]}")
    if [ "$n" == "$w" ]; then
        echo "same: korvel-inspect $c ($(wc -l <<<"$n") lines)"
    else
        echo "DIFFERENT: korvel-inspect $c"
        diff <(echo "$n") <(echo "$w") | head -n 40
        failed=1
    fi
done
exit $failed
