#!/usr/bin/env bash
# Checks that a model library imports from the platform only the operations
# of the platform interface, by their full signatures.
#
#   check-platform-imports.sh LIBRARY LIST PLATFORM_LIBRARY...
#       every symbol that LIBRARY imports from the platform libraries must be
#       in LIST, signature for signature, and none may carry a type of the
#       C++ standard library; each one that breaks either is named
#   check-platform-imports.sh --self-test LIBRARY LIST PATTERN PLATFORM_LIBRARY...
#       LIBRARY (one built to import what a model library may not) must fail
#       the check, and a line of the failure must match PATTERN (an extended
#       regular expression)
#
# LIBRARY is an ELF shared object or a Windows DLL. The platform symbols of
# an ELF library are its undefined dynamic symbols that the platform
# libraries define, and those that name a member or the type information of
# a class LIST names a member of (what the library asks of a platform class,
# though the platform libraries given define no such symbol: an accessor in
# a shape the stand-in does not give is named by LIST alone); those of a DLL
# are its imports from the platform DLLs (its import table, by DLL name).
# Names are demangled ($CXXFILT, default
# c++filt; x86_64-w64-mingw32-c++filt for DLLs) and compared whole: the
# class, the name, the parameter types and the const of a member function
# ("QV_Value::QV_Value(double, unsigned int)"), a static data member
# ("QV_ModelType::m_stLastGroup"), a free function by its name (the
# allocator's C functions), and what the compiler makes of a library class
# that derives from a platform class ("typeinfo for QV_BASE_I"). A thunk is
# a use of the function it leads to ("non-virtual thunk to C::f(int)" of
# "C::f(int)"). A platform function whose signature carries a type of the
# C++ standard library (std::...) cannot be called across two compilers'
# runtimes: it fails the check whether or not LIST holds it. A member
# function that LIST holds only with the other const qualification (an
# accessor v() const where the interface has v(), or the reverse) fails
# with the signature LIST holds beside it: a const v() is a shape of the
# stand-in's, not of the platform.
#
# With RTTI_OF_LISTED_CLASSES=1 the type information of a class that LIST
# names a member of ("typeinfo for QV_Matrix", "typeinfo name for ...") is
# taken as well: a build whose sanitizer checks the dynamic type of every
# object it calls through (-fsanitize=vptr) reads the type information of
# each platform class it uses, which the compiler makes, not the library.
#
# With REQUIRED=FILE (the same form as LIST), each signature FILE holds must
# be among the imports: one the library does not import is named ("not
# imported"), as a library that reaches a member past the operation the
# platform gives for it imports nothing of that operation.
#
# With OBJECTS=FILE:FILE... (the library's object files, joined by ':'),
# each member of a platform class that those objects define out of line (a
# strong text symbol) is named ("defined by the library"): a member of a
# friend of the platform's layout types that the library defines itself is
# that friend's code and reaches what the friend may, while the library's
# export map hides it from its exports. The platform classes are those LIST
# names a member of and, with HEADERS=PATH:PATH... (header files or
# directories of them, joined by ':'), every class or struct those headers
# declare, define or befriend: a friend that no listed signature names is
# one too. An inline definition (a weak symbol, as every inline member of
# the interface's headers is) is not told apart from those. That holds for
# ELF objects alone: a PE/COFF object keeps each inline member it uses as a
# strong COMDAT symbol, so there the members of the headers would be named
# too. Objects that are not ELF are not looked at (a note on stderr says
# so), and the check then names no member.
#
# LIST holds one signature a line as c++filt writes it; '#' starts a
# comment. Tools: $NM (default nm), $OBJDUMP (default
# x86_64-w64-mingw32-objdump). Exit status: 0 when every platform symbol is
# listed and none carries a standard-library type, 1 otherwise, 2 on errors.
set -euo pipefail

usage() {
    echo "usage: $0 [--self-test] LIBRARY LIST [PATTERN] PLATFORM_LIBRARY..." >&2
    exit 2
}

is_pe() { [ "$(head -c 2 "$1" | od -An -tx1 | tr -d ' \n')" = "4d5a" ]; }
is_elf() { [ "$(head -c 4 "$1" | od -An -tx1 | tr -d ' \n')" = "7f454c46" ]; }

# The classes that LIST names a member of.
listed_classes() {
    sed 's/#.*//' "$1" | grep -oE '^[[:space:]]*[A-Za-z_][A-Za-z0-9_]*::' | tr -d ' \t:' | LC_ALL=C sort -u
}

