#!/bin/bash
# The host program takes cairo and pixman from their archives: neither they
# nor the display libraries of the shared libcairo (X11, xcb and what those
# bring) are among the libraries the loader maps when the host starts. ICU
# is opened only when text is matched, collated or dated, fontconfig (and
# its expat) only for a face the font map does not name: no start maps
# them, and the demo page opens neither.
# Judged by readelf (what the program itself needs) and ldd (the whole set
# the loader maps). The demo page then draws its world picture, labels and
# all, while the loader reports every library it opens: no shared cairo or
# pixman comes in later either, so the process has one cairo and one font
# cache. With "deflate-archive" the host has libdeflate from its archive too:
# the shared libdeflate is then neither needed nor opened by the demo page.
#   check-host-libraries.sh <kvtsv> <source folder> [deflate-archive]
set -euo pipefail
host=$1
source=$2
deflate=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for tool in readelf ldd; do
  command -v "$tool" > /dev/null || { echo "$tool is missing: run scripts/install-deps.sh" >&2; exit 1; }
done
[ -x "$host" ] || { echo "$host is not built" >&2; exit 1; }

needed=$(readelf -d "$host" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[ -n "$needed" ] || { echo "readelf found no needed library in $host" >&2; exit 1; }
mapped=$(ldd "$host" | awk '{print $1}')
if grep -q "not found" <<< "$(ldd "$host")"; then
  echo "the loader cannot find every library of $host:" >&2
  ldd "$host" >&2
  exit 1
fi

status=0
if grep -E '^lib(cairo|pixman-1)\.so' <<< "$needed"; then
  echo "$host needs the shared cairo or pixman (above)" >&2
  status=1
fi
if grep -E '^lib(X11|X11-xcb|Xext|Xrender|Xau|Xdmcp|xcb|xcb-[a-z]+|bsd|md)\.so' <<< "$mapped"; then
  echo "the loader maps display libraries for $host (above)" >&2
  status=1
fi
if grep -E '^libicu' <<< "$mapped"; then
  echo "the loader maps ICU when $host starts (above)" >&2
  status=1
fi
if grep -E '^lib(fontconfig|expat)\.so' <<< "$mapped"; then
  echo "the loader maps fontconfig when $host starts (above)" >&2
  status=1
fi
if [ "$deflate" = deflate-archive ] && grep -E '^libdeflate\.so' <<< "$mapped"; then
  echo "the loader maps the shared libdeflate for $host, which links its archive (above)" >&2
  status=1
fi

mkdir -p "$work/module"
cp "$source/samples/symbols/kvt.sym" "$source/samples/world/KvtSv1.ini" "$work/module/"
sed "s|@SAMPLE_DIR@|$source/samples/world|" "$source/samples/world/demo.js" > "$work/demo.js"
LD_DEBUG=files LD_DEBUG_OUTPUT="$work/loader" \
  "$host" run "$work/demo.js" --module-dir "$work/module" > "$work/world.png"
printf '\211PNG\r\n\032\n' > "$work/signature"
cmp -s -n 8 "$work/signature" "$work/world.png" || { echo "the demo page gave no PNG" >&2; exit 1; }
opened=$(sed -n 's/.*file=\([^ ]*\) .*/\1/p' "$work"/loader.* | sort -u)
[ -n "$opened" ] || { echo "the loader reported no library for the demo page" >&2; exit 1; }
if grep -E '^lib(cairo|pixman-1)\.so' <<< "$opened"; then
  echo "drawing the demo page opened the shared cairo or pixman (above)" >&2
  status=1
fi
if grep -E '^libicu' <<< "$opened"; then
  echo "drawing the demo page opened ICU (above)" >&2
  status=1
fi
if grep -E '^libfontconfig\.so' <<< "$opened"; then
  echo "drawing the demo page, whose faces the font map names, opened fontconfig (above)" >&2
  status=1
fi
if [ "$deflate" = deflate-archive ] && grep -E '^libdeflate\.so' <<< "$opened"; then
  echo "drawing the demo page opened the shared libdeflate beside the host's own (above)" >&2
  status=1
fi

[ "$status" = 0 ] && echo "$host maps $(wc -l <<< "$mapped") libraries, none of them for a display, nor ICU or fontconfig"
exit $status
