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
import zlib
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
    c.add(12, "three-pages.tif", tiff_pages(3))
    c.add(13, "unnamed-three-pages-tif", tiff_pages(3))
    for name in ("brush-fills.png", "rotated-text.png"):
        c.add(0, name, data("gdiplus", name))
        c.add(1, name, data("gdiplus", name))
    c.add(3, "progressive-huge-claim.jpg", data("image", "progressive-huge-claim.jpg"))
    c.add(5, "bits0-compression5.bmp", data("image", "bits0-compression5.bmp"))
    exif = b"Exif\0\0MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0"
    c.add(2, "exif-orientation6.jpg", b"\xff\xd8\xff\xe1" + struct.pack(">H", len(exif) + 2) + exif + b"\xff\xd9")
    c.add(11, "plane.tfw", "0.5\r\n0\r\n0\r\n-0.5\r\n100.25\r\n199.75\r\n")
    c.add(11, "rotated-blank.tfw", "\n1\n0.1\n\n0.1\n-1\n5000.5\n8000.5\n")
    c.add(11, "degrees.tfw", "0.001\n0\n0\n-0.001\n139.0005\n35.9995\n")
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
            # The same picture with no name to go by: the drivers' table identifies it.
            if label in ("rgb.png", "24.bmp", "plain.gif", "24.pcx", "magick.jpg"):
                c.add(13, "unnamed-" + label.replace(".", "-"), open(out, "rb").read())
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
    # Background images embedded in every form, binary and XML.
    for name in ("bkimage.nav", "v4-bkimage.nav", "v5-bkimage.nav", "v6-bkimage.nav"):
        c.add(0, name, data("layer", name))
        c.add(3, name, data("layer", name))
    c.add(1, "bkimage.nav", data("layer", "bkimage.nav"))
    c.add(2, "bkimage.navex",
          '<KvtLayer><Title>Roads</Title><LayerImage><Flags Disp="1" Level="0" Preview="1" Color="128,128,128"/>'
          '<KvtImage Layout="1" Width="4" Height="2" Bits="8" Compress="6"><Title>seed</Title>'
          '<Palette Length="8" Compress="0">AAAAAAAAPPPPPPAA</Palette>'
          '<Pixels Length="8" Compress="0">AAABAAABABAAABAA</Pixels></KvtImage></LayerImage></KvtLayer>')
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
                                ("navex.navzz", "roads.navex", navex.encode()),
                                ("bomb.navzz", "bomb.nav", bytes(3 << 20))):
        path = os.path.join(tmp, label)
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr(member, body)
        c.add(4, label, open(path, "rb").read())
    # The bomb again, declaring a small unpacked size in both headers.
    bomb = bytearray(open(os.path.join(tmp, "bomb.navzz"), "rb").read())
    for signature, at in ((b"PK\x03\x04", 22), (b"PK\x01\x02", 24)):
        pos = bomb.find(signature)
        struct.pack_into("<I", bomb, pos + at, 1000)
    c.add(4, "bomb-small-declared.navzz", bytes(bomb))
    # A polygon whose child count has no list behind it (a read refused halfway).
    image = bytearray(data("layer", "minimal.nav"))
    head = struct.unpack_from("<i", image, 16)[0] + 8
    info = struct.unpack_from("<q", image, head + 32 + 24 + 16)[0]
    pols = struct.unpack_from("<q", image, info + 728 + 2 * 24 + 16)[0]
    struct.pack_into("<i", image, pols + 80 + 20, 0x7FFFFFFF)
    for mode in (0, 3):
        c.add(mode, "children-without-list.nav", bytes(image))
    # Child lists naming the polygon itself and boundaries naming one arc over and over.
    repeats = ('<KvtLayer><Arcs><Arc ID="1" N1="1" N2="1"><AP>0,0,0, 100,0,0, 100,100,0, 0,0,0</AP></Arc></Arcs>'
               '<Pols><Pol ID="1"><PBA>' + " ".join(["1"] * 400) + '</PBA><PCH>' + " ".join(["1"] * 400) +
               '</PCH></Pol><Pol ID=""><PCH>1 1 1</PCH></Pol></Pols></KvtLayer>')
    c.add(2, "repeated-lists.navex", repeats)


