#!/usr/bin/python3
"""Judges the demo's world picture by its pixels against the exact geometry.

  check-demo-map.py PICTURE.png COUNTRIES.json [MAPSERVER_PICTURE.png]

PICTURE is the whole world in plate carree (-180..180, -90..90), as the demo
page draws it; COUNTRIES the world-atlas TopoJSON the sample was made from,
read and rasterised by GDAL. With MAPSERVER_PICTURE (the same view drawn by
map2img from the same TopoJSON), the land mask of ours must match the exact
geometry at least as well as MapServer's does. Prints each check and exits 1
when one fails.
"""
import sys

import numpy as np
from osgeo import gdal, ogr

gdal.UseExceptions()
gdal.PushErrorHandler('CPLQuietErrorHandler')
SEA = (170, 211, 223)     # the sample's brush 200
FRAME = (0, 0, 192)       # the layer-extent frame's pen (141)
GRID = (150, 170, 190)    # the graticule's pen (143)
failures = []


def check(ok, what):
    print(('ok    ' if ok else 'FAIL  ') + what)
    if not ok:
        failures.append(what)


def read_rgb(path):
    d = gdal.Open(path)
    return np.dstack([d.GetRasterBand(i + 1).ReadAsArray() for i in range(3)]).astype(np.int32)


def unwrapped(geometry):
    """The polygons of a geometry, a polygon that crosses the 180 degree
    meridian (its longitudes jump from 180 to -180) once east of it and once
    west, so that it covers no band across the map; one that closes along the
    South Pole stays as it is."""
    polys = [geometry.GetGeometryRef(i) for i in range(geometry.GetGeometryCount())] \
        if geometry.GetGeometryType() in (ogr.wkbMultiPolygon, ogr.wkbMultiPolygon25D) else [geometry]
    out = []
    for poly in polys:
        x0, x1, y0, _ = poly.GetEnvelope()
        # Antarctica closes along the pole: it spans the map and is right so.
        if x1 - x0 <= 180 or y0 < -85:
            out.append(poly.Clone())
            continue
        for shift in (0, -360):
            moved = ogr.Geometry(ogr.wkbPolygon)
            for r in range(poly.GetGeometryCount()):
                ring = poly.GetGeometryRef(r)
                new_ring = ogr.Geometry(ogr.wkbLinearRing)
                for k in range(ring.GetPointCount()):
                    x, y = ring.GetX(k), ring.GetY(k)
                    new_ring.AddPoint_2D((x + 360 if x < 0 else x) + shift, y)
                moved.AddGeometry(new_ring)
            out.append(moved)
    return out


def rasterise(countries, width, height, burn_ids):
    """Each pixel's country number (1-based, 0 for none), pixel centres inside."""
    drv = gdal.GetDriverByName('MEM')
    out = drv.Create('', width, height, 1, gdal.GDT_Int32)
    out.SetGeoTransform((-180, 360 / width, 0, 90, 0, -180 / height))
    ds = ogr.Open(countries)
    layer = ds.GetLayerByName('countries')
    mem = ogr.GetDriverByName('Memory').CreateDataSource('')
    copy = mem.CreateLayer('c', geom_type=ogr.wkbMultiPolygon)
    copy.CreateField(ogr.FieldDefn('n', ogr.OFTInteger))
    names = []
    for i, f in enumerate(layer):
        g = f.GetGeometryRef()
        if g is None:
            continue
        for part in unwrapped(g):
            nf = ogr.Feature(copy.GetLayerDefn())
            nf.SetField('n', len(names) + 1 if burn_ids else 1)
            nf.SetGeometry(part)
            copy.CreateFeature(nf)
        names.append(f.GetField('name'))
    gdal.RasterizeLayer(out, [1], copy, options=['ATTRIBUTE=n'])
    return out.GetRasterBand(1).ReadAsArray(), names


