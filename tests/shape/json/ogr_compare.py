"""Compares two vector files as GDAL reads them: prints one line per
difference and a last line "features A B" with the two feature counts.

Usage: ogr_compare.py FIRST SECOND [LAYER] [--skip N] [--ignore FIELD ...]
FIRST's features are compared with SECOND's as multisets of their
attribute rows (value and field type alike); SECOND may lack N of FIRST's
features (those without a geometry) and have the fields named by --ignore
more. Geometry areas (polygons) and lengths are compared in total."""
import sys

from osgeo import ogr

ogr.UseExceptions()


def rows(path, layer_name):
    ds = ogr.Open(path)
    layer = ds.GetLayerByName(layer_name) if layer_name else ds.GetLayer(0)
    defn = layer.GetLayerDefn()
    fields = {}
    for i in range(defn.GetFieldCount()):
        f = defn.GetFieldDefn(i)
        fields[f.GetName()] = ogr.GetFieldTypeName(f.GetType())
    out, area, length, empty = [], 0.0, 0.0, 0
    for feature in layer:
        values = {}
        for name in fields:
            i = feature.GetFieldIndex(name)
            values[name] = None if feature.IsFieldNull(i) or not feature.IsFieldSet(i) else feature.GetField(i)
        g = feature.GetGeometryRef()
        if g is None:
            empty += 1
        elif g.GetDimension() == 2:
            area += g.GetArea()
        elif g.GetDimension() == 1:
            length += g.Length()
        out.append(values)
    return fields, out, area, length, empty


def key(values):
    return tuple(sorted((k, repr(v)) for k, v in values.items()))


def main(argv):
    first, second = argv[1], argv[2]
    rest = argv[3:]
    layer_name, skip, ignore = None, 0, set()
    i = 0
    while i < len(rest):
        if rest[i] == "--skip":
            skip = int(rest[i + 1])
            i += 2
        elif rest[i] == "--ignore":
            ignore.add(rest[i + 1])
            i += 2
        else:
            layer_name = rest[i]
            i += 1
    fa, ra, area_a, length_a, empty_a = rows(first, layer_name)
    fb, rb, area_b, length_b, _ = rows(second, None)
    for name in ignore:
        fb.pop(name, None)
        for r in rb:
            r.pop(name, None)
    if fa != fb:
        print("fields %r != %r" % (fa, fb))
    if empty_a != skip:
        print("features without geometry %d, expected %d" % (empty_a, skip))
    if skip:
        # The features without a geometry are the ones the second file lacks.
        ds = ogr.Open(first)
        layer = ds.GetLayerByName(layer_name) if layer_name else ds.GetLayer(0)
        keep = [r for r, f in zip(ra, layer) if f.GetGeometryRef() is not None]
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
    print("features %d %d" % (len(ra) + (empty_a if skip else 0), len(rb)))


if __name__ == "__main__":
    main(sys.argv)