def tables(c):
    for name in ("ndv_minimal.ndv", "table_legacy.bin", "table_oldest.bin", "table_v1538.bin"):
        for mode in (0, 1, 2, 3, 4, 8):
            c.add(mode, name, data("db", name))
    c.add(5, "table.ndvex", data("db", "table.ndvex"))
    # The field directory and the column table naming one field and one column 1,000 times.
    image = bytearray(data("db", "ndv_minimal.ndv"))
    head = struct.unpack_from("<i", image, 16)[0] + 8
    fields = head + 100 + 24
    records = head + 100 + 2 * 24
    first_field = bytes(image[struct.unpack_from("<q", image, fields + 16)[0]:][:24])
    first_column = bytes(image[struct.unpack_from("<q", image, records + 16)[0]:][:8])
    directory_at = len(image)
    image += first_field * 1000
    columns_at = len(image)
    image += first_column * 1000
    struct.pack_into("<iiqq", image, fields, 1000, 0, 1000 * 24, directory_at)
    struct.pack_into("<q", image, records + 16, columns_at)
    for mode in (0, 2, 8):
        c.add(mode, "shared-column.ndv", bytes(image))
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


def legacy_project(c):
    """Older project forms: 0 the read entry (password "Secret1"), 1 the
    version 5 reader, 2 the version 4 reader, 3 the version 6 body with mask 0."""
    for name in ("v6_basic.kvt", "v6_places.kvt", "v6_locked.kvt", "v5_basic.kvt", "v5_protected.kvt",
                 "v5_sub.kvt", "v4_basic.kvt", "prot_scrambled.kvt", "prot_enciphered.kvt"):
        c.add(0, name, data("project", "legacy", name))
    for name in ("v5_basic.kvt", "v5_script_magic.kvt", "v4_flat.kvt"):
        c.add(1, name, data("project", "legacy", name))
    for name in ("v4_basic.kvt", "v4_flat.kvt"):
        c.add(2, name, data("project", "legacy", name))
    for name in ("v6_stub.kvt", "v6_nolayers.kvt"):
        c.add(3, name, data("project", "legacy", name))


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
    long_run = "x" * 20000
    for label, text in {"long-attribute.xml": '<a v="%s"/>' % long_run, "long-text.xml": "<a>%s</a>" % long_run,
                        "long-comment.xml": "<a><!--%s--></a>" % long_run,
                        "long-cdata.xml": "<a><![CDATA[%s]]></a>" % long_run,
                        "unterminated-attribute.xml": '<a v="%s' % long_run}.items():
        for mode in range(2):
            c.add(mode, label, text)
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


def label_text(c):
    for label, t in {"ref": "@@Marks@@12@R", "ref-turned": "@@Marks@@7@T", "no-rotation": "@@Marks@@12@",
                     "unclosed": "@@Marks@@12", "no-second": "@@Marks", "short-set": "@@A@@7@R",
                     "wide-set": "@@記号@@3@S", "plain": "River"}.items():
        c.add(0, label, t.encode("utf-16-le"))
def tiff_file(entries, pixels, big=False):
    """A one-page TIFF of (tag, type, values) entries; 273 and 279 are added
    for one strip holding the pixels."""
    e = ">" if big else "<"
    entries = sorted(entries + [(273, 4, [0]), (279, 4, [len(pixels)])])
    data_at = 8 + 2 + 12 * len(entries) + 4
    extra = b""
    body = struct.pack(e + "H", len(entries))
    for tag, typ, values in entries:
        fmt = {2: "B", 3: "H", 4: "I", 5: "I", 12: "d"}[typ]
        count = len(values) // 2 if typ == 5 else len(values)
        packed = b"".join(struct.pack(e + fmt, v) for v in values)
        if typ not in (5, 12) and len(packed) <= 4:
            field = packed.ljust(4, b"\0")
        else:
            field = struct.pack(e + "I", data_at + len(extra))
            extra += packed
        body += struct.pack(e + "HHI", tag, typ, count) + field
    body += struct.pack(e + "I", 0)
    strip_at = data_at + len(extra)
    body = body.replace(struct.pack(e + "HHI", 273, 4, 1) + struct.pack(e + "I", 0),
                        struct.pack(e + "HHI", 273, 4, 1) + struct.pack(e + "I", strip_at))
    return (b"MM" if big else b"II") + struct.pack(e + "HI", 42, 8) + body + extra + pixels


