#!/usr/bin/env bash
# Checks the resources linked into a Windows build of the library:
#
#   tools/check-resources.sh BUILD/bin/Korvel.dll BUILD/resources
#
# Reads the resource directory of the DLL itself (no resource compiler is
# involved) and checks that it carries exactly the resource index, the block
# document and the stylesheets (string-named types and names, language 2057)
# with the bytes of the generated files in the resources directory, and the
# version block with its fixed values.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 Korvel.dll RESOURCE_DIR" >&2
  exit 2
fi
dll=$1
resources=$2
python=${PYTHON:-python3}

"$python" - "$dll" "$resources" <<'EOF'
import os
import struct
import sys

dll_path, resources = sys.argv[1], sys.argv[2]
image = open(dll_path, "rb").read()
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def align4(n):
    return (n + 3) & ~3


# The PE headers: where the resource directory lies in the file.
pe = struct.unpack_from("<I", image, 0x3C)[0]
if image[pe:pe + 4] != b"PE\0\0":
    sys.exit(f"{dll_path}: not a PE image")
sections, optional_size = struct.unpack_from("<H12xH", image, pe + 6)
optional = pe + 24
magic = struct.unpack_from("<H", image, optional)[0]
directories = optional + (112 if magic == 0x20B else 96)
rsrc_rva = struct.unpack_from("<I", image, directories + 2 * 8)[0]
if rsrc_rva == 0:
    sys.exit(f"FAIL: {dll_path} carries no resources")
table = []
for i in range(sections):
    _, vsize, vaddr, rawsize, rawptr = struct.unpack_from("<8sIIII", image, optional + optional_size + 40 * i)
    table.append((vaddr, max(vsize, rawsize), rawptr))


def offset(rva):
    for vaddr, size, rawptr in table:
        if vaddr <= rva < vaddr + size:
            return rawptr + rva - vaddr
    sys.exit(f"{dll_path}: address {rva:#x} lies in no section")


base = offset(rsrc_rva)


def directory(at):
    """Entries of a resource directory: (id or name, is subdirectory, offset)."""
    named, ids = struct.unpack_from("<HH", image, base + at + 12)
    out = []
    for k in range(named + ids):
        name, target = struct.unpack_from("<II", image, base + at + 16 + 8 * k)
        if name & 0x80000000:
            n = struct.unpack_from("<H", image, base + (name & 0x7FFFFFFF))[0]
            p = base + (name & 0x7FFFFFFF) + 2
            name = image[p:p + 2 * n].decode("utf-16-le")
        out.append((name, bool(target & 0x80000000), target & 0x7FFFFFFF))
    return out


entries = {}
for typ, _, at_type in directory(0):
    for name, _, at_name in directory(at_type):
        for lang, _, leaf in directory(at_name):
            rva, size = struct.unpack_from("<II", image, base + leaf)
            entries.setdefault((typ, name), []).append((lang, image[offset(rva):offset(rva) + size]))
for key, found in entries.items():
    check([lang for lang, _ in found] == [2057], f"{key}: languages {[lang for lang, _ in found]}, not [2057]")
entries = {key: found[0] for key, found in entries.items()}

expected_files = {("CONTENT", "XML"): "index.xml", ("TARVO", "KORVEL"): "korvel.tarvo",
                  ("STYLESHEET", "KORVEL"): "stylesheets.xml"}
check(set(entries) == set(expected_files) | {(16, 1)}, f"resources present: {sorted(entries, key=str)}")
for key, file in expected_files.items():
    if key in entries:
        want = open(os.path.join(resources, file), "rb").read()
        check(entries[key][1] == want, f"{key}: bytes differ from {file}")


def node(blob, at):
    """One node of a version block: (key, value, children)."""
    length, value_length, kind = struct.unpack_from("<HHH", blob, at)
    end = at + length
    p = at + 6
    key_end = p
    while struct.unpack_from("<H", blob, key_end)[0] != 0:
        key_end += 2
    key = blob[p:key_end].decode("utf-16-le")
    p = align4(key_end + 2)
    size = value_length * 2 if kind == 1 else value_length
    value = blob[p:p + size]
    if kind == 1:
        value = value.decode("utf-16-le").rstrip("\0")
    p = align4(p + size)
    children = []
    while p < end:
        child = node(blob, p)
        children.append(child[:3])
        p = align4(p + child[3])
    return key, value, children, length


if (16, 1) in entries:
    key, fixed, children, _ = node(entries[(16, 1)][1], 0)
    check(key == "VS_VERSION_INFO", f"version block key {key!r}")
    f = struct.unpack_from("<13I", fixed)
    check(f[0] == 0xFEEF04BD, "fixed file information signature")
    check(f[2:6] == (38 << 16, 380, 38 << 16, 0), f"file and product versions {f[2:6]}")
    check(f[8:11] == (0x40004, 2, 0), f"OS, file type and subtype {f[8:11]}")
    blocks = {k: c for k, _, c in children}
    tables = blocks.get("StringFileInfo", [])
    check([t[0] for t in tables] == ["080904b0"], f"string tables {[t[0] for t in tables]}")
    strings = {k: v for k, v, _ in tables[0][2]} if tables else {}
    comments, legal = strings.pop("Comments", ""), strings.pop("LegalCopyright", "")
    check("V12" in comments, f"Comments {comments!r}")
    check("2020" in legal, f"LegalCopyright {legal!r}")
    check(strings == {"CompanyName": "", "FileDescription": "Korvel", "FileVersion": "38, 0, 0, 380",
                      "InternalName": "Korvel", "LegalTrademarks": "", "OriginalFilename": "Korvel.dll",
                      "PrivateBuild": "", "ProductName": "Korvel", "ProductVersion": "38, 0, 0, 0",
                      "SpecialBuild": ""}, f"strings {strings}")
    translation = {k: v for k, v, _ in blocks.get("VarFileInfo", [])}.get("Translation")
    check(translation == struct.pack("<HH", 0x0809, 1200), f"Translation {translation!r}")

for f in failures:
    print("FAIL:", f)
print("resources: all checks passed" if not failures else f"resources: {len(failures)} checks failed")
sys.exit(1 if failures else 0)
EOF
