// The demo page: renders the world sample to a PNG on the response.
//   kvtsv run build/demo/demo.js [width=1024] [height=512] [view=x1,y1,x2,y2]
// `make demo` writes it from samples/world/demo.js with the folder of the
// sample filled in, runs it and keeps the picture as build/demo/world.png.
//
// The folder of the project is the page's own setting, never a value of the
// request: a page that took it from the request would let any client open any
// project (or file) the server can read.
var dir = "@SAMPLE_DIR@";
var width = Number(Request("width") || 1024);
var height = Number(Request("height") || 512);
var view = String(Request("view") || "-180,-90,180,90").split(",").map(Number);
if (view.length != 4 || view.some(isNaN)) throw new Error("view=x1,y1,x2,y2 needs four numbers");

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
map.SetViewRect(view[0], view[1], view[2], view[3]);
if (!map.MakePicture()) throw new Error("MakePicture failed: " + map.GetMessage());
Response.ContentType = "image/png";
Response.BinaryWrite(map.GetImage());
