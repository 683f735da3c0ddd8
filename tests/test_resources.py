#!/usr/bin/env python3
"""Checks the library's resource files in the build tree against what the
platform's user interface reads: the resource index, the table-view
stylesheets, the resource script, and the main model's block document. The
block document is opened with olefile, a compound-file reader that shares
nothing with our writer; the writer's corner cases are checked the same way.

usage: test_resources.py --resources DIR --sources DIR [--mkresources EXE]
                         [unittest arguments, e.g. a class name]
"""
import argparse
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

try:
    import olefile
except ImportError:
    sys.exit("test_resources.py needs olefile (Debian: python3-olefile; scripts/setup.sh installs it)")

ARGS = None
RED, BLACK = 0, 1  # colour flags of directory entries

GENERATED = "Fri Sep  4 06:45:19 2020"
CLSID = "4B4F5256-454C-4B56-8000-000000000001"

ICONS = ["System", "Block", "Simp-HT", "Gen-HT", "Simp-HS", "Gen-HS", "E-HT-1CN", "E-HS-1CN",
         "E-HT-1CO", "E-HS-1CO", "E-HT-2", "E-HS-2", "F-HT-4", "F-HS-4", "F-HT-2CN", "F-HS-2CN",
         "F-HT-2CO", "F-HS-2CO", "G-HT-2", "G-HS-2", "H-HT-2", "H-HS-2", "J12-HT1", "J21-HT1",
         "J12-HS1", "J21-HS1", "J21-HT2", "J12-HS2", "J21-HS2", "X-HT-1", "X-HS-1", "X-HT-2", "X-HS-2"]
EMPTY_ICONS = {"E-HT-1CO": "KORVELICON7", "J21-HS1": "KORVELICON24"}
ICON_PORTS = ["In_H", "In_C", "Out_H", "Out_C", "Hot_Water_Decant", "Cold_Water_Decant",
              "UniversalIN", "UniversalOUT", "Outs_H", "Outs_C"]
DRAWING_CALLS = {"Box", "Ellipse", "Polygon", "Polyline", "Line", "lineto", "Text"}

# section, NAME, MULTISTREAM, PROMPT
PORTDEF = [
    ("INLETS", "In_C", "NO", "Cold (Required)"),
    ("INLETS", "In_H", "NO", "Hot (Required)"),
    ("OUTLETS", "Outs_C", "YES", "Cold (Required; one or more)"),
    ("OUTLETS", "Outs_H", "YES", "Hot (Required; one or more)"),
    ("OUTLETS", "Out_CWD", "NO", "Cold Water Decant For Free Water Only)"),
    ("OUTLETS", "Out_C", "NO", "Cold (Required)"),
    ("OUTLETS", "Out_HWD", "NO", "Hot Water Decant For Free Water Only)"),
    ("OUTLETS", "Out_H", "NO", "Hot (Required)"),
]

TEMPLATE = ('MM "12.1" DATETIME "Fri Sep  4 06:45:19 2020"\r\n'
            ' MACHINE "WIN32"\r\n'
            ' ? BLOCK EQSMODEL ######## ? ; ENG ; \\ PARAMETERS USER-BYPASS = YES \\\r\n')

