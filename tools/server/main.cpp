// paxu-server ROOT [--listen ADDR] [--port 2900] [--http PORT [--http-users FILE]]: serves the
// folders and comic archives (ZIP/CBZ, RAR/CBR, 7z/CB7, tar/CBT) below ROOT to the reader's
// remote library, read-only, and on --http as an OPDS catalog with page streaming.
// paxu-server --hash-password: reads a password on standard input and prints its line's hash.
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QHostAddress>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "HttpUsers.h"
#include "Server.h"
#include "formats/RemoteProtocol.h"

namespace {

// A line of standard input, not echoed when it is a terminal.
bool readSecret(const char* prompt, std::string& out) {
  // Prompting and echo switching happen only at a terminal; piped input is read as it comes, so
  // scripts can feed a password without prompts.
  const bool tty = ::isatty(STDIN_FILENO);
  termios old{};
  if (tty) {
    std::fprintf(stderr, "%s", prompt);
    std::fflush(stderr);
    ::tcgetattr(STDIN_FILENO, &old);
    // The old settings stay untouched in their own copy, because the line after the reading loop
    // puts them back.
    termios quiet = old;
    // Only the echo flag is cleared; the terminal keeps its line editing, so backspace still works
    // until Enter.
    quiet.c_lflag &= ~tcflag_t(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  out.clear();
  // An int, because a char could not tell EOF from the byte 0xFF.
  int c;
  while ((c = std::getchar()) != EOF && c != '\n') out.push_back(char(c));
  // A piped line ending in CR LF would otherwise carry the CR into the password, and so into its
  // hash.
  if (!out.empty() && out.back() == '\r') out.pop_back();
  if (tty) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &old);
    // The Enter that ended the line was not echoed either, so the cursor is moved on here.
    std::fprintf(stderr, "\n");
  }
  // False only when the input ended with nothing kept. An empty line gives true with an empty
  // string, and "abc" without a final newline still counts as a line.
  return c != EOF || !out.empty();
}

// Gives the process exit code: 2 for unusable input, 0 once the hash is printed. Prompts and
// errors go to stderr, so stdout holds the hash alone and can be redirected.
int hashPassword() {
  std::string password, again;
  if (!readSecret("Password: ", password)) {
    std::fprintf(stderr, "paxu-server: no password given\n");
    return 2;
  }
  // The password is asked again only at a terminal, where typing is blind; piped input needs one
  // line. Input that ends before the second answer counts as a mismatch.
  if (::isatty(STDIN_FILENO) && (!readSecret("Again: ", again) || again != password)) {
    std::fprintf(stderr, "paxu-server: the passwords differ\n");
    return 2;
  }
  // An empty line is a successful read, and two empty answers match, so neither check above stops
  // them.
  if (password.empty()) {
    std::fprintf(stderr, "paxu-server: an empty password is no password\n");
    return 2;
  }
  std::printf("%s\n", qPrintable(paxu::server::http::Users::hash(QByteArray::fromStdString(password))));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("paxu-server");
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Serves the folders and comic archives (ZIP/CBZ, RAR/CBR, 7z/CB7, tar/CBT) below ROOT to the reader's remote library. "
      "The protocol has no encryption and no login: keep it on loopback or a network you trust.");
  parser.addHelpOption();
  parser.addPositionalArgument("ROOT", "the folder to serve");
  QCommandLineOption listen("listen", "address to bind (default 127.0.0.1)", "ADDR", "127.0.0.1");
  QCommandLineOption port("port", "port to listen on (default 2900; 0: any free port)", "PORT",
                          QString::number(paxu::remote::DEFAULT_PORT));
  // Help texts and default values both come from this one object, so they follow the numbers in
  // Limits.
  const paxu::server::Server::Limits defaults;
  QCommandLineOption maxClients("max-clients",
                                "connections served at once (default " +
                                    QString::number(defaults.clients) +
                                    "; fewer when the descriptor limit is lower)",
                                "N", QString::number(defaults.clients));
  QCommandLineOption maxPerAddress("max-per-address",
                                   "connections served at once from one address (default " +
                                       QString::number(defaults.perAddress) +
                                       "; at most a quarter of --max-clients)",
                                   "N", QString::number(defaults.perAddress));
  // No default value here: whether the option was given is what turns the catalog on.
  QCommandLineOption http("http",
                          "also serve ROOT as an OPDS catalog over HTTP on this port (default off; "
                          "0: any free port), on the --listen address",
                          "PORT");
  QCommandLineOption httpUsers("http-users",
                               "ask the catalog's clients for a name and password (HTTP Basic) "
                               "found in FILE: lines of NAME:HASH, HASH made by --hash-password",
                               "FILE");
  QCommandLineOption hash("hash-password",
                          "read a password on standard input, print the HASH for a --http-users "
                          "line, and exit");
  parser.addOption(listen);
  parser.addOption(port);
  parser.addOption(http);
  parser.addOption(httpUsers);
  parser.addOption(hash);
  parser.addOption(maxClients);
  parser.addOption(maxPerAddress);
  // Ends the process itself on --help or an unknown option.
  parser.process(app);
  // Comes before the ROOT check, since hashing needs no folder.
  if (parser.isSet(hash)) return hashPassword();
  if (parser.positionalArguments().size() != 1) {
    std::fprintf(stderr, "paxu-server: give one ROOT folder (see --help)\n");
    return 2;
  }
  const std::filesystem::path root = parser.positionalArguments().front().toStdString();
  std::error_code ec;
  // With the error code a path that cannot be examined gives false instead of throwing.
  if (!std::filesystem::is_directory(root, ec)) {
    std::fprintf(stderr, "paxu-server: not a folder: %s\n", root.c_str());
    return 2;
  }
  QHostAddress address;
  // Takes numeric IPv4 or IPv6 addresses only; a host name such as localhost is refused.
  if (!address.setAddress(parser.value(listen))) {
    std::fprintf(stderr, "paxu-server: not an address: %s\n", qPrintable(parser.value(listen)));
    return 2;
  }
  bool ok = false;
  const uint p = parser.value(port).toUInt(&ok);
  // The bound protects the later cast to 16 bits: 65536 would become 0, which asks for any free
  // port.
  if (!ok || p > 65535) {
    std::fprintf(stderr, "paxu-server: not a port: %s\n", qPrintable(parser.value(port)));
    return 2;
  }
  uint httpPort = 0;
  if (parser.isSet(http)) {
    httpPort = parser.value(http).toUInt(&ok);
    if (!ok || httpPort > 65535) {
      std::fprintf(stderr, "paxu-server: not a port: %s\n", qPrintable(parser.value(http)));
      return 2;
    }
  }
  std::shared_ptr<const paxu::server::http::Users> users;
  if (parser.isSet(httpUsers)) {
    if (!parser.isSet(http)) {
      std::fprintf(stderr, "paxu-server: --http-users goes with --http\n");
      return 2;
    }
    QString why;
    users = paxu::server::http::Users::load(parser.value(httpUsers), why);
    // Must end the start: a null users pointer means a catalog open to everyone, so going on would
    // drop the passwords asked for.
    if (!users) {
      std::fprintf(stderr, "paxu-server: %s\n", qPrintable(why));
      return 2;
    }
  }
  paxu::server::Server::Limits limits;
  // Each option is paired with the field it fills, so both get the same check; 0, -5 and "many"
  // are all refused.
  for (auto [option, field] :
       {std::pair{&maxClients, &limits.clients}, std::pair{&maxPerAddress, &limits.perAddress}}) {
    const int n = parser.value(*option).toInt(&ok);
    if (!ok || n < 1) {
      std::fprintf(stderr, "paxu-server: not a positive number: %s\n",
                   qPrintable(parser.value(*option)));
      return 2;
    }
    *field = n;
  }
  // Each client takes a descriptor or two: the soft limit goes up to what the system allows.
  rlimit nofile{};
  // Has to happen before the server is set up, because its caps are cut to the descriptor limit.
  if (getrlimit(RLIMIT_NOFILE, &nofile) == 0 && nofile.rlim_cur < nofile.rlim_max) {
    nofile.rlim_cur = std::min<rlim_t>(nofile.rlim_max, 1 << 16);
    setrlimit(RLIMIT_NOFILE, &nofile);
  }
  // Declared after app, so it is destroyed first, while the application its notifiers and timer
  // rely on still exists.
  paxu::server::Server server(
      root,
      [](const std::string& line) {
        const QString when = QDateTime::currentDateTime().toString(Qt::ISODate);
        std::fprintf(stderr, "%s %s\n", qPrintable(when), line.c_str());
      },
      limits);
  // Failing to bind exits with 1, while wrong arguments exit with 2.
  if (!server.listen(address, quint16(p))) {
    std::fprintf(stderr, "paxu-server: cannot listen on %s:%u: %s\n",
                 qPrintable(address.toString()), p, qPrintable(server.errorString()));
    return 1;
  }
  if (parser.isSet(http) && !server.listenHttp(address, quint16(httpPort), users)) {
    std::fprintf(stderr, "paxu-server: cannot listen on %s:%u: %s\n",
                 qPrintable(address.toString()), httpPort, qPrintable(server.errorString()));
    return 1;
  }
  // The first line names the port, also when the system chose it; the second the catalog's.
  std::printf("paxu-server: serving %s on %s:%u\n", std::filesystem::canonical(root).c_str(),
              qPrintable(address.toString()), unsigned(server.port()));
  if (parser.isSet(http)) {
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? "[" + address.toString() + "]"
                             : address.toString();
    std::printf("paxu-server: OPDS catalog at http://%s:%u/opds%s\n", qPrintable(host),
                unsigned(server.httpPort()), users ? " (names and passwords asked)" : "");
    // On loopback the passwords never leave the machine, so no warning is needed.
    if (users && !address.isLoopback())
      std::fprintf(stderr,
                   "paxu-server: the catalog's passwords travel in the clear over HTTP: keep it "
                   "on a network you trust, or behind an HTTPS proxy\n");
  }
  // Shows the caps in force, which can be lower than the options asked for.
  std::fprintf(stderr, "paxu-server: at most %d clients, %d from one address\n",
               server.limits().clients, server.limits().perAddress);
  // Into a pipe or file stdout is buffered, and exec() blocks; without the flush a program waiting
  // for the port would not see it.
  std::fflush(stdout);
  return app.exec();
}
