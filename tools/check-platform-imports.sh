#!/usr/bin/env bash
# Checks that a model library imports from the platform only the operations
# of the platform interface.
#
#   check-platform-imports.sh LIBRARY LIST PLATFORM_LIBRARY...
#       every symbol that LIBRARY imports from the platform libraries must be
#       in LIST; each one that is not is named
#   check-platform-imports.sh --self-test LIBRARY LIST SYMBOL PLATFORM_LIBRARY...
#       LIBRARY (one built to call a stand-in-only function) must fail the
#       check, and the failure must name SYMBOL
#
# LIBRARY is an ELF shared object or a Windows DLL. The platform symbols of
# an ELF library are its undefined dynamic symbols that the platform
# libraries define; those of a DLL are its imports from the platform DLLs
# (its import table, by DLL name). Names are demangled ($CXXFILT, default
# c++filt; x86_64-w64-mingw32-c++filt for DLLs) and compared without their
# parameters, as Class::Function or a free function's name. Symbols that the
# compiler makes because a library class derives from a platform class
# count as uses of what they stand for: "typeinfo for C", "typeinfo name for
# C", "vtable for C" and "VTT for C" as uses of class C, which must have an
# operation in LIST; "non-virtual thunk to C::f" and "virtual thunk to C::f"
# as uses of C::f. LIST holds one name a line; '#' starts a comment.
# Tools: $NM (default nm), $OBJDUMP (default x86_64-w64-mingw32-objdump).
# Exit status: 0 when every platform symbol is listed, 1 when one is not, 2
# on errors.
set -euo pipefail

usage() {
    echo "usage: $0 [--self-test] LIBRARY LIST [SYMBOL] PLATFORM_LIBRARY..." >&2
    exit 2
}

is_pe() { [ "$(head -c 2 "$1" | od -An -tx1 | tr -d ' \n')" = "4d5a" ]; }

# The mangled names of the symbols that LIBRARY imports from the platform.
platform_imports() {
    local lib=$1
    shift
    if is_pe "$lib"; then
        local dlls=""
        for p in "$@"; do dlls="$dlls $(basename "$p" | tr '[:upper:]' '[:lower:]')"; done
        "${OBJDUMP:-x86_64-w64-mingw32-objdump}" -p "$lib" |
            awk -v dlls="$dlls" '
                BEGIN { n = split(dlls, d, " "); for (i = 1; i <= n; i++) want[d[i]] = 1 }
                /DLL Name:/ { dll = tolower($NF); take = (dll in want); next }
                /^[[:space:]]*$/ { take = 0; next }
                take && /^[[:space:]]+[0-9a-fA-F]+[[:space:]]+[0-9]+[[:space:]]+[^[:space:]]+$/ { print $NF }'
    else
        local defined
        defined=$(for p in "$@"; do "${NM:-nm}" -D --defined-only "$p" | awk 'NF >= 3 { print $NF }'; done |
                      LC_ALL=C sort -u)
        "${NM:-nm}" -D --undefined-only "$lib" | awk '{ print $NF }' | sed 's/@.*//' | LC_ALL=C sort -u |
            LC_ALL=C comm -12 - <(printf '%s\n' "$defined")
    fi | LC_ALL=C sort -u
}

# A demangled name as LIST names it: the class (for what the compiler makes
# of a derived class), or Class::Function without parameters.
listed_name() {
    sed -E -e 's/^(non-virtual thunk to|virtual thunk to) //' \
        -e 's/^(typeinfo name for|typeinfo for|vtable for|VTT for) (.*)$/class \2/' \
        -e 's/\(.*$//' -e 's/ const$//'
}

demangler() {
    if [ -n "${CXXFILT:-}" ]; then echo "$CXXFILT"
    elif is_pe "$1"; then echo x86_64-w64-mingw32-c++filt
    else echo c++filt
    fi
}

check() {
    local lib=$1 list=$2
    shift 2
    [ -f "$lib" ] || { echo "check-platform-imports: no library $lib" >&2; return 2; }
    [ -f "$list" ] || { echo "check-platform-imports: no list $list" >&2; return 2; }
    for p in "$@"; do [ -f "$p" ] || { echo "check-platform-imports: no platform library $p" >&2; return 2; }; done
    local imports demangled
    imports=$(platform_imports "$lib" "$@") || return 2
    if [ -z "$imports" ]; then
        echo "check-platform-imports: $(basename "$lib") imports nothing from the platform libraries given" >&2
        return 2
    fi
    demangled=$(printf '%s\n' "$imports" | "$(demangler "$lib")")
    # Each import beside its name as the list would have it; the names the
    # list does not hold are reported, with the demangled symbol.
    paste <(printf '%s\n' "$demangled") <(printf '%s\n' "$demangled" | listed_name) |
        awk -F '\t' -v list="$list" -v lib="$(basename "$lib")" -v listName="$(basename "$list")" '
            BEGIN {
                while ((getline line < list) > 0) {
                    sub(/#.*/, "", line)
                    gsub(/^[ \t]+|[ \t]+$/, "", line)
                    if (line == "") continue
                    listed[line] = 1
                    if ((at = index(line, "::")) > 0) classes[substr(line, 1, at - 1)] = 1
                }
            }
            {
                ++count
                name = $2
                # A class is in the interface when an operation of it is.
                if (substr(name, 1, 6) == "class ") ok = (substr(name, 7) in classes)
                else ok = (name in listed)
                if (!ok) { print "not in the platform interface: " $1; ++bad }
            }
            END {
                if (bad) { print lib ": " bad " of its " count " platform imports are not in " listName; exit 1 }
                print lib ": its " count " platform imports are all in " listName
            }'
}

self_test() {
    local lib=$1 list=$2 symbol=$3 out rc
    shift 3
    set +e
    out=$(check "$lib" "$list" "$@")
    rc=$?
    set -e
    printf '%s\n' "$out"
    if [ $rc -ne 1 ]; then
        echo "self-test: the check did not fail on $(basename "$lib") (status $rc)" >&2
        return 1
    fi
    if ! grep -q "^not in the platform interface: .*$symbol" <<<"$out"; then
        echo "self-test: the check failed without naming $symbol" >&2
        return 1
    fi
    echo "self-test: the check fails on $(basename "$lib") and names $symbol"
}

if [ "${1:-}" = "--self-test" ]; then
    [ $# -ge 5 ] || usage
    shift
    self_test "$@"
else
    [ $# -ge 3 ] || usage
    check "$@"
fi