def tiffs(c, tmp):
    grey = bytes((x * 7 + y * 3) & 0xFF for y in range(12) for x in range(16))
    rgb = bytes((i * 5) & 0xFF for i in range(16 * 12 * 3))
    base = [(256, 3, [16]), (257, 3, [12]), (262, 3, [1]), (282, 5, [300, 1])]
    c.add(0, "grey8.tif", tiff_file(base + [(258, 3, [8])], grey))
    c.add(1, "grey8-be.tif", tiff_file(base + [(258, 3, [8])], grey, big=True))
    c.add(0, "rgb.tif", tiff_file([(256, 3, [16]), (257, 3, [12]), (258, 3, [8, 8, 8]), (262, 3, [2]),
                                   (277, 3, [3])], rgb))
    c.add(2, "palette4.tif", tiff_file([(256, 3, [16]), (257, 3, [12]), (258, 3, [4]), (262, 3, [3]),
                                        (320, 3, [(i * 4096) & 0xFFFF for i in range(48)])], grey[:96]))
    c.add(0, "bilevel.tif", tiff_file([(256, 3, [16]), (257, 3, [12]), (262, 3, [0])], grey[:24]))
    packbits = b"".join(bytes([15]) + grey[16 * y:16 * y + 16] for y in range(12))
    c.add(1, "packbits.tif", tiff_file(base + [(258, 3, [8]), (259, 3, [32773])], packbits))
    # Twelve all-white rows in T.6 (one V0 code each) and the end-of-block code.
    g4 = bytes([0xFF, 0xF0, 0x01, 0x00, 0x10])
    c.add(0, "g4.tif", tiff_file([(256, 3, [16]), (257, 3, [12]), (259, 3, [4])], g4))
    c.add(3, "g4.strip", bytes([2, 1]) + g4)
    c.add(0, "g3-2d.tif", tiff_file([(256, 3, [16]), (257, 3, [12]), (259, 3, [3]), (292, 4, [5])],
                                    bytes([0x00, 0x1B, 0x00, 0x1B, 0xFF])))
    src = os.path.join(tmp, "tiffsrc.ppm")
    if not tool("convert", "-size", "45x31", "plasma:fractal", "-seed", "3", src):
        return
    made = {"lzw.tif": ["-compress", "LZW"], "packbits.tif": ["-compress", "RLE"],
            "g4.tif": ["-monochrome", "-compress", "Group4"], "g3.tif": ["-monochrome", "-compress", "Fax"],
            "jpeg.tif": ["-compress", "JPEG"], "tiled.tif": ["-define", "tiff:tile-geometry=16x16"]}
    for label, opts in made.items():
        out = os.path.join(tmp, label)
        if tool("convert", src, *opts, out):
            payload = open(out, "rb").read()
            c.add(1, label, payload)
            if label in ("g4.tif", "g3.tif"):
                strip = tiff_strip(out)
                c.add(3, label + ".strip", bytes([2 if label == "g4.tif" else 1, 5]) + strip)


def tiff_chunked(pages):
    """A little-endian TIFF of several directories, each (entries, chunks,
    offsets tag, counts tag): the chunks (strips or tiles) follow the directory."""
    out = bytearray(b"II" + struct.pack("<HI", 42, 8))
    for n, (entries, chunks, offsets_tag, counts_tag) in enumerate(pages):
        entries = sorted(entries + [(offsets_tag, 4, [0] * len(chunks)), (counts_tag, 4, [len(x) for x in chunks])])
        ifd_at = len(out)
        data_at = ifd_at + 2 + 12 * len(entries) + 4
        extra = bytearray()
        arrays = {}
        for tag, typ, values in entries:
            if len(values) > (2 if typ == 3 else 1):
                arrays[tag] = data_at + len(extra)
                extra += b"".join(struct.pack("<" + {3: "H", 4: "I"}[typ], v) for v in values)
        chunk_at = data_at + len(extra)
        positions = []
        for x in chunks:
            positions.append(chunk_at)
            chunk_at += len(x)
        body = struct.pack("<H", len(entries))
        for tag, typ, values in entries:
            if tag == offsets_tag:
                values = positions
                if tag in arrays:
                    start = arrays[tag] - data_at
                    extra[start:start + 4 * len(values)] = b"".join(struct.pack("<I", v) for v in values)
            if tag in arrays:
                field = struct.pack("<I", arrays[tag])
            else:
                field = b"".join(struct.pack("<" + {3: "H", 4: "I"}[typ], v) for v in values).ljust(4, b"\0")
            body += struct.pack("<HHI", tag, typ, len(values)) + field
        last = n == len(pages) - 1
        next_at = 0 if last else chunk_at
        out += body + struct.pack("<I", next_at) + extra + b"".join(chunks)
    return bytes(out)


