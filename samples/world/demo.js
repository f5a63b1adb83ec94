// The demo page: renders the world sample to a PNG on the response.
//   kvtsv run samples/world/demo.js dir=/path/to/samples/world [width=1024] [height=512]
// `make demo` runs it and keeps the picture under build/demo/.
var dir = Request("dir");
if (!dir) throw new Error("the page needs dir=<folder of world.kvt>");
var width = Number(Request("width") || 1024);
var height = Number(Request("height") || 512);

var map;
try {
  map = Server.CreateObject("KvtSv1.Auto");
} catch (e) {
  throw new Error('"KvtSv1.Auto" is not registered in this kvtsv: it needs the map automation server (' +
                  e.message + ")");
}
map.DataPath = dir;
map.DataFileName = "world.kvt";
map.width = width;
map.height = height;
map.bits = 24;
map.SetViewRect(-180, -90, 180, 90);
if (!map.MakePicture()) throw new Error("MakePicture failed: " + map.GetMessage());
Response.ContentType = "image/png";
Response.BinaryWrite(map.GetImage());