MEMBERS = {
    "results": "Q QEnv LMTD_Corr Pdrop_hot Pdrop_cold P_in_hot T_in_hot P_in_cold T_in_cold "
               "P_out_hot T_out_hot P_out_cold T_out_cold",
    "configuration": "Mode LMTDFlowDir LMTDmethod HotInMode HotOutMode ColdInMode ColdOutMode "
                     "HotSideCompList HotValidPhases PresOptHot PdropR_hot FeedFlash EqHeatCap "
                     "EnvHtTrans VolInHot VolOutHot ColdSideCompList ColdValidPhases PresOptCold "
                     "PdropR_cold VolInCold VolOutCold A_exch U ft HotSide.C0 ColdSide.C0 EquipCp "
                     "MassInHot MassOutHot MassInCold MassOutCold UenvInHot UenvOutHot UenvInCold "
                     "UenvOutCold AenvInHot AenvOutHot AenvInCold AenvOutCold HTCOpt U_ref "
                     "htc_hot_ref htc_cold_ref HTCBasis HTCBasis_hot HTCBasis_cold F_ref Fm_ref "
                     "F_hot_ref Fm_hot_ref F_cold_ref Fm_cold_ref uexp uexp_hot uexp_cold "
                     "HotOutValidPhase(*) ColdOutValidPhase(*)",
    "heat-transfer": "CalcType HTCBasis HTCBasis_cold HTCBasis_hot HTCOpt U_ref htc_cold_ref "
                     "htc_hot_ref F_ref F_cold_ref F_hot_ref Fm_ref Fm_cold_ref Fm_hot_ref uexp "
                     "uexp_cold uexp_hot D_o D_i Kw",
    "polymer": "Polymer_in_hot Polymer_in_cold Catalyst_in_hot Catalyst_in_cold",
    "solids": "SolidsPresent StreamClass NCSolids CISolids NC_in_feed_hot CI_in_feed_hot "
              "NC_in_feed_cold CI_in_feed_cold",
    "*": "*",
}
MEMBERS = {k: v.split() for k, v in MEMBERS.items()}

# Id, Type, Default, View, Name, member list
SHEETS = [
    ("SHEET_1", "VARIABLE", "true", "Result", "Results", "results"),
    ("SHEET_2", "VARIABLE", "true", "Input", "Configure", "configuration"),
    ("SHEET_3", "PARAMETER", "true", "Input", "Configure", "configuration"),
    ("SHEET_4", "VARIABLE", "false", "Input", "ConfigureU", "heat-transfer"),
    ("SHEET_5", "PARAMETER", "false", "Input", "ConfigureU", "heat-transfer"),
    ("SHEET_6", "VARIABLE", "false", "Input", "PolymerInputs", "polymer"),
    ("SHEET_7", "PARAMETER", "false", "Input", "PolymerInputs", "polymer"),
    ("SHEET_8", "VARIABLE", "false", "Input", "Solids", "solids"),
    ("SHEET_9", "PARAMETER", "false", "Input", "Solids", "solids"),
    ("SHEET_10", "VARIABLE", "false", "All", "AllVariables", "*"),
    ("SHEET_11", "PARAMETER", "true", "All", "AllParameters", "*"),
]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def resource(name):
    return read(os.path.join(ARGS.resources, name))


def source(*parts):
    return read(os.path.join(ARGS.sources, *parts)).replace(b"\r", b"")


def crlf(lf):
    return lf.replace(b"\n", b"\r\n")


def open_document(path):
    # DEFECT_INCORRECT makes olefile raise on structural faults it would
    # otherwise only log (bad sector chains, sectors used twice, ...).
    return olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT)


class Reader:
    """Reads the little-endian integers and counted strings of a stream."""

    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, n):
        if self.at + n > len(self.data):
            raise AssertionError(f"stream ends at {len(self.data)}, wanted {n} bytes at {self.at}")
        chunk = self.data[self.at:self.at + n]
        self.at += n
        return chunk

    def i32(self):
        return struct.unpack("<i", self.take(4))[0]

    def counted(self):
        n = self.i32()
        raw = self.take(n)
        if n < 1 or raw[-1] != 0 or 0 in raw[:-1]:
            raise AssertionError(f"counted string {raw!r} does not end in its one NUL")
        return raw[:-1].decode("ascii")

    def done(self):
        return self.at == len(self.data)


