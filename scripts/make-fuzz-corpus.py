#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz harnesses (fuzz/corpus/<name>/).

Each seed is one byte choosing the harness's entry point followed by the
input. Sources: the fixtures in tests/data (among them the inputs that once broke
a reader, which the tests also read), small texts written here, and
pictures made by outside tools (ImageMagick's convert, cjpeg from
libjpeg-turbo-progs; the pictures are skipped when the tools are missing).
The TIFF LZW and G4 seeds are the coded strips of ImageMagick's TIFF files,
the G4 strip behind the header and palette our reader expects.
Run from anywhere: python3 scripts/make-fuzz-corpus.py
"""
import os
import shutil
import struct
import subprocess
import tempfile
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "tests", "data")
CORPUS = os.path.join(ROOT, "fuzz", "corpus")


def data(*parts):
    with open(os.path.join(DATA, *parts), "rb") as f:
        return f.read()


class Corpus:
    def __init__(self, name):
        self.dir = os.path.join(CORPUS, name)
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(self.dir)

    def add(self, mode, label, payload):
        if isinstance(payload, str):
            payload = payload.encode("utf-8")
        with open(os.path.join(self.dir, "%02d-%s" % (mode, label)), "wb") as f:
            f.write(bytes([mode]) + payload)


def tool(*args):
    return shutil.which(args[0]) and subprocess.run(args, capture_output=True).returncode == 0


def tiff_strip(path):
    """The bytes of the first strip of a little- or big-endian TIFF."""
    b = open(path, "rb").read()
    e = "<" if b[:2] == b"II" else ">"
    (ifd,) = struct.unpack(e + "I", b[4:8])
    (count,) = struct.unpack(e + "H", b[ifd:ifd + 2])
    tags = {}
    for i in range(count):
        tag, typ, n, value = struct.unpack(e + "HHII", b[ifd + 2 + 12 * i: ifd + 14 + 12 * i])
        if typ == 3 and n == 1:
            value &= 0xFFFF if e == "<" else 0xFFFFFFFF
            if e == ">":
                value >>= 16
        tags[tag] = value
    return b[tags[273]: tags[273] + tags[279]]


def tiff_pages(pages):
    """A little-endian TIFF of `pages` uncompressed 2 x 1 grey pages."""
    size = 2 + 9 * 12 + 4
    out = bytearray(b"II*\x00" + struct.pack("<I", 8))
    for i in range(pages):
        out += struct.pack("<H", 9)
        for tag, kind, value in ((256, 3, 2), (257, 3, 1), (258, 3, 8), (259, 3, 1), (262, 3, 1),
                                 (273, 4, 8 + pages * size + 2 * i), (277, 3, 1), (278, 3, 1), (279, 4, 2)):
            out += struct.pack("<HHII", tag, kind, 1, value)
        out += struct.pack("<I", 8 + (i + 1) * size if i < pages - 1 else 0)
    return bytes(out + bytes([0, 255] * pages))


def images(c, tmp):
    c.add(11, "three-pages.tif", tiff_pages(3))
    for name in ("brush-fills.png", "rotated-text.png"):
        c.add(0, name, data("gdiplus", name))
        c.add(1, name, data("gdiplus", name))
    c.add(3, "progressive-huge-claim.jpg", data("image", "progressive-huge-claim.jpg"))
    c.add(5, "bits0-compression5.bmp", data("image", "bits0-compression5.bmp"))
    src = os.path.join(tmp, "src.ppm")
    if not tool("convert", "-size", "37x23", "plasma:fractal", "-seed", "7", src):
        print("convert (ImageMagick) missing: picture seeds skipped")
        return
    made = {
        (0, "rgb.png"): ["png24:"], (0, "palette-interlaced.png"): ["-colors", "16", "-interlace", "PNG", "png8:"],
        (0, "grey-alpha.png"): ["-colorspace", "Gray", "-alpha", "set", "png32:"],
        (5, "24.bmp"): ["bmp3:"], (5, "8-rle.bmp"): ["-colors", "200", "-compress", "RLE", "bmp3:"],
        (5, "4.bmp"): ["-colors", "16", "-type", "Palette", "bmp3:"], (5, "1.bmp"): ["-monochrome", "bmp3:"],
        (5, "32-bitfields.bmp"): ["-alpha", "set", "bmp:"],
        (6, "plain.gif"): ["gif:"], (6, "interlaced.gif"): ["-interlace", "GIF", "gif:"],
        (7, "8.pcx"): ["-colors", "64", "pcx:"], (7, "24.pcx"): ["-type", "TrueColor", "pcx:"],
        (8, "rle.tga"): ["-compress", "RLE", "tga:"], (8, "plain.tga"): ["-compress", "None", "tga:"],
        (3, "magick.jpg"): ["-quality", "80", "jpg:"], (3, "magick-progressive.jpg"): ["-interlace", "JPEG", "jpg:"],
    }
    for (mode, label), args in made.items():
        out = os.path.join(tmp, label)
        if tool("convert", src, *args[:-1], args[-1] + out):
            c.add(mode, label, open(out, "rb").read())
    if tool("convert", src, "-compress", "LZW", "-type", "Grayscale", "-depth", "8", "tiff:" + tmp + "/lzw.tif"):
        c.add(9, "strip.lzw", tiff_strip(tmp + "/lzw.tif"))
    if tool("convert", src, "-monochrome", "-compress", "Group4", "tiff:" + tmp + "/g4.tif"):
        header = struct.pack("<IiiHHIIiiII", 40, 37, 23, 1, 1, 0, 0, 0, 0, 2, 2)
        c.add(10, "rows.g4", header + b"\0\0\0\0\xff\xff\xff\0" + tiff_strip(tmp + "/g4.tif"))
    if shutil.which("cjpeg"):
        for label, args in {"baseline.jpg": [], "progressive.jpg": ["-progressive"], "optimized.jpg": ["-optimize"],
                            "grey.jpg": ["-grayscale"], "restarts.jpg": ["-restart", "1"],
                            "h1v1.jpg": ["-sample", "1x1"]}.items():
            out = subprocess.run(["cjpeg", *args, src], capture_output=True).stdout
            if out:
                c.add(3, label, out)
                c.add(2, label, out)
                c.add(4, label, out)
    else:
        print("cjpeg (libjpeg-turbo-progs) missing: JPEG seeds skipped")
    for n in range(2):
        c.add(9, "codes%d.lzw" % n, bytes([0x80, 0x00, 0x20 * n, 0x0C, 0x06, 0x80, 0x80]))


def layers(c, tmp):
    for name in ("minimal.nav", "v4.nav", "v5.nav", "v5_packed.nav", "v6.nav"):
        c.add(0, name, data("layer", name))
        c.add(1, name, data("layer", name))
        c.add(3, name, data("layer", name))
    c.add(0, "v4-zone-out-of-range.nav", data("layer", "v4-zone-out-of-range.nav"))
    c.add(3, "v4-pack-on-load.nav", data("layer", "v4-pack-on-load.nav"))
    navex = ('<KvtLayer><KvtEx Version="1.01" /><Title>Roads</Title><Flags PolType="2"/>'
             '<Nodes><Node ID="1" P="0,0,0"/><Node ID="2" P="100,100,0"/></Nodes>'
             '<Arcs><Arc ID="1" N1="1" N2="2"><AP>0,0,0, 100,0,0, 100,100,0, 0,0,0</AP></Arc></Arcs>'
             '<Pols><Pol ID="1" CP="50,20,0"><PBA>1</PBA></Pol><Pol ID=""><PCH>1</PCH></Pol></Pols>'
             '<Pnts><Pnt ID="1" P="10,10,0" TM="2024/01/05 09:05:07"/></Pnts>'
             '<NrmPnts><NrmPnt ID="1" P="1,2,3" R="4,5,6" W="7" CoordType="1"/></NrmPnts>'
             '<Unions><Union><UnionMember Type="Pnt">1</UnionMember></Union></Unions></KvtLayer>')
    c.add(2, "layer.navex", navex)
    c.add(2, "root-lists.navex", '<Pol ID=""><PCH>1</PCH></Pol>')
    for label, member, body in (("nav.navzz", "roads.nav", data("layer", "v6.nav")),
                                ("navex.navzz", "roads.navex", navex.encode())):
        path = os.path.join(tmp, label)
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr(member, body)
        c.add(4, label, open(path, "rb").read())


def tables(c):
    for name in ("ndv_minimal.ndv", "table_legacy.bin", "table_oldest.bin", "table_v1538.bin"):
        for mode in (0, 1, 2, 3, 4, 8):
            c.add(mode, name, data("db", name))
    c.add(5, "table.ndvex", data("db", "table.ndvex"))
    schema = ('<?xml version="1.0" encoding="UTF-8"?>\n<Schema><FieldDef><OrgName>Name</OrgName><KvtName>Label'
              '</KvtName><FieldType>Integer</FieldType><Header>pre</Header><Align>右下</Align><CharSize>40</CharSize>'
              '<BackColor>255,0,0</BackColor><DBLink><DbName>Owners</DbName><KeyField>id</KeyField></DBLink>'
              '</FieldDef><Title><Current>T</Current><Renamed>U</Renamed></Title></Schema>\n')
    c.add(6, "schema.xml", schema)
    c.add(7, "schema.xml", schema)


def documents(c):
    for name in ("header1538.bin", "header1792_empty.bin", "access_plain.bin"):
        c.add(0, name, data("doc", name))
    for name in ("legacy_plain.bin", "legacy_protected.bin"):
        c.add(1, name, data("doc", name))
    for name in ("protected.bin", "protected.image"):
        c.add(2, name, data("doc", name))
    c.add(5, "metafile.xml", '<KvtMetafile><Title>M</Title><MetafilePath>m.emf</MetafilePath><CoordInfo>'
                             '<CoordType>1</CoordType><RectKei>9</RectKei><UtmZone>54</UtmZone></CoordInfo>'
                             '</KvtMetafile>')
    c.add(6, "styles.xml", '<Styles><ArcPen Style="DashDotDot" Color="255,0,0" Color2="#00FF00" Width="2" '
                           'Geometric="1" EndCap="flat" Join="Miter"/><PolBrush Pattern="Hatch" Color="1,2,3"/>'
                           '<PntPat Size="12" Color="0,0,255"><ArcPen/></PntPat><VSymbol Size="3"><ArcPen/>'
                           '<PolBrush/></VSymbol><Font Name="Gothic" Height="12.00" Weight="700" Color="9,9,9"/>'
                           '</Styles>')


def xml(c):
    docs = {
        "keys.xml": '<?xml version="1.0" encoding="utf-8"?>\r\n<KEY NAME="a" DATA="1">\r\n <ATTR NAME="x" DATA="y"/>'
                    '\r\n <KEY COMMENT="c"/>\r\n</KEY>\r\n<!-- Generated on 3/05/2024 9:07 -->\r\n',
        "entities.xml": '<!DOCTYPE d [<!ENTITY e "v&#65;"><!ENTITY f "&e;">]><d n=12 s=\'q &amp; r\'>&e;&f;&lt;'
                        '&#x1F600;<![CDATA[raw ]] > text]]><?pi data?><e/><E></e></d>',
        "values.xml": '<r><b>TRUE</b><c>yes</c><p>135.5, 35.25</p><q>135.5</q><n>-42</n><col>255,0,0</col></r>',
    }
    for label, text in docs.items():
        for mode in range(4):
            c.add(mode, label, text)
    c.add(1, "utf16.xml", "\ufeff<a x='1'>\u6f22\u5b57</a>".encode("utf-16-le"))
    c.add(0, "table.ndvex", data("db", "table.ndvex"))
    for label, text in {"escape": "a &amp; b &lt;c&gt; &#x41;&#66; &quot;q&apos;", "numbers": "12 -3.5e2 0x1F",
                        "colour": "#FF8000", "triple": "1.5,2,-3"}.items():
        c.add(4, label, text)


def text(c):
    for label, t in {"number": "1,234.5", "fraction": "3/4", "hex": "-0x1F", "int": "  -00123abc"}.items():
        c.add(0, label, t)
    for label, t in {"dms": "139:45:30.5", "signed": "S35.4010", "wide": "３５：４０：１０", "dm": "W139:45.504"}.items():
        c.add(1, label, t)
    for label, t in {"date": "2024/01/05 09:05:07", "era": "R6.1.5", "colour": "255,128,0", "named": "Red"}.items():
        c.add(2, label, t)
    c.add(3, "csv", 'a, "b,c" ,, "d""e"\r\nnext')
    c.add(3, "tokens", 'one two\t"three four" ""five""')
    c.add(4, "blob", "AAPPDPAB\r\nPPAA")
    c.add(4, "blob-deflated", "HIAAPPDPAB")


def settings(c):
    ini = "[S]\r\na=12\r\nb=0x1F\r\nc=255,128,0\r\nd=AAPPDPAB\r\ne=3.5\r\n[T]\r\na=text ; comment\r\n"
    c.add(0, "utf8.ini", ini)
    c.add(0, "utf16.ini", b"\xff\xfe" + ini.encode("utf-16-le"))
    c.add(0, "latin1.ini", ini.replace("text", "t\xe9xt").encode("latin-1"))


def main():
    with tempfile.TemporaryDirectory() as tmp:
        images(Corpus("image"), tmp)
        layers(Corpus("layers"), tmp)
    tables(Corpus("tables"))
    documents(Corpus("documents"))
    xml(Corpus("xml"))
    text(Corpus("text"))
    settings(Corpus("settings"))


if __name__ == "__main__":
    main()
