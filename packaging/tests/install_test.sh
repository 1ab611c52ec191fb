#!/usr/bin/env bash
# cmake --install into a scratch DESTDIR with the usual prefix: both programs, a desktop entry
# that desktop-file-validate accepts, the icon as SVG and as a 256 x 256 PNG, the man page;
# the installed CLI runs.
set -euo pipefail
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

DESTDIR=$root cmake --install "$build" --prefix /usr/local >/dev/null
prefix=$root/usr/local
for file in bin/uzeredidiz bin/uzeredidiz-cli share/applications/uzeredidiz.desktop \
            share/icons/hicolor/scalable/apps/uzeredidiz.svg \
            share/icons/hicolor/256x256/apps/uzeredidiz.png share/man/man1/uzeredidiz-cli.1; do
    [ -f "$prefix/$file" ] || { echo "missing: $file"; exit 1; }
done
[ -x "$prefix/bin/uzeredidiz-cli" ] || { echo "the CLI is not executable"; exit 1; }

desktop-file-validate "$prefix/share/applications/uzeredidiz.desktop"
grep -qx 'Exec=uzeredidiz %f' "$prefix/share/applications/uzeredidiz.desktop"
grep -qx 'Icon=uzeredidiz' "$prefix/share/applications/uzeredidiz.desktop"

# The PNG header: signature, then the IHDR chunk whose width and height are 256.
header=$(od -An -tx1 -N24 "$prefix/share/icons/hicolor/256x256/apps/uzeredidiz.png" | tr -d ' \n')
[ "$header" = "89504e470d0a1a0a0000000d4948445200000100""00000100" ] || {
    echo "not a 256 x 256 PNG: $header"; exit 1; }
# The image is not blank: a drawn icon compresses to more than a few hundred bytes.
[ "$(stat -c %s "$prefix/share/icons/hicolor/256x256/apps/uzeredidiz.png")" -gt 4000 ]

if command -v groff >/dev/null; then
    warnings=$(groff -man -ww -z "$prefix/share/man/man1/uzeredidiz-cli.1" 2>&1)
    [ -z "$warnings" ] || { echo "$warnings"; exit 1; }
fi

version=$("$prefix/bin/uzeredidiz-cli" --version)
case "$version" in
    "uzeredidiz-cli "*) ;;
    *) echo "unexpected --version output: $version"; exit 1 ;;
esac
echo "installed and checked under $prefix"