def assert_crlf_text(case, data, declaration):
    case.assertTrue(data.startswith(declaration + b"\r\n"), data[:60])
    case.assertFalse(data.startswith(b"\xef\xbb\xbf"))
    case.assertEqual(data.count(b"\n"), data.count(b"\r\n"), "a line is not ended by CR LF")
    case.assertEqual(data.count(b"\r"), data.count(b"\r\n"), "a CR stands alone")
    data.decode("utf-8")


def rc_resources():
    """The (name, type, file) of the data resources the resource script embeds."""
    text = source("korvel.rc").decode("ascii")
    return re.findall(r'^[ \t]*(\w+)[ \t]+(\w+)[ \t]+"([^"]+)"[ \t]*$', text, re.M)


class ResourceIndex(unittest.TestCase):
    def test_layout(self):
        assert_crlf_text(self, resource("index.xml"), b'<?xml version="1.0" encoding="UTF-8"?>')

    def test_names_the_two_model_resources_present(self):
        root = ET.fromstring(resource("index.xml"))
        self.assertEqual(root.tag, "DUVIzaDLLRscContent")
        self.assertEqual([(m.tag, m.attrib) for m in root], [("Model", {"Name": "Korvel"})])
        entries = [e.attrib for e in root[0]]
        self.assertEqual(entries, [
            {"Name": "TARVO", "ResSection": "TARVO", "ResID": "KORVEL"},
            {"Name": "STYLESHEET", "ResSection": "STYLESHEET", "ResID": "KORVEL"}])
        embedded = {(typ, name): f for name, typ, f in rc_resources()}
        self.assertEqual(set(embedded), {("CONTENT", "XML"), ("TARVO", "KORVEL"), ("STYLESHEET", "KORVEL")})
        for e in entries:
            self.assertIn((e["ResSection"], e["ResID"]), embedded)


class Stylesheets(unittest.TestCase):
    NS = "{urn:eqssheets}"

    def test_layout_and_namespaces(self):
        data = resource("stylesheets.xml")
        assert_crlf_text(self, data, b'<?xml version="1.0"?>')
        self.assertIn(b'xmlns="urn:eqssheets"', data)
        self.assertIn(b'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"', data)
        root = ET.fromstring(data)
        self.assertEqual(root.tag, self.NS + "Stylesheets")
        self.assertEqual(root.get("{http://www.w3.org/2001/XMLSchema-instance}schemaLocation"),
                         "urn:eqssheets ssheet.xsd")

    def test_member_lists_have_their_sizes(self):
        sizes = {k: len(v) for k, v in MEMBERS.items()}
        self.assertEqual(sizes, {"results": 13, "configuration": 58, "heat-transfer": 20,
                                 "polymer": 4, "solids": 8, "*": 1})

    def test_sheets(self):
        root = ET.fromstring(resource("stylesheets.xml"))
        sheets = list(root)
        self.assertEqual(len(sheets), len(SHEETS))
        for sheet, (sid, typ, default, view, name, members) in zip(sheets, SHEETS):
            with self.subTest(sheet=sid):
                self.assertEqual(sheet.tag, self.NS + "Stylesheet")
                variable = typ == "VARIABLE"
                self.assertEqual(sheet.attrib, {
                    "Id": sid, "Mode": "EOG_VARIABLE_EQS" if variable else "EOG_PARAM_EQS", "Type": typ,
                    "Default": default, "View": view, "Name": name, "Crc32": "0", "Autosave": "true"})
                mode, columns = (8, 27) if variable else (10, 7)
                query = "( NAME = " + "  OR NAME = ".join(MEMBERS[members]) + ")"
                entries = [[(c.tag, c.text) for c in e] for e in sheet]
                self.assertEqual(entries, [
                    [(self.NS + "Key", f"Mode-{mode}\\ColCount"), (self.NS + "Value", str(columns))],
                    [(self.NS + "Key", f"Mode-{mode}\\DefaultMode"), (self.NS + "Value", str(mode))],
                    [(self.NS + "Key", f"Mode-{mode}\\QueryString"), (self.NS + "Value", query)]])
        everything = [s.get("Id") for s in sheets if s[2][1].text == "( NAME = *)"]
        self.assertEqual(everything, ["SHEET_10", "SHEET_11"])


