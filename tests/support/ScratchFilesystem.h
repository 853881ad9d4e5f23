#pragma once
// A small file system a test may fill or find read-only, without touching the machine's own.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <string>

namespace paxu::testsupport {

// A small tmpfs and a read-only view of it, mounted in a mount namespace that only a child
// process holds and reached through /proc/CHILD/root, so that the mounts go with the child even
// when the test dies. Where this machine lets no one mount, ok() is false.
class ScratchFilesystem {
 public:
  explicit ScratchFilesystem(const char* size) {
    if (!_dirs.isValid()) return;
    QDir(_dirs.path()).mkpath("rw");
    QDir(_dirs.path()).mkpath("ro");
    const std::string rw = (_dirs.path() + "/rw").toStdString();
    const std::string ro = (_dirs.path() + "/ro").toStdString();
    const std::string options = std::string("size=") + size + ",mode=0777";
    // Outside the machine's first user namespace, files are ours only with our ids mapped.
    char uidMap[64], gidMap[64];
    std::snprintf(uidMap, sizeof uidMap, "%u %u 1\n", unsigned(getuid()), unsigned(getuid()));
    std::snprintf(gidMap, sizeof gidMap, "%u %u 1\n", unsigned(getgid()), unsigned(getgid()));
    int ready[2];
    if (pipe(ready) != 0) return;
    _child = fork();
    if (_child == 0) {
      // Only system calls from here: the parent has threads.
      ::close(ready[0]);
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (unshare(CLONE_NEWNS) != 0) {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) _exit(1);
        if (!writeAll("/proc/self/uid_map", uidMap) || !writeAll("/proc/self/setgroups", "deny") ||
            !writeAll("/proc/self/gid_map", gidMap))
          _exit(1);
      }
      if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount("scratch", rw.c_str(), "tmpfs", 0, options.c_str()) != 0 ||
          mount(rw.c_str(), ro.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
          mount(nullptr, ro.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        _exit(1);
      if (::write(ready[1], "y", 1) != 1) _exit(1);
      for (;;) pause();
    }
    ::close(ready[1]);
    char answer = 0;
    const bool mounted = _child > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
    if (!mounted) return;
    const QString root = QString("/proc/%1/root").arg(_child) + _dirs.path();
    // Mounted is not enough: a user namespace may still refuse us files of our own there.
    QFile probe(root + "/rw/probe");
    if (!probe.open(QIODevice::WriteOnly) || !probe.remove()) return;
    _rw = root + "/rw";
    _ro = root + "/ro";
  }
  ~ScratchFilesystem() {
    if (_child <= 0) return;
    kill(_child, SIGKILL);
    waitpid(_child, nullptr, 0);
  }
  bool ok() const { return !_rw.isEmpty(); }
  const QString& path() const { return _rw; }
  const QString& readOnlyPath() const { return _ro; }

 private:
  // System calls only: it runs in the child.
  static bool writeAll(const char* path, const char* text) {
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0) return false;
    const ssize_t n = ::write(fd, text, strlen(text));
    ::close(fd);
    return n == ssize_t(strlen(text));
  }
  QTemporaryDir _dirs;
  pid_t _child = -1;
  QString _rw, _ro;
};

}  // namespace paxu::testsupport
