// paxu-server ROOT [--listen ADDR] [--port 2900]: serves the folders and comic archives (ZIP/CBZ, RAR/CBR, 7z/CB7, tar/CBT)
// below ROOT to the reader's remote library, read-only.
#include <sys/resource.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QHostAddress>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "Server.h"
#include "formats/RemoteProtocol.h"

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
  parser.addOption(listen);
  parser.addOption(port);
  parser.addOption(maxClients);
  parser.addOption(maxPerAddress);
  parser.process(app);
  if (parser.positionalArguments().size() != 1) {
    std::fprintf(stderr, "paxu-server: give one ROOT folder (see --help)\n");
    return 2;
  }
  const std::filesystem::path root = parser.positionalArguments().front().toStdString();
  std::error_code ec;
  if (!std::filesystem::is_directory(root, ec)) {
    std::fprintf(stderr, "paxu-server: not a folder: %s\n", root.c_str());
    return 2;
  }
  QHostAddress address;
  if (!address.setAddress(parser.value(listen))) {
    std::fprintf(stderr, "paxu-server: not an address: %s\n", qPrintable(parser.value(listen)));
    return 2;
  }
  bool ok = false;
  const uint p = parser.value(port).toUInt(&ok);
  if (!ok || p > 65535) {
    std::fprintf(stderr, "paxu-server: not a port: %s\n", qPrintable(parser.value(port)));
    return 2;
  }
  paxu::server::Server::Limits limits;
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
  if (getrlimit(RLIMIT_NOFILE, &nofile) == 0 && nofile.rlim_cur < nofile.rlim_max) {
    nofile.rlim_cur = std::min<rlim_t>(nofile.rlim_max, 1 << 16);
    setrlimit(RLIMIT_NOFILE, &nofile);
  }
  paxu::server::Server server(
      root,
      [](const std::string& line) {
        const QString when = QDateTime::currentDateTime().toString(Qt::ISODate);
        std::fprintf(stderr, "%s %s\n", qPrintable(when), line.c_str());
      },
      limits);
  if (!server.listen(address, quint16(p))) {
    std::fprintf(stderr, "paxu-server: cannot listen on %s:%u: %s\n",
                 qPrintable(address.toString()), p, qPrintable(server.errorString()));
    return 1;
  }
  // The first line names the port, also when the system chose it.
  std::printf("paxu-server: serving %s on %s:%u\n", std::filesystem::canonical(root).c_str(),
              qPrintable(address.toString()), unsigned(server.port()));
  std::fprintf(stderr, "paxu-server: at most %d clients, %d from one address\n",
               server.limits().clients, server.limits().perAddress);
  std::fflush(stdout);
  return app.exec();
}
