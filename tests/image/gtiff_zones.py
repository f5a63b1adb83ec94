"""GeoTIFF files in UTM zones made and judged by GDAL.

  gtiff_zones.py create DIR CODE...   one 8 x 6 file DIR/CODE.tif per EPSG code,
                                      10 m pixels, upper left at easting 400000
                                      and northing 4000000 (6000000 south)
  gtiff_zones.py judge FILE...        one line per file: the EPSG code GDAL
                                      finds (0 for none), then the longitude
                                      and latitude of the raster's centre
"""
import sys

from osgeo import gdal, osr

gdal.UseExceptions()


def create(folder, codes):
    driver = gdal.GetDriverByName("GTiff")
    for code in codes:
        srs = osr.SpatialReference()
        srs.ImportFromEPSG(int(code))
        north = 6000000.0 if 32701 <= int(code) <= 32760 else 4000000.0
        ds = driver.Create("%s/%s.tif" % (folder, code), 8, 6, 1, gdal.GDT_Byte)
        ds.SetGeoTransform((400000.0, 10.0, 0.0, north, 0.0, -10.0))
        ds.SetProjection(srs.ExportToWkt())
        ds.GetRasterBand(1).Fill(7)
        ds = None


def judge(files):
    wgs84 = osr.SpatialReference()
    wgs84.ImportFromEPSG(4326)
    wgs84.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    for path in files:
        ds = gdal.Open(path)
        srs = ds.GetSpatialRef()
        code = 0
        if srs is not None:
            srs.AutoIdentifyEPSG()
            code = int(srs.GetAuthorityCode(None) or 0)
            srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
        g = ds.GetGeoTransform()
        x = g[0] + g[1] * ds.RasterXSize / 2 + g[2] * ds.RasterYSize / 2
        y = g[3] + g[4] * ds.RasterXSize / 2 + g[5] * ds.RasterYSize / 2
        lon, lat = 0.0, 0.0
        if srs is not None:
            lon, lat, _ = osr.CoordinateTransformation(srs, wgs84).TransformPoint(x, y)
        print("%d %.12f %.12f" % (code, lon, lat))


if __name__ == "__main__":
    if sys.argv[1] == "create":
        create(sys.argv[2], sys.argv[3:])
    else:
        judge(sys.argv[2:])
