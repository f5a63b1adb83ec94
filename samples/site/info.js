// What is at a point of the world sample, for the browsing page: the
// country's fields as JSON ({} where there is none).
//   info.js?lon=X&lat=Y
// The project's folder is the site's own setting (make serve writes it).
var DATA_DIR = "@SAMPLE_DIR@";

var lon = Number(Request("lon")), lat = Number(Request("lat"));
Response.ContentType = "application/json; charset=utf-8";
if (isNaN(lon) || isNaN(lat) || Math.abs(lon) > 180 || Math.abs(lat) > 90) {
  Response.Write("{}");
} else {
  var map = Server.CreateObject("KvtSv1.Auto");
  map.DataPath = DATA_DIR;
  map.DataFileName = "world.kvt";
  // A project that does not load is said, never answered as sea.
  if (!(map.NumOfLayer > 0)) throw new Error("the map world.kvt could not be loaded: " + map.GetMessage());
  // A small view centred on the point: its middle pixel is the point.
  map.width = 101;
  map.height = 101;
  map.SetViewRect(lon - 0.5, lat - 0.5, lon + 0.5, lat + 0.5);
  var found = {};
  if (map.FindByPos(3, 50, 50, 0)) {
    var layer = map.FindLayerIndex, item = map.FindItemID;
    for (var f = 0; f < map.GetNumOfField(layer, 3); ++f)
      found[String(map.GetFieldName(layer, 3, f))] = String(map.GetFieldDisplayText(layer, 3, f, item)).replace(/^\s+|\s+$/g, "");
  }
  Response.Write(JSON.stringify(found));
}
