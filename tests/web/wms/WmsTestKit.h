// A real WMS for the tests: Debian's MapServer (mapserv) run by fcgiwrap
// behind nginx, all on loopback with their configuration in the test's own
// folder. The map is a 2 x 2 grid of squares over longitude 130..140 and
// latitude 30..40 (EPSG:4326), one colour a quadrant, offered in WMS 1.1.1
// and 1.3.0 in EPSG:4326, EPSG:6668, EPSG:3857 and CRS:84, as layer
// "quadrants" and again as "地図 quad" (a name with a blank and Japanese text).
//
// nginx (one server over http on Port(), the same over https on TlsPort()
// with the test CA's certificate for 127.0.0.1):
//   /wms            the map server
//   /secure/wms     the map server behind basic authentication (wmsuser / wmspass)
//   /redir/wms      302 to /secure/wms on host "localhost" (another host name)
//   /exception      a ServiceExceptionReport answered with 200
// The access log line of every request is "$status $host $server_port $remote_user $request_uri".
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "net/NetServers.h"
#include "support/ChildProcess.h"
#include "web/WebTestKit.h"

namespace wmstest {

constexpr double kWest = 130, kSouth = 30, kEast = 140, kNorth = 40;
// The quadrant colours of the map.
constexpr COLORREF kSW = RGB(255, 0, 0), kSE = RGB(0, 255, 0), kNW = RGB(0, 0, 255), kNE = RGB(255, 255, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

inline std::string Grid() {
  auto square = [](const char* q, int x, int y) {
    const std::string a = std::to_string(x), b = std::to_string(y), c = std::to_string(x + 5),
                      d = std::to_string(y + 5);
    return std::string("{\"type\":\"Feature\",\"properties\":{\"q\":\"") + q +
           "\"},\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[[" + a + "," + b + "],[" + c + "," + b + "],[" +
           c + "," + d + "],[" + a + "," + d + "],[" + a + "," + b + "]]]}}";
  };
  return "{\"type\":\"FeatureCollection\",\"features\":[" + square("sw", 130, 30) + "," + square("se", 135, 30) +
         "," + square("nw", 130, 35) + "," + square("ne", 135, 35) + "]}";
}

inline std::string MapLayer(const std::string& name, const std::string& data) {
  return "  LAYER\n    NAME \"" + name + "\"\n    TYPE POLYGON\n    STATUS ON\n    CONNECTIONTYPE OGR\n"
         "    CONNECTION \"" + data + "\"\n    METADATA \"wms_title\" \"Quadrants\" END\n"
         "    PROJECTION \"init=epsg:4326\" END\n    CLASSITEM \"q\"\n"
         "    CLASS EXPRESSION \"sw\" STYLE COLOR 255 0 0 END END\n"
         "    CLASS EXPRESSION \"se\" STYLE COLOR 0 255 0 END END\n"
         "    CLASS EXPRESSION \"nw\" STYLE COLOR 0 0 255 END END\n"
         "    CLASS EXPRESSION \"ne\" STYLE COLOR 255 255 0 END END\n  END\n";
}

// What a test adds to the map: layers (MapServer LAYER blocks), codes for
// "wms_srs", and lines of the WEB METADATA block.
struct MapServerExtras {
  std::string layers;
  std::string srs;
  std::string metadata;
};

class MapServerWms {
public:
  explicit MapServerWms(const std::filesystem::path& dir, const MapServerExtras& extras = {})
      : m_dir(dir), m_ca(dir / "ca") {
    namespace fs = std::filesystem;
    for (const char* sub : {"logs", "body", "proxy", "fastcgi", "uwsgi", "scgi", "www"}) fs::create_directories(dir / sub);
    const std::string d = dir.string() + "/";
    nettest::WriteText(dir / "grid.geojson", Grid());
    nettest::WriteText(dir / "ms.conf", "CONFIG\n  ENV\n    MS_MAPFILE \"" + d + "test.map\"\n    MS_ERRORFILE \"" + d +
                                            "logs/mapserver.log\"\n  END\nEND\n");
    nettest::WriteText(dir / "www/exception.xml",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ServiceExceptionReport version=\"1.3.0\">\n"
                       "<ServiceException code=\"LayerNotDefined\">\nmsWMSLoadGetMapParams(): WMS server error. "
                       "Invalid layer(s) given in the LAYERS parameter.\n</ServiceException>\n</ServiceExceptionReport>\n" +
                           std::string(3000, ' ') + "<!--" + std::string(3000, 'x') + "-->\n");
    m_ok = m_ca.Ok();
    // wmsuser:wmspass
    std::string hash;
    if (testproc::Run({"/usr/bin/openssl", "passwd", "-apr1", "-salt", "ondrive1", "wmspass"}, dir / "hash.out") == 0)
      hash = nettest::ReadText(dir / "hash.out");
    while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
    nettest::WriteText(dir / "htpasswd", "wmsuser:" + hash + "\n");

    const std::string sock = d + "fcgi.sock";
    m_fcgi = std::make_unique<testproc::Child>(std::vector<std::string>{"/usr/sbin/fcgiwrap", "-s", "unix:" + sock},
                                               dir / "fcgiwrap.out");
    const std::string mapserv =
        "      fastcgi_pass unix:" + sock + ";\n      fastcgi_param QUERY_STRING $query_string;\n"
        "      fastcgi_param REQUEST_METHOD $request_method;\n      fastcgi_param CONTENT_TYPE $content_type;\n"
        "      fastcgi_param CONTENT_LENGTH $content_length;\n      fastcgi_param SCRIPT_NAME /wms;\n"
        "      fastcgi_param SCRIPT_FILENAME /usr/lib/cgi-bin/mapserv;\n      fastcgi_param SERVER_NAME $host;\n"
        "      fastcgi_param SERVER_PORT $server_port;\n      fastcgi_param SERVER_PROTOCOL $server_protocol;\n"
        "      fastcgi_param GATEWAY_INTERFACE CGI/1.1;\n      fastcgi_param REMOTE_ADDR $remote_addr;\n"
        "      fastcgi_param MAPSERVER_CONFIG_FILE " + d + "ms.conf;\n";
    const std::string locations =
        "    root " + d + "www;\n    location = /wms {\n" + mapserv + "    }\n"
        "    location = /secure/wms {\n      auth_basic \"wms\";\n      auth_basic_user_file " + d + "htpasswd;\n" +
        mapserv + "    }\n    location = /redir/wms { return 302 $scheme://localhost:$server_port/secure/wms?$args; }\n"
        "    location = /exception { default_type text/xml; try_files /exception.xml =404; }\n";
    // The map names its own address, so it is written with nginx's ports.
    const auto startNginx = [&](const std::vector<int>& ports) {
      const int port = ports[0];
      nettest::WriteText(dir / "test.map",
                         "MAP\n  NAME \"wmstest\"\n  EXTENT 130 30 140 40\n  SIZE 400 400\n  UNITS DD\n"
                         "  IMAGECOLOR 255 255 255\n  PROJECTION \"init=epsg:4326\" END\n"
                         "  OUTPUTFORMAT NAME \"png\" DRIVER AGG/PNG MIMETYPE \"image/png\" IMAGEMODE RGB EXTENSION \"png\" END\n"
                         "  OUTPUTFORMAT NAME \"jpeg\" DRIVER AGG/JPEG MIMETYPE \"image/jpeg\" IMAGEMODE RGB EXTENSION \"jpg\" END\n"
                         "  WEB\n    METADATA\n      \"wms_title\" \"Ondrivelia test WMS\"\n"
                         "      \"wms_onlineresource\" \"http://127.0.0.1:" + std::to_string(port) + "/wms?\"\n"
                         "      \"wms_srs\" \"EPSG:4326 EPSG:6668 EPSG:3857 CRS:84" + (extras.srs.empty() ? "" : " " + extras.srs) + "\"\n" + extras.metadata +
                         "      \"wms_enable_request\" \"*\"\n      \"wms_getmap_formatlist\" \"image/png,image/jpeg\"\n"
                         "    END\n  END\n" + MapLayer("quadrants", d + "grid.geojson") +
                             MapLayer("\xE5\x9C\xB0\xE5\x9B\xB3 quad", d + "grid.geojson") + extras.layers + "END\n");
      const std::string conf = "daemon off;\nmaster_process off;\npid " + d + "nginx.pid;\nerror_log " + d +
                               "logs/error.log;\nevents { worker_connections 128; }\nhttp {\n"
                               "  log_format plain '$status $host $server_port $remote_user $request_uri';\n  access_log " +
                               d + "logs/access.log plain;\n  client_body_temp_path " + d + "body;\n  proxy_temp_path " +
                               d + "proxy;\n  fastcgi_temp_path " + d + "fastcgi;\n  uwsgi_temp_path " + d +
                               "uwsgi;\n  scgi_temp_path " + d + "scgi;\n  server {\n    listen 127.0.0.1:" +
                               std::to_string(port) + ";\n" + locations + "  }\n  server {\n    listen 127.0.0.1:" +
                               std::to_string(ports[1]) + " ssl;\n    ssl_certificate " + m_ca.Leaf() +
                               ";\n    ssl_certificate_key " + m_ca.LeafKey() + ";\n" + locations + "  }\n}\n";
      nettest::WriteText(dir / "nginx.conf", conf);
      return std::make_unique<testproc::Child>(
          std::vector<std::string>{"/usr/sbin/nginx", "-p", d, "-c", (dir / "nginx.conf").string()}, dir / "nginx.out");
    };
    for (int i = 0; i < 200 && !fs::exists(sock); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    m_ok = m_ok && !hash.empty() && m_fcgi->Started() && fs::exists(sock);
    if (m_ok) {
      std::vector<int> ports;
      m_nginx = testproc::StartOnFreePorts(ports, 2, startNginx, {dir / "nginx.out", dir / "logs/error.log"});
      m_ok = m_nginx != nullptr;
      if (m_ok) m_port = ports[0], m_tls = ports[1];
    }
  }
  bool Up() const { return m_ok; }
  int Port() const { return m_port; }
  int TlsPort() const { return m_tls; }
  std::string Ca() const { return m_ca.Ca(); }
  std::u16string Url(const std::string& path) const {
    return webtest::W("http://127.0.0.1:" + std::to_string(m_port) + path);
  }
  std::u16string TlsUrl(const std::string& path) const {
    return webtest::W("https://127.0.0.1:" + std::to_string(m_tls) + path);
  }
  std::string Log() const { return nettest::ReadText(m_dir / "logs/access.log"); }
  // The access log once it holds `expected` lines with the needle (at most five seconds).
  std::string LogWith(const std::string& needle, int expected) const {
    std::string log = Log();
    for (int i = 0; i < 500 && nettest::CountOf(log, needle) < expected; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      log = Log();
    }
    return log;
  }
  int Count(const std::string& needle) const {
    return nettest::CountOf(webtest::SettledText([this] { return Log(); }), needle);
  }

private:
  std::filesystem::path m_dir;
  int m_port = 0, m_tls = 0;
  nettest::TestCa m_ca;
  std::unique_ptr<testproc::Child> m_fcgi;
  std::unique_ptr<testproc::Child> m_nginx;
  bool m_ok = false;
};

}  // namespace wmstest
