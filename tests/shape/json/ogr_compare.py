"""Compares two vector files as GDAL reads them: prints one line per
difference and a last line "features A B" with the two feature counts.

Usage: ogr_compare.py FIRST SECOND [LAYER] [--skip N] [--ignore FIELD ...] [--geometry FIELD]
                      [--where SQL] [--table] [--widths] [--first-crs EPSG]
FIRST's features are compared with SECOND's as multisets of their
attribute rows (value and field type alike), and the two layers' CRSs
(both none, or the same by OGR); with --widths the fields' widths and
precisions too (--first-crs EPSG: the CRS FIRST has when OGR gives it none,
as for TopoJSON). SECOND may lack N of FIRST's
features (those without a geometry) and have the fields named by --ignore
more. Geometry areas (polygons) and lengths are compared in total; with
--geometry, the features are also paired by the value of FIELD and each
pair's geometries compared by GEOS (equal as point sets, the same number of
parts, both valid or both not). --where keeps SECOND's features that match
the attribute filter. --table compares tables without geometry (CSV, DBF)."""
import sys

from osgeo import gdal, ogr, osr

ogr.UseExceptions()
# Validity is compared, not reported on standard error.
gdal.PushErrorHandler("CPLQuietErrorHandler")


WHERE = None


def open_layer(path, layer_name, second=False):
    ds = ogr.Open(path)
    layer = ds.GetLayerByName(layer_name) if layer_name else ds.GetLayer(0)
    if second and WHERE:
        layer.SetAttributeFilter(WHERE)
    return ds, layer


def rows(path, layer_name, second=False):
    ds, layer = open_layer(path, layer_name, second)
    defn = layer.GetLayerDefn()
    fields, widths = {}, {}
    for i in range(defn.GetFieldCount()):
        f = defn.GetFieldDefn(i)
        fields[f.GetName()] = ogr.GetFieldTypeName(f.GetType())
        widths[f.GetName()] = (f.GetWidth(), f.GetPrecision())
    srs = layer.GetSpatialRef()
    crs = srs.Clone() if srs is not None else None
    out, area, length, empty = [], 0.0, 0.0, 0
    for feature in layer:
        values = {}
        for name in fields:
            i = feature.GetFieldIndex(name)
            values[name] = None if feature.IsFieldNull(i) or not feature.IsFieldSet(i) else feature.GetField(i)
        g = feature.GetGeometryRef()
        if g is None or g.IsEmpty():
            empty += 1
        elif g.GetDimension() == 2:
            area += g.GetArea()
        elif g.GetDimension() == 1:
            length += g.Length()
        out.append(values)
    return fields, out, area, length, empty, widths, crs


def same_crs(a, b):
    if a is None or b is None:
        return a is None and b is None
    return bool(a.IsSame(b))


def crs_name(srs):
    return "none" if srs is None else (srs.GetName() or srs.ExportToWkt())


def geometries(path, layer_name, field, second=False):
    ds, layer = open_layer(path, layer_name, second)
    out = {}
    for feature in layer:
        g = feature.GetGeometryRef()
        if g is not None and not g.IsEmpty():
            out.setdefault(feature.GetField(field), []).append(g.Clone())
    return out


def parts(g):
    name = g.GetGeometryName()
    return g.GetGeometryCount() if name.startswith("MULTI") or name == "GEOMETRYCOLLECTION" else 1


def numbers(wkt):
    cleaned = "".join(c if c.isdigit() or c in ".-e" else " " for c in wkt)
    return [float(t) for t in cleaned.split() if t != "e"]


def rings(g):
    """The rings of a polygon or multi-polygon as lists of vertices, each
    without its closing vertex."""
    if g.GetGeometryName() == "MULTIPOLYGON":
        return [r for i in range(g.GetGeometryCount()) for r in rings(g.GetGeometryRef(i))]
    out = []
    for i in range(g.GetGeometryCount()):
        r = g.GetGeometryRef(i)
        points = [(r.GetX(k), r.GetY(k)) for k in range(r.GetPointCount())]
        out.append(points[:-1] if len(points) > 1 and points[0] == points[-1] else points)
    return out


def same_cycle(a, b):
    """The same ring whatever vertex it starts at and whichever way it runs."""
    if len(a) != len(b):
        return False
    near = lambda p, q: all(abs(u - v) <= 1e-9 * max(1.0, abs(u)) for u, v in zip(p, q))
    for seq in (b, b[::-1]):
        for s in range(len(seq)):
            if all(near(p, q) for p, q in zip(a, seq[s:] + seq[:s])):
                return True
    return False


