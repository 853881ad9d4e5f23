#!/bin/sh
# The Debian package: built by CPack from this build, it declares the libraries the program
# needs, holds the desktop files, and its program runs once unpacked. Skipped (77) without
# dpkg-deb and dpkg-shlibdeps.
set -eu
build=$1
command -v dpkg-deb >/dev/null && command -v dpkg-shlibdeps >/dev/null || exit 77
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work/out" >/dev/null)
deb=$(ls "$work"/out/paxu_5.0.0_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6 libwebp7 libavif15 libjxl0.7 qt6-qpa-plugins; do
  echo "$depends" | grep -q "$lib" || { echo "not declared: $lib in $depends"; exit 1; }
done
for f in ./usr/share/applications/org.paxu.Reader.desktop ./usr/bin/paxu ./usr/bin/paxu-server \
         ./usr/share/man/man1/paxu.1 ./usr/share/man/man1/paxu-server.1 \
         ./usr/lib/systemd/user/paxu-server.service ./usr/bin/paxu-thumbnailer \
         ./usr/share/thumbnailers/paxu.thumbnailer; do
  dpkg-deb -c "$deb" | grep -q " $f\$" || { echo "not in the package: $f"; exit 1; }
done
dpkg-deb -x "$deb" "$work/root"
"$work/root/usr/bin/paxu" --version | grep -q '^PAXU manga Free 5.0.0$'
"$work/root/usr/bin/paxu-server" --help | grep -q ROOT