def sea_like(img):
    """Sea, or sea under the graticule: a blend of the sea's colour and the
    graticule pen's (within 6 levels of the line between them)."""
    a, b = np.array(SEA), np.array(GRID)
    t = np.clip(((img - a) @ (b - a)) / float((b - a) @ (b - a)), 0, 1)
    nearest = a + t[..., None] * (b - a)
    return np.sqrt(((img - nearest) ** 2).sum(axis=2)) < 6


def erode(mask, n):
    m = mask.copy()
    for _ in range(n):
        e = m.copy()
        e[1:, :] &= m[:-1, :]
        e[:-1, :] &= m[1:, :]
        e[:, 1:] &= m[:, :-1]
        e[:, :-1] &= m[:, 1:]
        m = e
    return m


def main():
    picture, countries = sys.argv[1], sys.argv[2]
    img = read_rgb(picture)
    h, w, _ = img.shape
    ids, names = rasterise(countries, w, h, True)
    is_sea = np.all(img == SEA, axis=2)

    colours = len(np.unique(img.reshape(-1, 3), axis=0))
    check(colours > 8, f'anti-aliased: {colours} colours')
    land = ids > 0
    border = land & ~erode(land, 1)
    fills = {tuple(c) for c in img[erode(land, 3)].reshape(-1, 3)[::97]}
    blended = sum(1 for c in img[border].reshape(-1, 3) if tuple(c) != SEA and tuple(c) not in fills)
    check(blended > 500, f'blended border pixels: {blended}')

    # Names: dark text pixels well inside a country.
    dark = np.all(img < 70, axis=2)
    inner = erode(land, 2)
    labelled = set(np.unique(ids[dark & inner]).tolist()) - {0}
    big = [i + 1 for i in range(len(names)) if (ids == i + 1).sum() > 400]
    got = [names[i - 1] for i in labelled if i in big]
    check(len(got) >= 20, f'labels inside {len(got)} large countries ({", ".join(sorted(got)[:8])}, ...)')

    # The graticule: the 30-degree meridians differ from the sea where they cross it.
    for lon in range(-150, 151, 30):
        x = min(w - 1, round((lon + 180) / 360 * w))
        cols = img[:, max(0, x - 1):x + 2, :]
        sea_rows = ~land[:, x]
        marked = np.any(np.any(cols != SEA, axis=2), axis=1)[sea_rows].mean() if sea_rows.any() else 1
        check(marked > 0.9, f'graticule at {lon} degrees: {marked:.2f} of its sea pixels marked')

    edges = np.concatenate([img[0], img[-1], img[:, 0], img[:, -1]])
    check(not np.any(np.all(edges == FRAME, axis=1)), 'no extent frame at the edges')

    # Russia one colour either side of the 180 degree meridian.
    russia = names.index('Russia') + 1
    fill = erode(ids == russia, 3)
    west = {tuple(c) for c in img[:, : w // 2][fill[:, : w // 2]].reshape(-1, 3)}
    east = {tuple(c) for c in img[:, w // 2:][fill[:, w // 2:]].reshape(-1, 3)}
    common = max(east, key=lambda c: int(np.all(img[fill] == c, axis=1).sum())) if east else None
    check(common in west, f'Russia drawn in one colour across 180 degrees ({common})')

    leaks = is_sea & erode(land, 2)
    where = sorted({names[i - 1] for i in np.unique(ids[leaks]).tolist() if i})
    check(leaks.sum() == 0, f'no sea more than a pixel inside land: {leaks.sum()} pixels ({", ".join(where[:6])})')

    if len(sys.argv) > 3:
        def iou(mask):
            return (mask & land).sum() / max(1, (mask | land).sum())
        ours = iou(~sea_like(img))
        ms = read_rgb(sys.argv[3])
        theirs = iou(~np.all(np.abs(ms - ms[h // 2, w // 8]) < 3, axis=2))
        check(ours >= theirs, f'land mask IoU {ours:.4f} against MapServer\'s {theirs:.4f}')

    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