def wtiffs(c, tmp):
    """Seeds of the libtiff-based file object: the own codec's seeds, a GeoTIFF
    page, and ImageMagick's tiled and two-level files when it is there."""
    seeds = Corpus.__new__(Corpus)
    seeds.dir = c.dir
    made = []
    seeds.add = lambda mode, label, payload: made.append((label, payload)) if label.endswith(".tif") else None
    tiffs(seeds, tmp)
    for i, (label, payload) in enumerate(made):
        c.add(i % 3, label, payload)
    grey = bytes((x * 7 + y * 3) & 0xFF for y in range(12) for x in range(16))
    geo = [(256, 3, [16]), (257, 3, [12]), (258, 3, [8]), (262, 3, [1]),
           (33550, 12, [10.0, 10.0, 0.0]), (33922, 12, [0, 0, 0, -10000.0, -39500.0, 0]),
           (34735, 3, [1, 1, 0, 4, 1024, 0, 1, 1, 1025, 0, 1, 1, 2048, 0, 1, 2451, 3072, 0, 1, 2451])]
    c.add(0, "geo.tif", tiff_file(geo, grey))
    c.add(2, "geo-short-keys.tif", tiff_file(geo[:-1] + [(34735, 3, [1, 1, 0, 9, 1024, 0, 1, 1])], grey))
    # 40 x 20 grey in 16 x 16 tiles, and a two-level strip pyramid of it.
    tiles = [bytes((x + y + t * 9) & 0xFF for y in range(16) for x in range(16)) for t in range(6)]
    tiled = [(256, 3, [40]), (257, 3, [20]), (258, 3, [8]), (262, 3, [1]), (322, 3, [16]), (323, 3, [16])]
    c.add(1, "tiled.tif", tiff_chunked([(tiled, tiles, 324, 325)]))
    level = lambda w, h: ([(256, 3, [w]), (257, 3, [h]), (258, 3, [8]), (262, 3, [1]), (278, 3, [h])],
                          [bytes((i * 3) & 0xFF for i in range(w * h))], 273, 279)
    c.add(1, "levels.tif", tiff_chunked([level(40, 20), level(20, 10)]))
    c.add(2, "levels3.tif", tiff_chunked([level(40, 20), level(20, 10), level(10, 5)]))
    src = os.path.join(tmp, "wtiffsrc.ppm")
    if not tool("convert", "-size", "70x50", "plasma:fractal", "-seed", "5", src):
        return
    for label, opts in {"tiled.tif": ["-define", "tiff:tile-geometry=16x16"],
                        "levels.tif": ["(", "+clone", "-resize", "50%", ")"]}.items():
        out = os.path.join(tmp, "w" + label)
        if tool("convert", src, *opts, out):
            c.add(1, label, open(out, "rb").read())


def settings(c):
    ini = "[S]\r\na=12\r\nb=0x1F\r\nc=255,128,0\r\nd=AAPPDPAB\r\ne=3.5\r\n[T]\r\na=text ; comment\r\n"
    c.add(0, "utf8.ini", ini)
    c.add(0, "utf16.ini", b"\xff\xfe" + ini.encode("utf-16-le"))
    c.add(0, "latin1.ini", ini.replace("text", "t\xe9xt").encode("latin-1"))
    c.add(0, "long-line-nul.ini", b"[S]\r\na=" + b"x" * 40000 + b"\r\nb=\x00\x001\r\n[T]\x00a=2\r\n" + bytes(4096))


def pagevalues(c):
    def u16(t):
        return t.encode("utf-16-le")
    for label, t in {"exp": "1.5e3", "half": " 2.5 ", "hex": "&H1A2B", "bool": "True", "big": "4000000000"}.items():
        c.add(0, label, u16(t))
    c.add(1, "bytes", b"\x89PNG\r\n\x1a\n")
    for label, t in {"commas": "255,0,0", "rgb": "RGB(10 20 30)", "slashes": "1/2/3"}.items():
        c.add(2, label, u16(t))
    for label, t in {"put": "ContentType=image/png", "write": "Write=text", "flush": "Flush"}.items():
        c.add(3, label, u16(t))
class Emf:
    """A small enhanced metafile: records after a header patched at the end."""

    def __init__(self, width, height):
        self.width, self.height, self.records = width, height, []

    def rec(self, kind, payload=b""):
        payload += b"\0" * (-len(payload) % 4)
        self.records.append(struct.pack("<II", kind, 8 + len(payload)) + payload)

    def words(self, kind, *values):
        self.rec(kind, struct.pack("<%di" % len(values), *values))

    def points(self, kind, pts, small=True):
        fmt = "<hh" if small else "<ii"
        self.rec(kind, b"\0" * 16 + struct.pack("<I", len(pts)) + b"".join(struct.pack(fmt, *p) for p in pts))

    def data(self):
        body = b"".join(self.records) + struct.pack("<IIIII", 14, 20, 0, 16, 20)
        total = 88 + len(body)
        frame = (0, 0, int(self.width * 25.4), int(self.height * 25.4))
        head = struct.pack("<II4i4iIIIIHHIIIiiii", 1, 88, 0, 0, self.width - 1, self.height - 1, *frame,
                           0x464D4520, 0x10000, total, len(self.records) + 2, 8, 0, 0, 0, 0,
                           1000, 1000, 254, 254)
        return head + body