# The classes that the headers of $HEADERS (files, or directories searched
# whole) declare, define or befriend: the name after each class or struct
# keyword, past an export macro (the last of the words that follow it,
# "final" aside), outside comments and literals. An enum class is no class,
# nor is the parameter of a template ("<class T"). A nested class's name is
# taken as well: its members demangle under the enclosing class anyway.
header_classes() {
    local paths=()
    [ -n "${HEADERS:-}" ] || return 0
    IFS=: read -r -a paths <<<"$HEADERS"
    for p in "${paths[@]}"; do [ -e "$p" ] || { echo "check-platform-imports: no headers $p" >&2; return 2; }; done
    find "${paths[@]}" -type f -exec awk '
        FNR == 1 { comment = 0; want = 0; prev = "" }
        {
            s = $0
            while (s != "") {
                if (comment) {
                    i = index(s, "*/")
                    if (!i) break
                    s = substr(s, i + 2); comment = 0; continue
                }
                if (match(s, /^[ \t]+/)) { s = substr(s, RLENGTH + 1); continue }
                if (substr(s, 1, 2) == "//") break
                if (substr(s, 1, 2) == "/*") { s = substr(s, 3); comment = 1; continue }
                if (match(s, /^"([^"\\]|\\.)*"/) || match(s, /^\047([^\047\\]|\\.)*\047/)) {
                    tok = "\""
                } else if (match(s, /^[A-Za-z_][A-Za-z0-9_]*/)) {
                    tok = substr(s, 1, RLENGTH)
                } else {
                    RLENGTH = 1; tok = substr(s, 1, 1)
                }
                s = substr(s, RLENGTH + 1)
                if (want && tok ~ /^[A-Za-z_]/) {
                    if (tok != "final") name = tok
                    continue
                }
                if (want && name != "") print name
                want = 0
                if ((tok == "class" || tok == "struct") && prev != "enum" && prev != "<" && prev != ",") {
                    want = 1; name = ""
                }
                prev = tok
            }
        }' {} + | LC_ALL=C sort -u
}

# The mangled names of the symbols that LIBRARY imports from the platform.
platform_imports() {
    local lib=$1 list=$2
    shift 2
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
        local undefined
        undefined=$("${NM:-nm}" -D --undefined-only "$lib" | awk '{ print $NF }' | sed 's/@.*//' | LC_ALL=C sort -u)
        [ -n "$undefined" ] || return 0
        # Each undefined symbol beside its demangled name: taken when the
        # platform libraries define it or its class is one LIST names.
        paste <(printf '%s\n' "$undefined") <(printf '%s\n' "$undefined" | "$(demangler "$lib")") |
            # The defined symbols and the classes come as files: a debug
            # build defines more names than one argument may hold.
            awk -F '\t' '
                FILENAME == ARGV[1] { def[$0] = 1; next }
                FILENAME == ARGV[2] { if ($0 != "") cls[$0] = 1; next }
                $1 in def { print $1; next }
                {
                    name = $2
                    sub(/^(non-virtual thunk to|virtual thunk to|typeinfo name for|typeinfo for|vtable for) /, "", name)
                    if (match(name, /^[A-Za-z_][A-Za-z0-9_]*(::|$)/)) {
                        owner = substr(name, 1, RLENGTH)
                        sub(/::$/, "", owner)
                        if (owner in cls) print $1
                    }
                }' <(printf '%s\n' "$defined") <(listed_classes "$list") -
    fi | LC_ALL=C sort -u
}

demangler() {
    if [ -n "${CXXFILT:-}" ]; then echo "$CXXFILT"
    elif is_pe "$1"; then echo x86_64-w64-mingw32-c++filt
    else echo c++filt
    fi
}

# The members of the platform classes (those LIST names a member of, and
# those the headers of $HEADERS declare) that the object files of $OBJECTS
# define out of line, demangled (LIBRARY tells the demangler), each once: a
# constructor or destructor defined once is two symbols or three.
defined_members() {
    local lib=$1 list=$2 objects=() classes
    [ -n "${OBJECTS:-}" ] || return 0
    IFS=: read -r -a objects <<<"$OBJECTS"
    for o in "${objects[@]}"; do [ -f "$o" ] || { echo "check-platform-imports: no object $o" >&2; return 2; }; done
    for o in "${objects[@]}"; do
        if ! is_elf "$o"; then
            echo "check-platform-imports: $(basename "$o") is not an ELF object: the members the objects define are not looked for" >&2
            return 0
        fi
    done
    classes=$( { listed_classes "$list"; header_classes; } | LC_ALL=C sort -u) || return 2
    "${NM:-nm}" --defined-only "${objects[@]}" | awk 'NF == 3 && $2 == "T" { print $3 }' | LC_ALL=C sort -u |
        "$(demangler "$lib")" |
        awk 'FILENAME == ARGV[1] { if ($0 != "") cls[$0] = 1; next }
             match($0, /^[A-Za-z_][A-Za-z0-9_]*::/) && (substr($0, 1, RLENGTH - 2) in cls)' \
            <(printf '%s\n' "$classes") - | LC_ALL=C sort -u
}