class ResourceScript(unittest.TestCase):
    """What Windows builds embed; the built DLL is checked by tools/check-resources.sh."""

    def test_resources_and_version_block(self):
        text = source("korvel.rc").decode("ascii")
        code = "\n".join(line.split("//")[0] for line in text.splitlines())
        self.assertEqual(re.findall(r"^\s*LANGUAGE\s+(.*?)\s*$", code, re.M), ["0x09, 0x02"])
        self.assertEqual(sorted(rc_resources()), [
            ("KORVEL", "STYLESHEET", "stylesheets.xml"), ("KORVEL", "TARVO", "korvel.tarvo"),
            ("XML", "CONTENT", "index.xml")])
        fixed = dict(re.findall(r"^\s*(FILEVERSION|PRODUCTVERSION|FILEOS|FILETYPE)\s+(\S+)", code, re.M))
        self.assertEqual(fixed, {"FILEVERSION": "38,0,0,380", "PRODUCTVERSION": "38,0,0,0",
                                 "FILEOS": "0x40004L", "FILETYPE": "0x2L"})
        self.assertEqual(re.findall(r'BLOCK\s+"([0-9a-fA-F]{8})"', code), ["080904b0"])
        self.assertRegex(code, r'VALUE\s+"Translation",\s*0x809,\s*1200')
        values = dict(re.findall(r'VALUE\s+"(\w+)",\s*"([^"]*)"', code))
        comments, legal = values.pop("Comments"), values.pop("LegalCopyright")
        self.assertIn("V12", comments)
        self.assertIn("2020", legal)
        self.assertEqual(values, {
            "CompanyName": "", "FileDescription": "Korvel", "FileVersion": "38, 0, 0, 380",
            "InternalName": "Korvel", "LegalTrademarks": "", "OriginalFilename": "Korvel.dll",
            "PrivateBuild": "", "ProductName": "Korvel", "ProductVersion": "38, 0, 0, 0", "SpecialBuild": ""})


class BlockDocument(unittest.TestCase):
    """The compound document as a container."""

    @classmethod
    def setUpClass(cls):
        cls.path = os.path.join(ARGS.resources, "korvel.tarvo")
        cls.ole = open_document(cls.path)

    @classmethod
    def tearDownClass(cls):
        cls.ole.close()

    def test_header(self):
        ole = self.ole
        self.assertEqual((ole.dll_version, ole.minor_version), (3, 0x3E))
        self.assertEqual((ole.sector_size, ole.mini_sector_size, ole.minisectorcutoff), (512, 64, 4096))
        self.assertEqual(ole.parsing_issues, [])
        self.assertEqual((os.path.getsize(self.path) - 512) % 512, 0)

    def test_entries(self):
        ole = self.ole
        self.assertEqual(sorted(ole.listdir(streams=True, storages=True)), [
            ["CONTENTS"], ["Korvel"], ["Korvel", "CONTENTS"], ["Korvel", "PORTDEF"], ["Korvel", "TEMPLATE"]])
        self.assertEqual(ole.get_type("Korvel"), olefile.STGTY_STORAGE)
        for stream in (["CONTENTS"], ["Korvel", "CONTENTS"], ["Korvel", "PORTDEF"], ["Korvel", "TEMPLATE"]):
            self.assertEqual(ole.get_type(stream), olefile.STGTY_STREAM)

    def test_class_identifier_only_on_the_root(self):
        self.assertEqual(self.ole.root.clsid, CLSID)
        for entry in self.ole.direntries:
            if entry is not None and entry is not self.ole.root:
                self.assertEqual(entry.clsid, "", entry.name)

    def test_small_streams_live_in_the_mini_stream(self):
        for entry in self.ole.direntries:
            if entry is not None and entry.entry_type == olefile.STGTY_STREAM:
                self.assertEqual(entry.is_minifat, entry.size < 4096, entry.name)
        self.assertTrue(any(e is not None and e.size >= 4096 for e in self.ole.direntries))

    def test_time_stamps_are_fixed(self):
        self.assertIsNone(self.ole.root.getctime())
        self.assertEqual(str(self.ole.getctime("Korvel")), "2020-09-04 06:45:19")
        self.assertEqual(str(self.ole.getmtime("Korvel")), "2020-09-04 06:45:19")