def same_rings(x, y):
    """For polygons GEOS cannot relate (invalid ones): the same rings in the
    same order of parts, each the same cycle of vertices."""
    if x.GetGeometryName() not in ("POLYGON", "MULTIPOLYGON") or x.GetGeometryName() != y.GetGeometryName():
        return False
    ra, rb = rings(x), rings(y)
    return len(ra) == len(rb) and all(same_cycle(a, b) for a, b in zip(ra, rb))


def same_shape(x, y):
    """Equal as point sets by GEOS, or (for numbers written with fewer digits
    than a double holds) the same vertices in GEOS's normal form within 1e-9,
    or (invalid polygons) the same rings."""
    try:
        if x.Within(y) and y.Within(x):
            return True
    except RuntimeError:
        pass  # an invalid geometry GEOS cannot relate: compare the vertices
    if same_rings(x, y):
        return True
    a, b = x.Normalize(), y.Normalize()
    if a is None or b is None or a.GetGeometryName() != b.GetGeometryName():
        return False
    na, nb = numbers(a.ExportToWkt()), numbers(b.ExportToWkt())
    return len(na) == len(nb) and all(abs(p - q) <= 1e-9 * max(1.0, abs(p)) for p, q in zip(na, nb))


def compare_geometries(first, second, layer_name, field):
    ga, gb = geometries(first, layer_name, field), geometries(second, None, field, True)
    if sorted(ga, key=repr) != sorted(gb, key=repr):
        print("geometry keys %r != %r" % (sorted(ga, key=repr), sorted(gb, key=repr)))
    for k in sorted(ga, key=repr):
        for x, y in zip(ga[k], gb.get(k, [])):
            if parts(x) != parts(y):
                print("%s: %d parts != %d" % (k, parts(x), parts(y)))
            if x.IsValid() != y.IsValid():
                print("%s: valid %s != %s" % (k, x.IsValid(), y.IsValid()))
            if not same_shape(x, y):
                print("%s: geometry differs, area %r != %r" % (k, x.GetArea(), y.GetArea()))


def key(values):
    return tuple(sorted((k, repr(v)) for k, v in values.items()))


def main(argv):
    first, second = argv[1], argv[2]
    rest = argv[3:]
    layer_name, skip, ignore, geometry_field, table, check_widths = None, 0, set(), None, False, False
    first_crs = None
    i = 0
    while i < len(rest):
        if rest[i] == "--skip":
            skip = int(rest[i + 1])
            i += 2
        elif rest[i] == "--table":
            table = True
            i += 1
        elif rest[i] == "--widths":
            check_widths = True
            i += 1
        elif rest[i] == "--first-crs":
            first_crs = osr.SpatialReference()
            first_crs.ImportFromEPSG(int(rest[i + 1]))
            first_crs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
            i += 2
        elif rest[i] == "--where":
            global WHERE
            WHERE = rest[i + 1]
            i += 2
        elif rest[i] == "--geometry":
            geometry_field = rest[i + 1]
            i += 2
        elif rest[i] == "--ignore":
            ignore.add(rest[i + 1])
            i += 2
        else:
            layer_name = rest[i]
            i += 1
    fa, ra, area_a, length_a, empty_a, wa, crs_a = rows(first, layer_name)
    if crs_a is None:
        crs_a = first_crs
    fb, rb, area_b, length_b, _, wb, crs_b = rows(second, None, True)
    for name in ignore:
        fb.pop(name, None)
        wb.pop(name, None)
        for r in rb:
            r.pop(name, None)
    if fa != fb:
        print("fields %r != %r" % (fa, fb))
    if check_widths and wa != wb:
        print("widths %r != %r" % (wa, wb))
    if not same_crs(crs_a, crs_b):
        print("crs %s != %s" % (crs_name(crs_a), crs_name(crs_b)))
    if not table and empty_a != skip:
        print("features without geometry %d, expected %d" % (empty_a, skip))
    if skip:
        # The features without a geometry are the ones the second file lacks.
        ds = ogr.Open(first)
        layer = ds.GetLayerByName(layer_name) if layer_name else ds.GetLayer(0)
        keep = [r for r, f in zip(ra, layer) if f.GetGeometryRef() is not None and not f.GetGeometryRef().IsEmpty()]
        ra = keep
    a = sorted(key(r) for r in ra)
    b = sorted(key(r) for r in rb)
    for x, y in zip(a, b):
        if x != y:
            print("row %r != %r" % (x, y))
            break
    if abs(area_a - area_b) > 1e-6 * max(1.0, abs(area_a)):
        print("area %r != %r" % (area_a, area_b))
    if abs(length_a - length_b) > 1e-6 * max(1.0, abs(length_a)):
        print("length %r != %r" % (length_a, length_b))
    if geometry_field:
        compare_geometries(first, second, layer_name, geometry_field)
    print("features %d %d" % (len(ra) + (empty_a if skip else 0), len(rb)))


if __name__ == "__main__":
    main(sys.argv)
