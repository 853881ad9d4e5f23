#!/bin/sh
# cmake --install puts the reader and its server, their manual pages, the user service, the
# desktop entry, the icons and the metadata in place; the entry claims comic archives only, the
# manual pages render, and the entry and the metadata pass their validators (when installed).
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/paxu bin/paxu-server share/man/man1/paxu.1 share/man/man1/paxu-server.1 \
         lib/systemd/user/paxu-server.service share/applications/org.paxu.Reader.desktop \
         share/metainfo/org.paxu.Reader.metainfo.xml \
         share/icons/hicolor/scalable/apps/org.paxu.Reader.svg \
         share/icons/hicolor/16x16/apps/org.paxu.Reader.png \
         share/icons/hicolor/48x48/apps/org.paxu.Reader.png \
         share/icons/hicolor/256x256/apps/org.paxu.Reader.png; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
"$prefix/bin/paxu" --version | grep -q '^PAXU manga Free 5.0.0$'
entry="$prefix/share/applications/org.paxu.Reader.desktop"
# Comic archives only: a plain ZIP or any folder is not ours to claim as its default program.
mime=$(sed -n 's/^MimeType=//p' "$entry")
case ";$mime" in
  *";application/zip;"* | *";inode/directory;"*) echo "claims too much: $mime"; exit 1 ;;
esac
echo ";$mime" | grep -q ';application/vnd.comicbook+zip;' || { echo "no CBZ type: $mime"; exit 1; }
grep -q "^ExecStart=$prefix/bin/paxu-server " "$prefix/lib/systemd/user/paxu-server.service" ||
  { echo "the service does not start the installed server"; exit 1; }
"$prefix/bin/paxu-server" --help | grep -q 'ROOT'
if command -v man >/dev/null; then
  for page in paxu paxu-server; do
    out=$(MANWIDTH=80 man -l "$prefix/share/man/man1/$page.1" 2>&1)
    echo "$out" | grep -q '^NAME' || { echo "$page(1) does not render: $out"; exit 1; }
  done
fi
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/org.paxu.Reader.desktop"
fi
if command -v appstreamcli >/dev/null; then
  # --no-net: tests reach no host but this one. The metadata names no address to check, so the
  # network checks have nothing to add.
  meta="$prefix/share/metainfo/org.paxu.Reader.metainfo.xml"
  ! grep -q '<url' "$meta" || { echo "the metadata names an address"; exit 1; }
  appstreamcli validate --no-net --pedantic "$meta" >/dev/null
fi
