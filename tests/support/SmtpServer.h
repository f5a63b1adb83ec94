// A real SMTP server for the mail tests: aiosmtpd (Debian's python3-aiosmtpd)
// on a free loopback port, stopped when the fixture goes. It logs the
// envelope commands, keeps every message as received and reads it back with
// Python's own mail parser (email.policy.default), so that a test judges
// what a mail reader would show.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "support/ChildProcess.h"

namespace testsmtp {

inline std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Message n (from 1) is kept in folder "message-n":
// - raw.eml: the message as the server received it (dots taken off);
// - headers.txt: "Name: value" a line, values decoded (encoded words read);
// - charset.txt: the body's declared charset, lower case;
// - body.txt: the body as text decoded in that charset, in UTF-8;
// - defects.txt: the parser's complaints, one class name a line;
// - date.txt: the Date header as the parser reads it (ISO 8601), or empty.
class Server {
public:
  explicit Server(const std::filesystem::path& folder) : port(testproc::FreePort()), m_folder(folder) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "smtpd.py") << R"(import email, email.policy, os, sys, time
from aiosmtpd.controller import Controller
port, folder = int(sys.argv[1]), sys.argv[2]
log = open(os.path.join(folder, 'dialogue.txt'), 'w')
count = 0
def note(line):
    log.write(line + '\n'); log.flush()
def write(path, text):
    with open(path, 'w', encoding='utf-8', newline='') as f:
        f.write(text)
class Handler:
    async def handle_HELO(self, server, session, envelope, hostname):
        session.host_name = hostname
        note('HELO ' + hostname)
        return '250 ' + server.hostname
    async def handle_MAIL(self, server, session, envelope, address, options):
        envelope.mail_from = address
        note('MAIL ' + ' '.join([address] + options))
        return '250 OK'
    async def handle_RCPT(self, server, session, envelope, address, options):
        envelope.rcpt_tos.append(address)
        note('RCPT ' + ' '.join([address] + options))
        return '250 OK'
    async def handle_DATA(self, server, session, envelope):
        global count
        count += 1
        d = os.path.join(folder, 'message-%d' % count)
        os.mkdir(d)
        raw = envelope.original_content
        open(os.path.join(d, 'raw.eml'), 'wb').write(raw)
        m = email.message_from_bytes(raw, policy=email.policy.default)
        write(os.path.join(d, 'headers.txt'), ''.join(k + ': ' + str(v) + '\n' for k, v in m.items()))
        write(os.path.join(d, 'charset.txt'), m.get_content_charset() or '')
        write(os.path.join(d, 'body.txt'), m.get_content())
        write(os.path.join(d, 'defects.txt'), ''.join(type(x).__name__ + '\n' for x in m.defects))
        date = m['Date']
        write(os.path.join(d, 'date.txt'), date.datetime.isoformat() if date is not None and date.datetime else '')
        note('DATA')
        return '250 Message accepted'
controller = Controller(Handler(), hostname='127.0.0.1', port=port)
controller.start()
open(os.path.join(folder, 'ready'), 'w').close()
while True:
    time.sleep(1)
)";
    m_child = std::make_unique<testproc::Child>(
        std::vector<std::string>{"/usr/bin/python3", (folder / "smtpd.py").string(), std::to_string(port),
                                 folder.string()},
        folder / "smtpd.log");
    for (int i = 0; i < 200 && m_child->Started() && !std::filesystem::exists(folder / "ready"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  const int port;

  // Whether the server runs; when not, Log() says why (aiosmtpd missing:
  // scripts/install-deps.sh installs it).
  bool Ready() const { return std::filesystem::exists(m_folder / "ready"); }
  std::string Log() const { return Slurp(m_folder / "smtpd.log"); }
  // The envelope commands of every session: "HELO h\nMAIL a\nRCPT b\nDATA\n".
  std::string Dialogue() const { return Slurp(m_folder / "dialogue.txt"); }
  std::string Message(int n, const char* part) const {
    return Slurp(m_folder / ("message-" + std::to_string(n)) / part);
  }
  int MessageCount() const {
    int n = 0;
    while (std::filesystem::exists(m_folder / ("message-" + std::to_string(n + 1)))) ++n;
    return n;
  }

private:
  std::filesystem::path m_folder;
  std::unique_ptr<testproc::Child> m_child;
};

}  // namespace testsmtp
