#!/bin/sh
# cmake --install puts the program, the desktop entry, the icons and the metadata in place, and
# the entry and the metadata pass their validators (when installed).
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/paxu share/applications/org.paxu.Reader.desktop \
         share/metainfo/org.paxu.Reader.metainfo.xml \
         share/icons/hicolor/scalable/apps/org.paxu.Reader.svg \
         share/icons/hicolor/16x16/apps/org.paxu.Reader.png \
         share/icons/hicolor/48x48/apps/org.paxu.Reader.png \
         share/icons/hicolor/256x256/apps/org.paxu.Reader.png; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
"$prefix/bin/paxu" --version | grep -q '^PAXU manga Free 5.0.0$'
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/org.paxu.Reader.desktop"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$prefix/share/metainfo/org.paxu.Reader.metainfo.xml" >/dev/null
fi
