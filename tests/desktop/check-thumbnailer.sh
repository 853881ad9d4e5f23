#!/bin/sh
# cmake --install puts the thumbnailer and its entry in place; the entry is a well-formed
# thumbnailer key file naming the installed program with the fields a file manager fills in,
# for comic archive types only; the program run as the entry says writes a PNG of the size
# asked, and refuses a file that is not a comic without writing anything.
set -eu
build=$1
sample=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
entry="$prefix/share/thumbnailers/paxu.thumbnailer"
[ -f "$entry" ] || { echo "not installed: share/thumbnailers/paxu.thumbnailer"; exit 1; }
[ -x "$prefix/bin/paxu-thumbnailer" ] || { echo "not installed: bin/paxu-thumbnailer"; exit 1; }

fail() { echo "$entry: $*"; exit 1; }
# The key file's form: comments and blank lines, one group first, then known keys once each.
awk '
  /^[ \t]*(#|$)/ { next }
  !group { if ($0 != "[Thumbnailer Entry]") { print "first group is not [Thumbnailer Entry]: " $0; bad = 1; exit }
           group = 1; next }
  /^\[/ { print "a second group: " $0; bad = 1; exit }
  !/^[A-Za-z0-9-]+=/ { print "not a key=value line: " $0; bad = 1; exit }
  { key = substr($0, 1, index($0, "=") - 1)
    if (key != "TryExec" && key != "Exec" && key != "MimeType") { print "unknown key: " key; bad = 1; exit }
    if (seen[key]++) { print "key given twice: " key; bad = 1; exit } }
  END { if (!bad && !group) { print "no group"; bad = 1 }
        exit bad }' "$entry" || fail "malformed"
value() { sed -n "s/^$1=//p" "$entry"; }
tryexec=$(value TryExec)
exec_line=$(value Exec)
mime=$(value MimeType)
[ -n "$tryexec" ] && [ -n "$exec_line" ] && [ -n "$mime" ] || fail "TryExec, Exec and MimeType are all needed"
[ "${exec_line%% *}" = "$tryexec" ] || fail "Exec does not run the TryExec program"
[ -x "$prefix/bin/$tryexec" ] || fail "$tryexec is not an installed program"
# Field codes: the input (%i or %u), the output and the size; no others.
for code in $(echo "$exec_line" | grep -o '%.' | sort -u); do
  case "$code" in %i | %u | %o | %s | %%) ;; *) fail "unknown field code $code" ;; esac
done
echo "$exec_line" | grep -Eq '%i|%u' || fail "Exec takes no input file"
echo "$exec_line" | grep -q '%o' || fail "Exec takes no output file"
echo "$exec_line" | grep -q '%s' || fail "Exec takes no size"
case "$mime" in *";") ;; *) fail "MimeType does not end with ;" ;; esac
for t in $(echo "$mime" | tr ';' ' '); do
  echo "$t" | grep -Eq '^[a-z]+/[A-Za-z0-9.+-]+$' || fail "not a MIME type: $t"
  case "$t" in application/zip | inode/* | image/*) fail "not a comic type: $t" ;; esac
done
echo ";$mime" | grep -q ';application/vnd.comicbook+zip;' || fail "no CBZ type"

# Run as a file manager would, through the Exec line.
out="$prefix/out.png"
cmd=$(echo "$exec_line" | sed "s#%i#$sample#; s#%u#file://$sample#; s#%o#$out#; s#%s#128#")
PATH="$prefix/bin:$PATH" sh -c "$cmd"
[ "$(head -c 8 "$out" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "no PNG written"
w=$(od -An -tu1 -j16 -N4 "$out" | awk '{print $1*16777216+$2*65536+$3*256+$4}')
h=$(od -An -tu1 -j20 -N4 "$out" | awk '{print $1*16777216+$2*65536+$3*256+$4}')
{ [ "$w" -le 128 ] && [ "$h" -le 128 ] && { [ "$w" -eq 128 ] || [ "$h" -eq 128 ]; }; } ||
  fail "a 128 thumbnail is $w x $h"
# Not a comic: an error, and nothing written.
echo "plain text" >"$prefix/notes.cbz"
if "$prefix/bin/paxu-thumbnailer" "$prefix/notes.cbz" "$prefix/bad.png" 128 2>/dev/null; then
  fail "a text file got a thumbnail"
fi
[ ! -e "$prefix/bad.png" ] || fail "a failed thumbnail left a file"