class BlockDocumentStreams(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open_document(os.path.join(ARGS.resources, "korvel.tarvo")) as ole:
            cls.streams = {"/".join(p): ole.openstream(p).read() for p in ole.listdir()}

    def test_folder_index(self):
        r = Reader(self.streams["CONTENTS"])

        def node():
            name, count = r.counted(), r.i32()
            return name, [node() for _ in range(count)]

        self.assertEqual(node(), ("EQS Models", [("EQS Models", [("Korvel", [])])]))
        self.assertTrue(r.done())

    def icon_records(self):
        """The icon records of the model storage's CONTENTS: [(name, script)]."""
        r = Reader(self.streams["Korvel/CONTENTS"])
        self.assertEqual((r.counted(), r.counted(), r.i32()), ("Korvel", "EQSMODEL", 1))
        self.assertEqual(r.counted(), "EQS Model Korvel generated by EQS 38.0 on " + GENERATED)
        self.assertEqual((r.i32(), r.i32()), (33, 5))
        records = []
        for _ in range(33):
            name = r.counted()
            self.assertEqual(r.take(12), b"\0" * 8 + b"char", name)
            records.append((name, r.take(r.i32())))
        self.assertEqual(r.take(8), b"\0" * 8)
        self.assertTrue(r.done())
        return records

    def test_icon_records(self):
        records = self.icon_records()
        self.assertEqual([name for name, _ in records], ICONS)
        for name, script in records:
            # The text has its length field and no NUL; LF line ends, the
            # last line ended too.
            self.assertNotIn(b"\0", script, name)
            self.assertNotIn(b"\r", script, name)
            self.assertTrue(script.endswith(b"\n"), name)
            script.decode("ascii")

    def subs(self, name, text, preamble=()):
        """The subroutines of a script in order, [(name, body lines)]; outside
        them only the given preamble lines and blank lines may stand."""
        out, body, outside = [], None, []
        for line in text.split("\n"):
            if body is None and line.startswith("sub "):
                body = []
                out.append((line[4:], body))
            elif body is not None and line == "end sub":
                body = None
            elif body is not None:
                self.assertFalse(line.startswith("sub "), f"{name}: sub inside a sub")
                body.append(line)
            elif line:
                outside.append(line)
        self.assertIsNone(body, f"{name}: a sub is not ended")
        self.assertEqual(outside, list(preamble), name)
        return out

    def test_icon_scripts(self):
        texts = {n: script.decode("ascii") for n, script in self.icon_records()}
        for name, text in texts.items():
            with self.subTest(icon=name):
                self.assertNotIn("\r", text)
                self.assertNotIn("\0", text)
                if name in EMPTY_ICONS:
                    self.assertEqual(text, f'TYPE {EMPTY_ICONS[name]} ROLE "ICON" text\n'
                                           f"Name = {name}\nlines = 0\n\n")
                elif name == "System":
                    for line in ("dim P0 as new RUVPath", "dim L1 as new RUVLabPos", "dim P1 as new RUVPort",
                                 "''<<P0", "''>>", "sub [UniversalIN]", "sub [UniversalOUT]"):
                        self.assertIn(line + "\n", text)
                    self.check_system_icon(text)
                else:
                    self.check_drawn_icon(name, text)
        texts_drawn = [re.findall(r"call Path\.Text\((.*)\)", t) for t in texts.values()]
        self.assertEqual(sum(len(t) for t in texts_drawn), 1)
        self.assertIn('"KORVEL"', re.search(r"call Path\.Text\((.*)\)", texts["Block"]).group(1))
        self.assertRegex(texts["Block"], r"(?m)^call Path\.Box\(.*\)$")

    def check_system_icon(self, text):
        dims = ["dim P0 as new RUVPath", "dim L1 as new RUVLabPos", "dim P1 as new RUVPort"]
        self.assertTrue(text.startswith("\n".join(dims) + "\n"), text[:80])
        subs = self.subs("System", text, dims)
        self.assertEqual([n for n, _ in subs], ["main", "LabPos", "[UniversalIN]", "[UniversalOUT]"])
        main = subs[0][1]
        self.assertEqual(main[:2], ["call P0.Begin", "''<<P0"])
        self.assertEqual(main[-2:], ["''>>", "call P0.End"])
        calls = [re.fullmatch(r"call P0\.(\w+)\(.*\)", line).group(1) for line in main[2:-2]]
        self.assertTrue(calls and set(calls) <= DRAWING_CALLS, calls)
        self.assertEqual(len(subs[1][1]), 1, subs[1])
        self.assertRegex(subs[1][1][0], r"^call L1\.at\(-?[\d.]+, -?[\d.]+\)$")
        for (sub, body), port, outlet in zip(subs[2:], ("UniversalIN", "UniversalOUT"), (False, True)):
            self.assertEqual(body[0], f'call P1.name("{port}")', sub)
            self.assertRegex(body[1], r"^call P1\.at\(-?[\d.]+, -?[\d.]+\)$")
            self.assertEqual(body[2:-1], ["call P1.IOtype(1)"] if outlet else [], sub)
            self.assertRegex(body[-1], r"^call P1\.direction\((0|90|180|270)\)$")

    def check_drawn_icon(self, name, text):
        subs = self.subs(name, text)
        self.assertEqual([n for n, _ in subs], ["main", "LabPos", "ports"])
        self.assertEqual(len(subs[1][1]), 1, subs[1])
        self.assertRegex(subs[1][1][0], r"^call Label\.at\(-?[\d.]+, -?[\d.]+\)$")
        lines = text.split("\n")
        main = lines[lines.index("sub main"):lines.index("end sub")]
        self.assertEqual(main[1:3], ["call Path.Begin", "'' <<Path:0"])
        self.assertEqual(main[-2:], ["'' >>", "call Path.End"])
        calls = [re.fullmatch(r"call Path\.(\w+)\(.*\)", line).group(1) for line in main[3:-2]]
        self.assertTrue(calls and set(calls) <= DRAWING_CALLS, calls)
        self.assertEqual(len(re.findall(r"^call Label\.at\(-?[\d.]+, -?[\d.]+\)$", text, re.M)), 1)
        self.assertIn("sub LabPos\n", text)
        ports_at = lines.index("sub ports")
        ports, port = [], None
        for line in lines[ports_at + 1:lines.index("end sub", ports_at)]:
            m = re.fullmatch(r'call Port\.(\w+)\((.*)\)', line)
            self.assertIsNotNone(m, line)
            fn, arg = m.groups()
            if fn == "name":
                self.assertRegex(arg, r'^"[^"]+"$')
                port = {"name": arg.strip('"'), "calls": []}
                ports.append(port)
            else:
                self.assertNotIn(fn, port, line)
                port[fn] = arg
            port["calls"].append(fn)
        expected = list(ICON_PORTS)
        if name == "Block":
            expected = [p + " (obsolete in V8)" if p in ("Out_H", "Out_C") else p for p in expected]
        self.assertEqual([p["name"] for p in ports], expected)
        for p in ports:
            self.assertIn(p["direction"], {"0", "90", "180", "270"}, p)
            self.assertRegex(p["at"], r"^-?[\d.]+, -?[\d.]+$")
            outlet = p["name"] not in ("In_H", "In_C", "UniversalIN")
            self.assertEqual(p.get("IOtype"), "1" if outlet else None, p)
            self.assertEqual(p["calls"], ["name", "at"] + ["IOtype"] * outlet + ["direction"], p)

    def test_port_definitions(self):
        data = self.streams["Korvel/PORTDEF"]
        self.assertEqual(data, crlf(source("portdef.xml")))
        assert_crlf_text(self, data, b'<?xml version="1.0"?>')
        root = ET.fromstring(data)
        self.assertEqual((root.tag, root.attrib), ("PORTDEF", {"CONSIST": "0"}))
        self.assertEqual([c.tag for c in root], ["SUBSTREAMS", "INLETS", "OUTLETS"])
        self.assertEqual(root[0].attrib, {"RESTRICTION": "1"})
        self.assertEqual([(s.tag, s.attrib) for s in root[0]], [("SUBSTREAM", {"NAME": "MIXED"})])
        ports = []
        for section in root[1:]:
            self.assertEqual(section.attrib, {"STRMGEN": "YES"})
            for port in section:
                self.assertEqual(port.tag, "PORT")
                self.assertEqual([c.tag for c in port], ["PROMPT"])
                a = dict(port.attrib)
                self.assertEqual([a.pop(k) for k in ("TYPE", "REQUIRED", "WATER", "ARRAY")],
                                 ["MATERIAL", "NO", "NO", "NO"])
                ports.append((section.tag, a.pop("NAME"), a.pop("MULTISTREAM"), port[0].text))
                self.assertEqual(a, {})
        self.assertEqual(ports, PORTDEF)

    def test_template(self):
        r = Reader(self.streams["Korvel/TEMPLATE"])
        n = r.i32()
        self.assertEqual(r.take(n), TEMPLATE.encode("ascii") + b"\0")
        self.assertTrue(r.done())


def write_document(path, entries, clsid=None):
    """Runs the writer on named byte strings ('a/b' paths; None: a storage)."""
    args = [ARGS.mkresources, "--compound", path]
    if clsid:
        args += ["--clsid", clsid]
    folder = os.path.dirname(path)
    for i, (name, data) in enumerate(entries):
        if data is None:
            args.append(name + "/")
        else:
            f = os.path.join(folder, f"in{i}")
            with open(f, "wb") as out:
                out.write(data)
            args.append(f"{name}={f}")
    return subprocess.run(args, capture_output=True, text=True)


def pattern(seed, size):
    return bytes((seed * 7 + i * 13 + (i >> 8)) & 0xFF for i in range(size))


class CompoundWriter(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.tmp.name, "doc.cfb")

    def tearDown(self):
        self.tmp.cleanup()

    def roundtrip(self, entries, clsid=None):
        done = write_document(self.path, entries, clsid)
        self.assertEqual(done.returncode, 0, done.stderr)
        ole = open_document(self.path)
        self.addCleanup(ole.close)
        self.assertEqual(ole.parsing_issues, [])
        streams = {tuple(name.split("/")): data for name, data in entries if data is not None}
        self.assertEqual(sorted(map(tuple, ole.listdir())), sorted(streams))
        for path, data in streams.items():
            self.assertEqual(ole.get_size(list(path)), len(data), path)
            self.assertEqual(ole.openstream(list(path)).read(), data, path)
        self.check_red_black_trees(ole)
        return ole

    def check_red_black_trees(self, ole):
        """Each storage's children form a binary search tree in the directory
        order (shorter names first, then upper-cased) with the red-black rules."""

        def key(sid):
            name = ole.direntries[sid].name
            return len(name), name.upper()

        def walk(sid, low, high):
            if sid == olefile.NOSTREAM:
                return 1
            e = ole.direntries[sid]
            self.assertTrue((low is None or key(low) < key(sid)) and (high is None or key(sid) < key(high)))
            for kid in (e.sid_left, e.sid_right):
                if e.color == RED and kid != olefile.NOSTREAM:
                    self.assertEqual(ole.direntries[kid].color, BLACK, "red node with a red child")
            left, right = walk(e.sid_left, low, sid), walk(e.sid_right, sid, high)
            self.assertEqual(left, right, f"black heights differ below {e.name}")
            return left + (e.color == BLACK)

        for e in ole.direntries:
            if e is not None and e.entry_type in (olefile.STGTY_ROOT, olefile.STGTY_STORAGE):
                if e.sid_child != olefile.NOSTREAM:
                    self.assertEqual(ole.direntries[e.sid_child].color, BLACK)
                    walk(e.sid_child, None, None)

    def test_stream_sizes_around_the_sector_and_cutoff_limits(self):
        sizes = [0, 1, 63, 64, 65, 511, 512, 513, 4095, 4096, 4097, 3 * 512 + 1]
        ole = self.roundtrip([(f"S{size}", pattern(size, size)) for size in sizes])
        entries = {e.name: e for e in ole.direntries if e is not None}
        for size in sizes:
            self.assertEqual(entries[f"S{size}"].is_minifat, 0 < size < 4096, size)

    def test_many_entries_and_nested_storages(self):
        # 40 siblings of one storage: a directory of many sectors, deep trees,
        # a mini stream over several sectors and a mini FAT of two sectors.
        entries = [(f"A/s{i:02d}" + "x" * (i % 5), pattern(i, 300)) for i in range(40)]
        entries += [("A/B/C/deep", pattern(99, 5000)), ("Empty", None), ("a b", b"root level")]
        ole = self.roundtrip(entries, clsid="00112233-4455-6677-8899-AABBCCDDEEFF")
        self.assertEqual(ole.root.clsid, "00112233-4455-6677-8899-AABBCCDDEEFF")
        self.assertEqual(ole.get_type("Empty"), olefile.STGTY_STORAGE)
        self.assertEqual(ole.num_mini_fat_sectors, 2)

    def test_fat_beyond_the_header_difat(self):
        # Over 109 FAT sectors: the FAT sector list continues in DIFAT sectors.
        ole = self.roundtrip([("big", pattern(1, 110 * 128 * 512)), ("small", b"x")])
        self.assertGreater(ole.num_fat_sectors, 109)
        self.assertGreaterEqual(ole.num_difat_sectors, 1)

    def test_refuses_bad_entries(self):
        cases = {
            "duplicate, case-blind": [("Name", b"1"), ("NAME", b"2")],
            "name over 31 characters": [("n" * 32, b"1")],
            "stream used as a storage": [("s", b"1"), ("s/t", b"2")],
            "empty path element": [("a//b", b"1")],
        }
        for what, entries in cases.items():
            with self.subTest(what):
                done = write_document(self.path, entries)
                self.assertNotEqual(done.returncode, 0)
                self.assertIn("mkresources:", done.stderr)

    def test_generation_is_reproducible(self):
        out = [os.path.join(self.tmp.name, d) for d in ("one", "two")]
        for d in out:
            os.mkdir(d)
            done = subprocess.run([ARGS.mkresources, ARGS.sources, d], capture_output=True, text=True)
            self.assertEqual(done.returncode, 0, done.stderr)
        for name in ("index.xml", "stylesheets.xml", "korvel.tarvo"):
            first = read(os.path.join(out[0], name))
            self.assertEqual(first, read(os.path.join(out[1], name)), name)
            self.assertEqual(first, resource(name), name)


def main():
    global ARGS
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--resources", required=True)
    parser.add_argument("--sources", required=True)
    parser.add_argument("--mkresources")
    ARGS, rest = parser.parse_known_args()
    if not ARGS.mkresources:
        del globals()["CompoundWriter"]
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