def emf(c):
    e = Emf(40, 30)
    e.words(38, 1, 0, 2, 0, 0x000000)  # a pen
    e.words(39, 2, 0, 0x40C040, 0)  # a brush
    e.words(37, 1)
    e.words(37, 2)
    e.points(86, [(4, 4), (36, 4), (28, 18), (4, 18)])
    e.points(85, [(2, 28), (10, 20), (30, 36), (38, 26)])
    e.words(27, 2, 26)
    e.words(54, 38, 26)
    e.rec(8, b"\0" * 16 + struct.pack("<II", 2, 7) + struct.pack("<ii", 4, 3)
          + b"".join(struct.pack("<ii", x, y) for x, y in [(1, 1), (9, 1), (9, 9), (1, 9), (3, 3), (6, 3), (3, 6)]))
    e.words(33)
    e.rec(35, struct.pack("<6f", 0.8, 0.6, -0.6, 0.8, 10, 2))
    e.words(43, 2, 2, 12, 10)
    e.words(42, 14, 2, 26, 10)
    e.words(34, -1)
    e.words(17, 8)
    e.words(9, 400, 300)
    e.words(11, 40, 30)
    e.words(30, 0, 0, 30, 20)
    font = struct.pack("<i", 3) + struct.pack("<5i8B", -8, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0)
    font += "Arial".encode("utf-16-le").ljust(64, b"\0")
    e.rec(82, font)
    e.words(37, 3)
    e.words(18, 1)
    e.words(24, 0x0000FF)
    text = "EMF".encode("utf-16-le")
    e.rec(84, b"\0" * 16 + struct.pack("<iff", 1, 1.0, 1.0) + struct.pack("<iiIII4iI", 6, 8, 3, 76, 0, 0, 0, 0, 0, 0)
          + text)
    bits = bytes([0, 0, 255, 255, 0, 0, 0, 0])  # one row: red, blue, padding
    bmi = struct.pack("<IiiHHIIiiII", 40, 2, 1, 1, 24, 0, 0, 0, 0, 0, 0)
    e.rec(81, b"\0" * 16 + struct.pack("<6i", 28, 18, 0, 0, 2, 1) + struct.pack("<6I", 80, 40, 120, 8, 0, 0xCC0020)
          + struct.pack("<ii", 10, 6) + bmi + bits)
    e.words(76, 0, 0, 0, 0, 0, 0, 4, 4, 0xF00021, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0)  # a pattern blit
    e.words(70, 16, 0x2B464D45, 0x4001, 12, 0)  # an EMF+ comment
    e.words(115, 0)  # a record not played
    c.add(0, "picture.emf", e.data())
    c.add(1, "picture-turned.emf", e.data())
    plus = Emf(10, 10)
    plus.words(70, 16, 0x2B464D45, 0x4001, 12, 0)
    c.add(0, "emf-plus-only.emf", plus.data())
def topojson(c):
    c.add(0, "tiny", data("tools", "tiny-topology.json"))
    c.add(0, "plain", '{"type":"Topology","objects":{"countries":{"type":"Polygon","arcs":[[0]]}},'
                      '"arcs":[[[0,0],[0,1],[1,1],[1,0],[0,0]]]}')
    c.add(0, "bad-index", '{"type":"Topology","objects":{"countries":{"type":"Polygon","arcs":[[-9]]}},"arcs":[]}')


