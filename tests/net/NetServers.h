// Real servers for the network tests, each started on free loopback ports
// with a configuration of its own in the test's folder and stopped at the end
// of its scope: a test certificate authority made with the openssl command
// (a CA, a leaf for 127.0.0.1 signed by it and a second, unrelated CA),
// nginx serving a folder over plain HTTP and terminating TLS in front of a
// backend, and tinyproxy with its own log.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "support/ChildProcess.h"

namespace nettest {

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline int CountOf(const std::string& text, const std::string& needle) {
  int n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// The CA and the leaf certificate in `dir`: ca.pem, leaf.pem, leaf.key and other-ca.pem.
class TestCa {
public:
  explicit TestCa(const std::filesystem::path& dir) : m_dir(dir) {
    std::filesystem::create_directories(dir);
    const std::string d = dir.string() + "/";
    WriteText(dir / "leaf.ext", "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
    const std::string ssl = "/usr/bin/openssl";
    auto ca = [&](const std::string& name, const std::string& cn) {
      return testproc::Run({ssl, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                            "-nodes", "-keyout", d + name + ".key", "-out", d + name + ".pem", "-days", "2", "-subj",
                            "/CN=" + cn, "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                            "keyUsage=critical,keyCertSign,cRLSign"},
                           dir / (name + ".out")) == 0;
    };
    m_ok = ca("ca", "Ondrivelia test CA") && ca("other-ca", "Unrelated test CA") &&
           testproc::Run({ssl, "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                          "-keyout", d + "leaf.key", "-out", d + "leaf.csr", "-subj", "/CN=127.0.0.1"},
                         dir / "csr.out") == 0 &&
           testproc::Run({ssl, "x509", "-req", "-in", d + "leaf.csr", "-CA", d + "ca.pem", "-CAkey", d + "ca.key",
                          "-CAcreateserial", "-out", d + "leaf.pem", "-days", "2", "-extfile", d + "leaf.ext"},
                         dir / "sign.out") == 0;
  }
  bool Ok() const { return m_ok; }
  std::string Ca() const { return (m_dir / "ca.pem").string(); }
  std::string OtherCa() const { return (m_dir / "other-ca.pem").string(); }
  std::string Leaf() const { return (m_dir / "leaf.pem").string(); }
  std::string LeafKey() const { return (m_dir / "leaf.key").string(); }

private:
  std::filesystem::path m_dir;
  bool m_ok = false;
};

// nginx: plain HTTP on StaticPort() serving `root`, and, with a CA given,
// TLS on TlsPort() passing every request to the backend port. With
// `locations`, those go into the plain server and into a second plain
// server on OtherPort() as well ("@STATIC@" and "@OTHER@" in them stand
// for the two ports).
class Nginx {
public:
  Nginx(const std::filesystem::path& dir, const std::filesystem::path& root, const TestCa* ca, int backendPort,
        std::string locations = {})
  {
    for (const char* sub : {"logs", "body", "proxy", "fastcgi", "uwsgi", "scgi"})
      std::filesystem::create_directories(dir / sub);
    const std::string d = dir.string() + "/";
    const auto start = [&](const std::vector<int>& ports) {
      std::string places = locations;
      for (const auto& [mark, port] : {std::pair<std::string, int>{"@STATIC@", ports[0]}, {"@OTHER@", ports[2]}})
        for (size_t at; (at = places.find(mark)) != std::string::npos;) places.replace(at, mark.size(), std::to_string(port));
      std::string conf = "daemon off;\nmaster_process off;\npid " + d + "nginx.pid;\nerror_log " + d +
                         "logs/error.log;\nevents { worker_connections 64; }\nhttp {\n  access_log " + d +
                         "logs/access.log;\n  client_body_temp_path " + d + "body;\n  proxy_temp_path " + d +
                         "proxy;\n  fastcgi_temp_path " + d + "fastcgi;\n  uwsgi_temp_path " + d +
                         "uwsgi;\n  scgi_temp_path " + d + "scgi;\n  sendfile on;\n"
                         "  server {\n    listen 127.0.0.1:" + std::to_string(ports[0]) + ";\n    root " +
                         root.string() + ";\n" + places + "  }\n";
      if (!places.empty())
        conf += "  server {\n    listen 127.0.0.1:" + std::to_string(ports[2]) + ";\n    root " + root.string() +
                ";\n" + places + "  }\n";
      if (ca)
        conf += "  server {\n    listen 127.0.0.1:" + std::to_string(ports[1]) + " ssl;\n    ssl_certificate " +
                ca->Leaf() + ";\n    ssl_certificate_key " + ca->LeafKey() +
                ";\n    client_max_body_size 64m;\n    location / {\n      proxy_pass http://127.0.0.1:" +
                std::to_string(backendPort) + ";\n      proxy_buffering off;\n      proxy_request_buffering off;\n"
                "      proxy_http_version 1.1;\n    }\n  }\n";
      conf += "}\n";
      WriteText(dir / "nginx.conf", conf);
      return std::make_unique<testproc::Child>(
          std::vector<std::string>{"/usr/sbin/nginx", "-p", dir.string(), "-c", (dir / "nginx.conf").string()},
          dir / "nginx.out");
    };
    // The ports it listens on: the plain one, the TLS one with a CA, the
    // other one with locations (the others are only taken).
    std::vector<int> ports;
    m_child = testproc::StartOnFreePorts(ports, 3, start, {dir / "nginx.out", dir / "logs/error.log"},
                                         {true, ca != nullptr, !locations.empty()});
    m_up = m_child != nullptr;
    if (m_up) m_static = ports[0], m_tls = ports[1], m_other = ports[2];
  }
  bool Up() const { return m_up; }
  int StaticPort() const { return m_static; }
  int TlsPort() const { return m_tls; }
  int OtherPort() const { return m_other; }

private:
  int m_static = 0, m_tls = 0, m_other = 0;
  std::unique_ptr<testproc::Child> m_child;
  bool m_up = false;
};

// tinyproxy on Port(), allowing loopback only, logging every request.
class Tinyproxy {
public:
  explicit Tinyproxy(const std::filesystem::path& dir) : m_log(dir / "tinyproxy.log") {
    std::filesystem::create_directories(dir);
    std::vector<int> ports;
    m_child = testproc::StartOnFreePorts(
        ports, 1,
        [&](const std::vector<int>& port) {
          WriteText(dir / "tinyproxy.conf", "Port " + std::to_string(port[0]) +
                                                "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 30\nMaxClients 20\nLogFile \"" +
                                                m_log.string() + "\"\nLogLevel Info\nPidFile \"" +
                                                (dir / "tinyproxy.pid").string() + "\"\n");
          return std::make_unique<testproc::Child>(
              std::vector<std::string>{"/usr/bin/tinyproxy", "-d", "-c", (dir / "tinyproxy.conf").string()},
              dir / "tinyproxy.out");
        },
        {dir / "tinyproxy.out", m_log});
    m_up = m_child != nullptr;
    if (m_up) m_port = ports[0];
  }
  bool Up() const { return m_up; }
  int Port() const { return m_port; }
  std::string Log() const { return ReadText(m_log); }

private:
  int m_port = 0;
  std::filesystem::path m_log;
  std::unique_ptr<testproc::Child> m_child;
  bool m_up = false;
};

}  // namespace nettest
