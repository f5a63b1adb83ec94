#!/usr/bin/env bash
# Makes checkpoints.csv with PROJ's cs2cs and GeographicLib's GeodSolve.
# Columns: kind,code,a,b,c,d,...  (see tests/coord/OracleTest.cpp)
set -euo pipefail
out=checkpoints.csv
echo "kind,code,in1,in2,in3,in4,out1,out2" > "$out"
zone_lat=(0 33 33 36 33 36 36 36 36 36 40 44 44 44 26 26 26 26 20 26)
zone_lon=(0 129.5 131 132.1666666666666667 133.5 134.3333333333333333 136 137.1666666666666667 138.5 139.8333333333333333 140.8333333333333333 140.25 142.25 144.25 142 127.5 124 131 136 154)
# Plane zones: JGD2011 (6669..), JGD2000 (2443..), Tokyo (30161..); points around each origin.
for z in $(seq 1 19); do
  for off in "0.3 0.4" "-0.7 -0.2" "1.1 -0.9"; do
    set -- $off
    lat=$(echo "${zone_lat[$z]} + $1" | bc -l); lon=$(echo "${zone_lon[$z]} + $2" | bc -l)
    for pair in "6668 $((6668 + z))" "4612 $((2442 + z))" "4301 $((30160 + z))"; do
      set -- $pair
      r=$(echo "$lat $lon" | cs2cs -f %.6f EPSG:$1 EPSG:$2 | awk '{print $1","$2}')
      printf 'tm,%s,%.10f,%.10f,,,%s\n' "$2" "$lon" "$lat" "$r" >> "$out"
    done
  done
done
# UTM north and south (WGS84 codes on GRS80-identical datums, JGD2011 51N..55N).
for p in "139.7 35.7 32654" "141.2 43.1 32654" "129.5 33.2 32652" "133.0 -25.5 32753" "151.2 -33.9 32756" "135.1 34.7 6690" "127.7 26.2 6689"; do
  set -- $p
  src=EPSG:4326; [ "$3" -ge 6688 ] && [ "$3" -le 6692 ] && src=EPSG:6668
  r=$(echo "$2 $1" | cs2cs -f %.6f $src EPSG:$3 | awk '{print $1","$2}')
  printf 'utm,%s,%s,%s,,,%s\n' "$3" "$1" "$2" "$r" >> "$out"
done
# Web Mercator.
for p in "139.7 35.7" "-122.4 37.8" "0 0" "179.9 -60.0" "10.5 85.0"; do
  set -- $p
  r=$(echo "$2 $1" | cs2cs -f %.6f EPSG:4326 EPSG:3857 | awk '{print $1","$2}')
  printf 'merc,3857,%s,%s,,,%s\n' "$1" "$2" "$r" >> "$out"
done
# Tokyo -> JGD2000 by the three-parameter geocentric shift.
for p in "139.7454 35.6587" "135.5 34.7" "141.35 43.06" "127.68 26.21"; do
  set -- $p
  r=$(echo "$1 $2" | cs2cs -f %.10f +proj=longlat +ellps=bessel +towgs84=-146.414,507.337,680.507 +to +proj=longlat +ellps=GRS80 +towgs84=0,0,0 | awk '{print $1","$2}')
  printf 'helmert,0,%s,%s,,,%s\n' "$1" "$2" "$r" >> "$out"
done
# Geodesic distances: code 1 GRS80, 2 WGS84, 3 Bessel.
ell=( "" "6378137 0.0033528106811823189" "6378137 0.0033528106647474805" "6377397.155 0.0033427731799399794" )
for code in 1 2 3; do
  for p in "35 135 36 135" "35.6812 139.7671 34.7025 135.4959" "43.06 141.35 26.21 127.68" "0 0 10 10" "-33.9 151.2 51.5 -0.1" "35 135 35.0001 135.0001"; do
    r=$(echo "$p" | GeodSolve -i -e ${ell[$code]} -p 9 | awk '{print $3}')
    set -- $p
    printf 'geod,%s,%s,%s,%s,%s,%s,\n' "$code" "$1" "$2" "$3" "$4" "$r" >> "$out"
  done
done