def httprequest(c):
    c.add(0, "get", "GET /map.js?w=640&h=480 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
    c.add(0, "post", "POST /map.js HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                     "Content-Length: 11\r\n\r\nname=a+b%21")
    c.add(0, "chunked", "POST /a.js HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n")
    c.add(0, "cut", "GET /a.js HTTP/1.1\r\nX: y")
    c.add(1, "query", "w=640&Name=a%20b+c&w=800&bad=%zz&flag&utf=%E6%97%A5")
def netconnect(c):
    """The network source record: its 304-byte head (strings by entries) and its XML form."""
    head = bytearray(304)
    struct.pack_into("<iiII", head, 0, 304, 0, 0, 0)
    struct.pack_into("<iII", head, 16, 7000, 0x10000, 0)
    c.add(0, "empty-strings", bytes(head))
    text = "maps/p.kvt".encode("utf-16-le")
    withPath = bytearray(head)
    struct.pack_into("<iiq", withPath, 48, len(text) + 4, 1, 304)  # length, count, offset
    c.add(0, "one-string", bytes(withPath) + struct.pack("<i", 10) + text)
    bad = bytearray(head)
    struct.pack_into("<i", bad, 0, 303)
    c.add(0, "head-303", bytes(bad))
    c.add(1, "record.xml", '<?xml version="1.0" encoding="UTF-8"?>\r\n<NetConnectParams>'
          '<OrgPath>maps/p.kvt</OrgPath><Url>http://h/svc/main.aspx</Url><UserName>u</UserName>'
          '<Passwd>QUJDRA==</Passwd><Comment>a &amp; b</Comment><Connection Flags="65536"/>'
          '<Request Flags="2"/></NetConnectParams>')
    c.add(1, "nested.xml", "<NetConnectParams><NetConnectParams><Url>x</Url></NetConnectParams>"
          "<Passwd>!!</Passwd><Request Flags=\"-1\"/></NetConnectParams>")


def odbcconnect(c):
    """Connection strings of outside-database links, values to quote, and date texts."""
    c.add(0, "driver", "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=5432;Database=d;Uid=u;Pwd={p;w}}d}")
    c.add(0, "provider", "Provider=MSDASQL.1;DSN=x;PASSWORD=secret;Extended Properties=\"a=b\"")
    c.add(0, "broken", "Driver={unclosed;PWD=;=;;  ;key")
    c.add(1, "braces", " a;b}c{ ")
    c.add(1, "japanese", "東京;都")
    c.add(2, "stamp", "2024/1/2  3:04:05")
    c.add(2, "time", "13:14")
    c.add(2, "odd", "99999999-1-1")


def exchange(c):
    """dBASE files written from the published layout, delimited texts, type files, HTML tables."""
    def dbf(fields, rows, length=None, end=b"\x1a"):
        size = length if length is not None else 1 + sum(f[2] for f in fields)
        out = bytearray(struct.pack("<BBBBIHH20x", 3, 26, 1, 2, len(rows), 32 * len(fields) + 33, size))
        for name, kind, width, decimals in fields:
            out += struct.pack("<11sc4xBB14x", name, kind, width, decimals)
        out += b"\x0d"
        for row in rows:
            out += b" " + b"".join(row)
        return bytes(out) + end
    fields = [(b"ID", b"N", 5, 0), (b"NAME", b"C", 6, 0), (b"DAY", b"D", 8, 0), (b"OK", b"L", 1, 0), (b"R", b"F", 8, 3)]
    rows = [[b"    1", b"Tokyo ", b"20240105", b"T", b"   2.500"], [b"-3000", "東京".encode("cp932"), b"        ", b"F", b"        "]]
    c.add(0, "types.dbf", dbf(fields, rows))
    c.add(0, "no-end.dbf", dbf(fields, rows, end=b"")[:-7])
    c.add(0, "c254.dbf", dbf([(b"T", b"C", 254, 0), (b"N", b"N", 4, 0)], [[b"x" * 260, b"  12"]], length=265))
    c.add(0, "wide.dbf", dbf([(b"N", b"N", 12, 0)], [[b"  3000000000"], [b"         2.5"]]))
    c.add(1, "quoted.csv", '"ID","a,b",c\r\n1,"say ""hi""",="007"\r\n\r\n2,x\r\n')
    c.add(1, "header-lines.csv", '"first\nhalf",b\n"open\nrest",2\n')
    c.add(1, "utf16.csv", b"\xff\xfe" + "a,b\r\n東京,1\r\n".encode("utf-16-le"))
    c.add(1, "utf8-bom.csv", b"\xef\xbb\xbf" + "名前,n\r\n東京,1\r\n".encode("utf-8"))
    c.add(2, "plain.csv", "1,2,3\n4,5\n")
    c.add(3, "typed.csv", b'"Integer","Real(10,3)","Date","Time","DateTime"\r\n\x00n,r,d,t,dt\r\n1,2.5,2024/01/05,10:20,2024/01/05 10:20\r\n')
    c.add(4, "tables.html", "<html><body><table><caption>T</caption><tr><td>a</td><td>b</td></tr>"
          "<tr><td><b>x</b></td><td/></tr></table><table><tr><th>h</th></tr><tr><td>1</td></tr></table></body></html>")


def tin(c):
    for name in ("current.ptn", "short.ptn", "v6.ptn"):
        c.add(0, name, data("elev", name))
    c.add(1, "legacy.ptn", data("elev", "legacy.ptn"))
    c.add(2, "square.ptnex", '<KvtTin><Title>T</Title><CoordInfo><CoordType>1</CoordType><RectKei>9</RectKei>'
                             '</CoordInfo><Params Disp="1" Points="4" Triangles="2" /><Points>'
                             '<Point POS="0,0,1" /><Point POS="100,0,2" /><Point POS="100,100,3" />'
                             '<Point POS="0,100" /></Points><Triangles><Triangle POS="1,3,2"/>'
                             '<Triangle POS="1,4,3"/></Triangles></KvtTin>')
    c.add(3, "square.csv", "0,0,1,0,100,2,100,100,3\r\n0,0,1,100,100,3,100,0,4\r\n")


def hmesh(c):
    """Height grids: a binary mesh block, the text grids, a .dem with its header, a block file, the XML."""
    cells = struct.pack("<6i", 1, 2, -268435455, -268435454, 5, 6)
    title = "seed".encode("utf-16-le")
    packed = zlib.compress(cells)

    def block(body, length):
        entries = struct.pack("<iiqq", 4, 0, 4 + len(title), 212)
        entries += struct.pack("<iiqq", 6, 0, len(body), 216 + len(title))
        entries += bytes(48)
        head = struct.pack("<6iq4dddBBBB32x", 212, 3, 2, 1, -5, 6, length, 0, 0, 3, 2, 0.001, 1.0, 9, 0, 1, 0)
        return head + entries + struct.pack("<i", 4) + title + body
    c.add(0, "raw.hmesh", block(cells, 0))
    c.add(0, "packed.hmesh", block(packed, len(packed)))
    c.add(1, "grid.asc", "ncols 4\nnrows 4\nxllcorner 100\nyllcorner 200\ncellsize 10\nNODATA_value -9999\n"
                         "1 2 3 4\n5 6 7 8\n9 10 11 12.3456\n-9999 1 1 1\n")
    c.add(2, "grid.csv", "1,2,3,4\r\n-9999.5,-1111,\"3.5\",4\r\n1,1,1,1\r\n2,2,2,2\r\n")
    c.add(3, "grid.hgf", "%ROWS 4\n%COLS 4\n" + " ".join(str(i) for i in range(16)) + "\n")
    hdr = "BYTEORDER M\nNROWS 2\nNCOLS 3\nNBANDS 1\nNBITS 16\nULXMAP 139\nULYMAP 36\nXDIM 0.1\nYDIM 0.1\n"
    c.add(4, "grid.dem", hdr.encode() + b"\0" + struct.pack(">6h", 1, 2, 0, -4, 5, 6))

    # Survey texts: a 1 km grid-square file (first byte 2) with rows 1 and 2
    # present, a 10 m grid and a 5 m grid with their header CSVs.
    head = bytearray(b" " * 1011)
    head[0:4] = b"5339"
    head[225:227] = b"11"
    head[1009:1011] = b"\r\n"
    record = b"533946001" + b"".join(b"%5d" % v for v in range(80)) + b"\r\n"
    c.add(7, "grid1km.mem", bytes([2]) + bytes(head) + record + record.replace(b"   10", b"-9999"))
    items = ["", "", "", "", "3", "2", "35", "0", "0", "139", "0", "0", "35", "0", "2", "139", "0", "3", "S"]
    items += [""] * 8 + ["1", "1"]
    header10 = "".join("k%d,%s\r\n" % (i + 1, v) for i, v in enumerate(items))
    c.add(8, "grid10m.txt", header10.encode() + b"\0" + b"0000000001    1    2-9999\r\n0000000002    4\r\n")
    header5 = ",,3,2,5,5,,,,,,,,,S5,,9,100000,200000,100200,200300,,1,1\r\n"
    c.add(9, "grid5m.txt", header5.encode() + b"\0" + b"    1    2    3\r\n    4    5\r\n")
    c.add(10, "tile.txt", "".join(",".join("e" if (j + k) % 97 == 0 else "%.2f" % (j * 0.5 - k * 0.01)
                                           for k in range(40)) + "\n" for j in range(6)))
    c.add(11, "points5m.txt", "1 a 1394500.00 354000.00 12.34\r\n2 b 1394500.00 354000.00 9.9\r\n"
                              "3 c 1394500.40 354000.20 -9999.00\r\n4 d 1394500.20,354000.00,-1.5\r\n")
    c.add(12, "dsm.txt", "1,12.3,20.5,10.000\n2,12.9,20.9,10.003\n3,97.8,29.0,-9999\n4,97.9,29.1,5.0\n"
                         "5,13.0,21.0,-1111\n6,50.0,25.0,-9999\n")
    # Two far-apart points whose wide gap-filling radius once took minutes.
    c.add(12, "dsm-far-apart.txt", "0,-13995.0,-33995.0,12.050,0\r\n1,-13985.0,-33995.0,13.50\r\n"
                                   "2,12.3,20.5,10.000\n")
    # Points every 10 m across the sheet the harness names the file after.
    c.add(13, "pointcsv.txt", "".join("%d,%.1f,%.1f,%.3f,%d\r\n" % (i, -13995.0 + 10 * i, -33995.0, 12.5 + i, i % 3)
                                      for i in range(8)))

    # A block file of 3 x 3 cells in blocks of 2 x 2: one level, four blocks.
    grid = [[r * 10 + col for col in range(3)] for r in range(3)]
    blobs = []
    for br in range(2):
        for bc in range(2):
            v = []
            for y in range(2):
                for x in range(2):
                    r, col = br * 2 + y, bc * 2 + x
                    v.append(grid[r][col] if r < 3 and col < 3 else -268435455)
            blobs.append(zlib.compress(struct.pack("<4i", *v)))
    offset = 2312
    table = b""
    for b in blobs:
        table += struct.pack("<iiq", len(b), 16, offset)
        offset += len(b)
    tables = struct.pack("<i", 4) + table
    coord = bytearray(692)
    coord[0] = 1
    head = struct.pack("<ii8xiii4xiiiiii8xdd", 2312, 0x0219A350, 3, 3, 1, 2, 2, 2, 2, 0, 32, 1.0, 0.01)
    head += bytes(coord) + bytes(1024)
    directory = bytes(16) + struct.pack("<iiq", len(tables), 1, offset) + bytes(16 * 30)
    c.add(5, "blocks.bin", head + directory + bytes(4) + b"".join(blobs) + tables)
    c.add(6, "plane.xml", '<KvtHMesh><Title>T</Title><MeshCoord Rect="0,0,2,3"  CoordType="1" KEI="9" JGD="1" />'
                          '<DataInfo Width="3" Height="2" HeightFactor="0.001" UPP="1" />'
                          '<HeightData Min="1" Max="9"><LD N="0">1, 2, -9998</LD><LD N="1">-9999, 5, 9</LD>'
                          '</HeightData></KvtHMesh>')


def storedpath(c):
    """Stored paths that try to leave their mapped drive, and memo file names."""
    hostile = [
        "C:\\..\\..\\secret.txt", "C:..\\secret.txt", "c:/../secret.txt", "C:\\prj/..\\../x\\",
        "\\\\?\\C:\\..\\..\\secret.txt", "\\??\\C:\\..\\secret.txt", "//?/c:/../secret.txt",
        "\\\\?\\UNC\\srv\\maps\\..\\..\\secret.txt", "\\\\srv\\maps\\..\\..\\secret.txt",
        "//srv/maps/../secret.txt", "\\\\SRV\\MAPS\\x\\..\\..\\secret.txt", "\\\\.\\C:\\secret.txt",
        "\\\\?\\..\\..\\secret.txt", "E:\\..\\secret.txt", "\\etc\\passwd", "..\\..\\..\\etc\\passwd",
        "C:\\" + "a\\" * 3000,
    ]
    for i, p in enumerate(hostile):
        c.add(0, "path%02d" % i, p)
        c.add(1, "doc%02d" % i, p)
    head = struct.pack("<IiIi16x", 0x017E2FA7, 1, 20, 1)
    c.add(2, "memo-head", head)
    names = ["a.txt\tpayload", "A.TXT\tother case", "notes.TXT\tx", "..\\..\\escape.txt\ty",
             "a\x01b\x1b[1m\r.txt\tz", "del\x7f.txt\tw", "C:evil.txt\tv"]
    c.add(3, "links", "\n".join(names[:3]))
    for i, n in enumerate(names[3:]):
        c.add(3, "name%02d" % i, n)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        images(Corpus("image"), tmp)
        tiffs(Corpus("tiff"), tmp)
        wtiffs(Corpus("wtiff"), tmp)
        layers(Corpus("layers"), tmp)
    tables(Corpus("tables"))
    documents(Corpus("documents"))
    xml(Corpus("xml"))
    text(Corpus("text"))
    label_text(Corpus("label_text"))
    settings(Corpus("settings"))
    pagevalues(Corpus("pagevalues"))
    emf(Corpus("emf"))
    topojson(Corpus("topojson"))
    httprequest(Corpus("httprequest"))
    exchange(Corpus("exchange"))
    legacy_project(Corpus("legacy_project"))
    tin(Corpus("tin"))
    hmesh(Corpus("hmesh"))
    storedpath(Corpus("storedpath"))
    netconnect(Corpus("netconnect"))
    odbcconnect(Corpus("odbcconnect"))


if __name__ == "__main__":
    main()