check() {
    local lib=$1 list=$2
    shift 2
    [ -f "$lib" ] || { echo "check-platform-imports: no library $lib" >&2; return 2; }
    [ -f "$list" ] || { echo "check-platform-imports: no list $list" >&2; return 2; }
    for p in "$@"; do [ -f "$p" ] || { echo "check-platform-imports: no platform library $p" >&2; return 2; }; done
    local imports
    imports=$(platform_imports "$lib" "$list" "$@") || return 2
    if [ -z "$imports" ]; then
        echo "check-platform-imports: $(basename "$lib") imports nothing from the platform libraries given" >&2
        return 2
    fi
    local own status=0
    own=$(defined_members "$lib" "$list") || return 2
    printf '%s\n' "$imports" | "$(demangler "$lib")" |
        awk -v list="$list" -v lib="$(basename "$lib")" -v listName="$(basename "$list")" \
            -v rtti="${RTTI_OF_LISTED_CLASSES:-0}" -v required="${REQUIRED:-}" '
            BEGIN {
                while ((getline line < list) > 0) {
                    sub(/#.*/, "", line)
                    gsub(/^[ \t]+|[ \t]+$/, "", line)
                    if (line == "") continue
                    if (line ~ /std::/) { print listName " names a standard-library type: " line; ++bad }
                    listed[line] = 1
                    if (match(line, /^[A-Za-z_][A-Za-z0-9_]*::/))
                        classes[substr(line, 1, RLENGTH - 2)] = 1
                }
            }
            {
                ++count
                name = $0
                sub(/^(non-virtual thunk to|virtual thunk to) /, "", name)
                signatures[name] = 1
                if (rtti == "1" && match(name, /^typeinfo (name )?for /) &&
                    (substr(name, RLENGTH + 1) in classes)) next
                if (name ~ /std::/) { print "carries a standard-library type: " $0; ++bad }
                else if (!(name in listed)) {
                    # The same member with the other const qualification.
                    twin = name ~ / const$/ ? substr(name, 1, length(name) - 6) : name " const"
                    if (twin in listed && name ~ / const$/)
                        print "not in the platform interface: " $0 " (const; the interface has " twin ")"
                    else if (twin in listed)
                        print "not in the platform interface: " $0 " (not const; the interface has " twin ")"
                    else
                        print "not in the platform interface: " $0
                    ++bad
                }
            }
            END {
                if (required != "") {
                    while ((getline line < required) > 0) {
                        sub(/#.*/, "", line)
                        gsub(/^[ \t]+|[ \t]+$/, "", line)
                        if (line != "" && !(line in signatures)) { print "not imported: " line; ++bad }
                    }
                }
                n = 0
                for (s in signatures) ++n
                if (bad) { print lib ": " bad " of its " count " platform imports (" n " signatures) fail against " listName; exit 1 }
                print lib ": its " count " platform imports (" n " signatures) are all in " listName
            }' || status=$?
    if [ -n "$own" ]; then
        printf '%s\n' "$own" | sed 's/^/defined by the library: /'
        echo "$(basename "$lib"): its objects define $(printf '%s\n' "$own" | wc -l) members of platform classes"
        status=1
    fi
    return $status
}

self_test() {
    local lib=$1 list=$2 pattern=$3 out rc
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
    if ! grep -qE -- "$pattern" <<<"$out"; then
        echo "self-test: the check failed, but no line matches: $pattern" >&2
        return 1
    fi
    echo "self-test: the check fails on $(basename "$lib") with: $(grep -E -m1 -- "$pattern" <<<"$out")"
}

if [ "${1:-}" = "--self-test" ]; then
    [ $# -ge 5 ] || usage
    shift
    self_test "$@"
else
    [ $# -ge 3 ] || usage
    check "$@"
fi
