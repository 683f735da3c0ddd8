#!/usr/bin/env bash
# Compares the exports of a model library with the names it should export.
#
#   check-exports.sh LIBRARY EXPECTED            check one library
#   check-exports.sh --self-test LIBRARY EXPECTED
#                                                show that the check passes on
#                                                the right list and fails on a
#                                                list with one name too few or
#                                                one name too many
#
# LIBRARY is an ELF shared object (its dynamic symbol table: defined symbols)
# or a Windows DLL (its export name table). EXPECTED lists one name a line;
# '#' starts a comment. Tools: $NM (default nm) for ELF, $OBJDUMP (default
# x86_64-w64-mingw32-objdump) for DLLs.
# Exit status: 0 when the sets are equal, 1 when they differ, 2 on errors.
set -euo pipefail

usage() { echo "usage: $0 [--self-test] LIBRARY EXPECTED" >&2; exit 2; }

# Prints the exported names of a library, sorted.
exports_of() {
    local lib=$1 magic
    magic=$(head -c 4 "$lib" | od -An -tx1 | tr -d ' \n')
    case "$magic" in
        7f454c46)  # ELF
            "${NM:-nm}" -D --defined-only "$lib" | awk 'NF >= 3 { print $NF }' ;;
        4d5a*)     # MZ: a PE image
            "${OBJDUMP:-x86_64-w64-mingw32-objdump}" -p "$lib" |
                awk '/^\[Ordinal\/Name Pointer\] Table/ { t = 1; next }
                     t && /^[[:space:]]*$/ { t = 0 }
                     t { print $NF }' ;;
        *) echo "check-exports: $lib: neither ELF nor PE" >&2; return 2 ;;
    esac | LC_ALL=C sort -u
}

expected_of() {
    sed -e 's/#.*//' -e 's/[[:space:]]//g' "$1" | grep -v '^$' | LC_ALL=C sort -u || true
}

# The non-empty lines of a text.
lines() { printf '%s\n' "$1" | grep -v '^$' || true; }

check() {
    local lib=$1 list=$2 actual wanted extra missing
    [ -f "$lib" ] || { echo "check-exports: no library $lib" >&2; return 2; }
    [ -f "$list" ] || { echo "check-exports: no list $list" >&2; return 2; }
    actual=$(exports_of "$lib") || return 2
    wanted=$(expected_of "$list")
    extra=$(LC_ALL=C comm -23 <(lines "$actual") <(lines "$wanted"))
    missing=$(LC_ALL=C comm -13 <(lines "$actual") <(lines "$wanted"))
    if [ -z "$extra" ] && [ -z "$missing" ]; then
        echo "$(basename "$lib"): $(lines "$actual" | wc -l) exports, as listed in $(basename "$list")"
        return 0
    fi
    lines "$extra" | sed 's/^/unexpected export: /'
    lines "$missing" | sed 's/^/missing export: /'
    echo "$(basename "$lib"): exports differ from $list"
    return 1
}

self_test() {
    local lib=$1 list=$2 tmp out rc failed=0 first
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' RETURN
    first=$(expected_of "$list" | head -n 1)
    [ -n "$first" ] || { echo "self-test: $list names no export to leave out" >&2; return 2; }
    # The right list passes.
    check "$lib" "$list" >/dev/null || { echo "self-test: the right list fails" >&2; failed=1; }
    # A list without one of the exports: that export is extra.
    expected_of "$list" | grep -vx "$first" > "$tmp/short.txt" || true
    set +e; out=$(check "$lib" "$tmp/short.txt" 2>/dev/null); rc=$?; set -e
    if [ $rc -ne 1 ] || ! grep -qx "unexpected export: $first" <<<"$out"; then
        echo "self-test: an extra export ($first) went unnoticed (status $rc)" >&2; failed=1
    fi
    # A list with a name the library does not export: that export is missing.
    { expected_of "$list"; echo "NOSUCHFactory"; } > "$tmp/long.txt"
    set +e; out=$(check "$lib" "$tmp/long.txt" 2>/dev/null); rc=$?; set -e
    if [ $rc -ne 1 ] || ! grep -qx "missing export: NOSUCHFactory" <<<"$out"; then
        echo "self-test: a missing export (NOSUCHFactory) went unnoticed (status $rc)" >&2; failed=1
    fi
    [ $failed -eq 0 ] && echo "self-test: the check passes on $(basename "$list") and fails on an extra and on a missing export"
    return $failed
}

if [ "${1:-}" = "--self-test" ]; then
    [ $# -eq 3 ] || usage
    self_test "$2" "$3"
else
    [ $# -eq 2 ] || usage
    check "$1" "$2"
fi
