// A picture of the world sample for the browsing page (index.js): the box
// asked for, in degrees, at the asked size, every country named that has
// room for its name.
//   map.js?bbox=x1,y1,x2,y2&width=W&height=H[&labels=0]
// The project's folder is the site's own setting (make serve writes it), never
// a value of the request.
var DATA_DIR = "@SAMPLE_DIR@";

function number(name, fallback, low, high) {
  var v = Number(Request(name) || fallback);
  if (isNaN(v)) v = fallback;
  return Math.max(low, Math.min(high, Math.round(v)));
}
var box = String(Request("bbox") || "-180,-90,180,90").split(",").map(Number);
if (box.length != 4 || box.some(isNaN) || !(box[2] > box[0]) || !(box[3] > box[1]))
  throw new Error("bbox=x1,y1,x2,y2 needs four numbers, x1 < x2 and y1 < y2");
var map = Server.CreateObject("KvtSv1.Auto");
map.DataPath = DATA_DIR;
map.DataFileName = "world.kvt";
map.width = number("width", 512, 64, 2048);
map.height = number("height", 256, 64, 2048);
map.bits = 24;
map.SetViewRect(box[0], box[1], box[2], box[3]);
// Every country is named where its name has room: the labels come from the
// "name" field (the sample's "label" field holds the names that fit a
// whole-world view only), and the module's label cache keeps them apart.
// labels=0 draws the map without names.
var named = Request("labels") != "0";
if (map.SetCurDispMode("World"))
  for (var k = 0; k < 2; ++k)
    map.LayerSetDispField("World", 3, "label", k, 0), map.LayerSetDispField("World", 3, "name", k, named ? 1 : 0);
if (!map.MakePicture()) throw new Error("MakePicture failed: " + map.GetMessage());
Response.ContentType = "image/png";
Response.BinaryWrite(map.GetImage());
