#!/usr/bin/env bash
# cpack -G DEB builds a package whose Depends names the libraries the programs link; unpacked
# into a scratch root with dpkg -x, its CLI answers --version.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/uzeredidiz_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"

# Every library below that a program links must be named by its package.
need() {
    local soname=$1 package=$2
    for program in uzeredidiz uzeredidiz-cli; do
        if readelf -d "$build/bin/$program" | grep -q "NEEDED.*\[$soname"; then
            case ", $depends" in
                *", $package "* | *", $package,"* | *", $package") ;;
                *) echo "$program links $soname but Depends lacks $package"; exit 1 ;;
            esac
        fi
    done
}
need libQt6Widgets.so libqt6widgets6
need libz.so zlib1g
need libcrypto.so libssl3
need libxml2.so libxml2
need libdeflate.so libdeflate0
need libzopfli.so libzopfli1
# The wizard needs Qt widgets and the CLI the compression libraries, whatever links them.
for package in libqt6widgets6 zlib1g libssl3 libxml2; do
    case ", $depends" in
        *", $package"*) ;;
        *) echo "Depends lacks $package"; exit 1 ;;
    esac
done

dpkg -x "$deb" "$work/root"
[ -f "$work/root/usr/share/applications/uzeredidiz.desktop" ]
[ -x "$work/root/usr/bin/uzeredidiz" ]
version=$("$work/root/usr/bin/uzeredidiz-cli" --version)
echo "$version"
case "$version" in
    "uzeredidiz-cli "*) ;;
    *) echo "unexpected --version output"; exit 1 ;;
esac
