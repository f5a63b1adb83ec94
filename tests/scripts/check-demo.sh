#!/bin/bash
# The demo as a new user sees it: the world picture of the demo page, judged
# by its pixels against GDAL's rasterisation of the sample's own source and
# against MapServer's picture of it (tests/scripts/check-demo-map.py), the
# railway picture judged against GDAL's rasterisation of the railway and the
# coasts (tests/scripts/check-demo-rail.py), and the
# browsing site served by `kvtsv serve`, driven in headless Chromium
# (tests/scripts/browse-site.mjs) on a desktop and a phone, with a copy of
# its pages over a missing project.
#   check-demo.sh <kvtsv> <source folder> <build folder>
set -euo pipefail
kvtsv=$1
source=$2
build=$3
work=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
playwright=$build/../npm/node_modules
[ -d "$playwright/playwright-core" ] || playwright=$source/build/npm/node_modules
for tool in chromium node map2img /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "check-demo: $tool is missing: run scripts/install-deps.sh" >&2; exit 1; }
done
[ -d "$playwright/playwright-core" ] || { echo "check-demo: playwright-core is missing: run scripts/install-deps.sh" >&2; exit 1; }

mkdir -p "$work/module" "$work/site"
cp "$source/samples/symbols/kvt.sym" "$source/samples/world/KvtSv1.ini" "$work/module/"
sed "s|@SAMPLE_DIR@|$source/samples/world|" "$source/samples/world/demo.js" > "$work/demo.js"
# The site, and beside it the same pages over a project folder that is missing.
mkdir -p "$work/site/broken"
for page in "$source"/samples/site/*.js; do
  sed "s|@SAMPLE_DIR@|$source/samples/world|" "$page" > "$work/site/$(basename "$page")"
  sed "s|@SAMPLE_DIR@|$work/no-such-folder|" "$page" > "$work/site/broken/$(basename "$page")"
done

"$kvtsv" run "$work/demo.js" width=1024 height=512 --module-dir "$work/module" > "$work/world.png"
cat > "$work/world.map" <<END_OF_MAP
MAP
  SIZE 1024 512
  EXTENT -180 -90 180 90
  IMAGECOLOR 170 211 223
  IMAGETYPE png
  LAYER
    NAME "countries"
    TYPE POLYGON
    STATUS DEFAULT
    CONNECTIONTYPE OGR
    CONNECTION "$source/tests/data/world/countries-110m.json"
    DATA "countries"
    CLASS
      STYLE COLOR 241 214 171 OUTLINECOLOR 96 96 96 END
    END
  END
END
END_OF_MAP
map2img -m "$work/world.map" -o "$work/mapserver.png" > /dev/null
/usr/bin/python3 "$source/tests/scripts/check-demo-map.py" "$work/world.png" \
  "$source/tests/data/world/countries-110m.json" "$work/mapserver.png"

"$kvtsv" run "$work/demo.js" map=japan width=1024 height=512 --module-dir "$work/module" > "$work/rail.png"
/usr/bin/python3 "$source/tests/scripts/check-demo-rail.py" "$work/rail.png" "$source/samples/world/tokaido.json" \
  134.8,33.9,140.3,36.65 "$source/tests/data/world/japan-10m.json"
"$kvtsv" run "$work/demo.js" map=/etc/passwd --module-dir "$work/module" > "$work/refused.png" 2> "$work/refused.log" &&
  { echo "check-demo: the demo page drew a map it does not name" >&2; exit 1; }
grep -q 'is none of this page' "$work/refused.log" ||
  { echo "check-demo: the demo page did not say why it refused a map it does not name" >&2; cat "$work/refused.log" >&2; exit 1; }

# A free port below the kernel's range of ephemeral ports (as the test
# programs take theirs): another program may still take it before the host
# binds it, and then the host ends at once and is started on another port.
free_port() {
  /usr/bin/python3 -c '
import random, socket
low = int(open("/proc/sys/net/ipv4/ip_local_port_range").read().split()[0])
for _ in range(64):
    s = socket.socket()
    try:
        s.bind(("127.0.0.1", random.randrange(10000, max(low, 10001))))
        break
    except OSError:
        s.close()
else:
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])'
}
for _ in 1 2 3 4 5; do
  port=$(free_port)
  "$kvtsv" serve --root "$work/site" --port "$port" --bind 127.0.0.1 --threads 4 --module-dir "$work/module" \
    > "$work/serve.log" 2>&1 &
  server=$!
  # The host says it serves once it listens (a listener of another program
  # on the port does not count); it ends at once when it cannot.
  for _ in $(seq 600); do
    grep -q " on 127.0.0.1:$port\$" "$work/serve.log" 2>/dev/null && break 2
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  server=
done
[ -n "$server" ] || { echo "check-demo: the host did not start:" >&2; cat "$work/serve.log" >&2; exit 1; }
# The screenshots of the desktop and the phone go to KVT_SITE_SHOTS when it names a folder.
shots=${KVT_SITE_SHOTS:-$work}
node "$source/tests/scripts/browse-site.mjs" "$playwright" "http://127.0.0.1:$port/index.js" "$shots" \
  "http://127.0.0.1:$port/broken/index.js"
echo "the demo map and the browsing site are as a new user should see them"
