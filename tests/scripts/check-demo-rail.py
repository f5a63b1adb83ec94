#!/usr/bin/python3
"""Judges the demo's railway picture by its pixels against the railway's line.

  check-demo-rail.py PICTURE.png RAIL.json X1,Y1,X2,Y2 COUNTRIES.json

PICTURE is the view X1..X2, Y1..Y2 (degrees, plate carree) of the Japan
sample as the demo page draws it; RAIL the TopoJSON of the railway the sample
was made from and COUNTRIES the world-atlas TopoJSON of its coasts, both read
by GDAL, which also rasterises the line and measures every pixel's distance
to it. The rail symbol must be drawn along the whole line and only there, as
a line with cross ties (not the pen's plain line), while the coasts
keep their plain grey border. The upright scale bar at the left edge must
span a round ground length (1, 2 or 5 times a power of ten kilometres) along
the meridian, as PROJ's geodesic on the WGS 84 ellipsoid measures it. Prints
each check and exits 1 when one fails.
"""
import math
import sys

import numpy as np
import pyproj
from osgeo import gdal, ogr

gdal.UseExceptions()
gdal.PushErrorHandler('CPLQuietErrorHandler')
RAIL = (40, 40, 40)    # the symbol's colour: the railway pen's (150)
COAST = (96, 96, 96)   # the border pen (100)
failures = []


def check(ok, what):
    print(('ok    ' if ok else 'FAIL  ') + what)
    if not ok:
        failures.append(what)


def read_rgb(path):
    d = gdal.Open(path)
    return np.dstack([d.GetRasterBand(i + 1).ReadAsArray() for i in range(3)]).astype(np.int32)


def near(rgb, colour, tolerance):
    return np.all(np.abs(rgb - np.array(colour)) <= tolerance, axis=2)


def distance_to(source, layer_name, width, height, transform, where=None):
    """Each pixel's distance in pixels to the lines of a layer (a polygon's
    boundary), as GDAL rasterises them (all touched) and measures proximity."""
    ds = ogr.Open(source)
    layer = ds.GetLayerByName(layer_name)
    if where:
        layer.SetAttributeFilter(where)
    lines = ogr.GetDriverByName('Memory').CreateDataSource('lines')
    out = lines.CreateLayer('lines', geom_type=ogr.wkbMultiLineString)
    for feature in layer:
        geometry = feature.GetGeometryRef()
        line = ogr.Feature(out.GetLayerDefn())
        dim = geometry.GetDimension()
        line.SetGeometry(geometry.Boundary() if dim == 2 else geometry)
        out.CreateFeature(line)
    layer = out
    mem = gdal.GetDriverByName('MEM')
    burnt = mem.Create('', width, height, 1, gdal.GDT_Byte)
    burnt.SetGeoTransform(transform)
    gdal.RasterizeLayer(burnt, [1], layer, burn_values=[1], options=['ALL_TOUCHED=TRUE'])
    proximity = mem.Create('', width, height, 1, gdal.GDT_Float32)
    gdal.ComputeProximity(burnt.GetRasterBand(1), proximity.GetRasterBand(1), ['VALUES=1', 'DISTUNITS=PIXEL'])
    return burnt.GetRasterBand(1).ReadAsArray().astype(bool), proximity.GetRasterBand(1).ReadAsArray()


def main():
    picture, rail, view, countries = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
    x1, y1, x2, y2 = map(float, view.split(','))
    rgb = read_rgb(picture)
    height, width = rgb.shape[:2]
    transform = (x1, (x2 - x1) / width, 0, y2, 0, -(y2 - y1) / height)
    line, dist = distance_to(rail, 'rail', width, height, transform)
    _, coast_dist = distance_to(countries, 'countries', width, height, transform, "name = 'Japan'")

    symbol = near(rgb, RAIL, 24)
    coast = near(rgb, COAST, 8)
    check(line.sum() > 500, f'the railway crosses the view ({line.sum()} pixels of line)')
    on_line = symbol & (dist <= 6)
    check(symbol.sum() > 0 and on_line.sum() >= 0.97 * symbol.sum(),
          f'the symbol is drawn on the railway: {on_line.sum()} of {symbol.sum()} symbol pixels within 6 px')
    # Along the line: the symbol is at hand everywhere (within 3 px of every
    # line pixel, but for the line's two ends) ...
    covered = np.zeros_like(line)
    ys, xs = np.nonzero(symbol)
    for dy in range(-3, 4):
        for dx in range(-3, 4):
            yy, xx = ys + dy, xs + dx
            ok = (yy >= 0) & (yy < height) & (xx >= 0) & (xx < width)
            covered[yy[ok], xx[ok]] = True
    share = (covered & line).sum() / line.sum()
    check(share >= 0.95, f'the symbol runs the whole railway: {share:.3f} of its pixels have it within 3 px')
    # ... with cross ties that reach out from the line, where a plain pen of
    # 0.3 mm (about a pixel) reaches no farther than 1.5 px.
    ties = (symbol & (dist >= 2.5) & (dist <= 6)).sum()
    check(ties >= 50, f'cross ties stand out from the line: {ties} symbol pixels 2.5 to 6 px from it')
    # The coasts keep the plain grey border: grey pixels along them, none of
    # the symbol's colour away from the railway.
    coast_on = (coast & (coast_dist <= 2)).sum()
    check(coast_on >= 400, f'the coasts are drawn in the border grey ({coast_on} pixels)')
    spread = (coast & (coast_dist > 2.5)).sum()
    check(spread <= 0.03 * max(1, coast.sum()),
          f'the coasts are plain lines, no symbol with ties ({spread} grey pixels more than 2.5 px off a coast)')
    stray = (symbol & (dist > 6) & (coast_dist <= 3)).sum()
    check(stray <= 5, f'no symbol along the coasts ({stray} symbol pixels on coasts away from the railway)')
    # The scale bar: black outline columns near the left edge.
    black = np.all(rgb <= 30, axis=2)[:, :width // 8]
    columns = black.sum(axis=0)
    edge = int(np.argmax(columns))
    rows = np.nonzero(black[:, edge])[0]
    check(columns[edge] >= 40, f'an upright scale bar at the left edge ({columns[edge]} pixels tall at x = {edge})')
    if columns[edge] >= 40:
        top, bottom = rows.min(), rows.max()
        lat = lambda row: y2 - (row + 0.5) * (y2 - y1) / height
        lon = x1 + (edge + 0.5) * (x2 - x1) / width
        _, _, metres = pyproj.Geod(ellps='WGS84').inv(lon, lat(bottom), lon, lat(top))
        km = metres / 1000
        rounds = [m * 10 ** e for e in range(-1, 5) for m in (1, 2, 5)]
        nearest = min(rounds, key=lambda r: abs(math.log(km / r)))
        check(abs(km / nearest - 1) <= 0.015,
              f'the scale bar spans {km:.1f} km on the ground along the meridian (a bar of {nearest:g} km)')
    if failures:
        print(f'{len(failures)} checks of the railway picture failed')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
