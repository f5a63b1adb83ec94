// The demo page: renders a sample map to a PNG on the response.
//   kvtsv run build/demo/demo.js [map=world|japan] [width=1024] [height=512] [view=x1,y1,x2,y2]
// `make demo` writes it from samples/world/demo.js with the folder of the
// samples filled in, runs it and keeps the pictures as build/demo/world.png
// (the world's countries) and build/demo/rail.png (central Japan with the
// Tokaido railway drawn with the rail line symbol).
//
// The folder of the project is the page's own setting, never a value of the
// request: a page that took it from the request would let any client open any
// project (or file) the server can read. The request only chooses among the
// page's own maps.
var dir = "@SAMPLE_DIR@";
var maps = {
  world: {file: "world.kvt", view: "-180,-90,180,90"},
  japan: {file: "japan.kvt", view: "134.8,33.9,140.3,36.65"}
};
var name = String(Request("map") || "world");
if (!maps.hasOwnProperty(name)) throw new Error("map=" + name + " is none of this page's maps (world, japan)");
var width = Number(Request("width") || 1024);
var height = Number(Request("height") || 512);
var view = String(Request("view") || maps[name].view).split(",").map(Number);
if (view.length != 4 || view.some(isNaN)) throw new Error("view=x1,y1,x2,y2 needs four numbers");

var map;
try {
  map = Server.CreateObject("KvtSv1.Auto");
} catch (e) {
  throw new Error('"KvtSv1.Auto" is not registered in this kvtsv: it needs the map automation server (' +
                  e.message + ")");
}
map.DataPath = dir;
map.DataFileName = maps[name].file;
map.width = width;
map.height = height;
map.bits = 24;
map.SetViewRect(view[0], view[1], view[2], view[3]);
if (!map.MakePicture()) throw new Error("MakePicture failed: " + map.GetMessage());
Response.ContentType = "image/png";
Response.BinaryWrite(map.GetImage());
