#!/bin/sh
# Installs the build into a fresh prefix (with a blank in its path) and checks
# what a desktop needs of it: the program, a valid launcher entry that starts
# it, and the icon in the hicolor sizes. It installs as the README does, with
# --strip, and checks that the program lost its debugging information.
# usage: check-install.sh <cmake> <build folder>
set -eu
cmake=$1
build=$2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/tessorin install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT

"$cmake" --install "$build" --strip --prefix "$prefix" > /dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }

[ -x "$prefix/bin/tessorin" ] || fail "no program at bin/tessorin"
if command -v readelf > /dev/null; then
    sections=$(readelf -S --wide "$prefix/bin/tessorin") || fail "readelf cannot read the installed program"
    case "$sections" in
        *.debug_* | *.symtab*) fail "the program was installed with debugging information or a symbol table" ;;
    esac
    # The exported symbols that name functions in error reports' stack traces stay.
    readelf --dyn-syms --wide "$prefix/bin/tessorin" | grep -q 'DirectorySync' \
        || fail "the stripped program lost its exported symbols"
else
    echo "readelf is not installed: whether the program is stripped is not checked"
fi

entry="$prefix/share/applications/tessorin.desktop"
[ -f "$entry" ] || fail "no launcher entry at share/applications/tessorin.desktop"
grep -qx "Exec=\"$prefix/bin/tessorin\"" "$entry" || fail "the entry does not start the installed program: $(grep '^Exec=' "$entry")"
grep -qx 'Icon=tessorin' "$entry" || fail "the entry names another icon"
# One main category: a menu lists the program once under each main category.
grep -qx 'Categories=Office;ContactManagement;' "$entry" || fail "the entry is not under Office alone"
if command -v desktop-file-validate > /dev/null; then
    # Hints included: a second main category, for one, is only a hint.
    complaints=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $complaints"
    [ -z "$complaints" ] || fail "desktop-file-validate: $complaints"
else
    echo "desktop-file-validate is not installed: the entry's syntax is not checked"
fi

# A PNG's width and height are the big-endian words at bytes 16 and 20.
for size in 16 24 32 48 64 128 256 512; do
    icon="$prefix/share/icons/hicolor/${size}x${size}/apps/tessorin.png"
    [ -f "$icon" ] || fail "no ${size}x${size} icon"
    dimensions=$(od -An -tu1 -j16 -N8 "$icon" | awk '{ printf "%d %d", $3 * 256 + $4, $7 * 256 + $8 }')
    [ "$dimensions" = "$size $size" ] || fail "the ${size}x${size} icon measures $dimensions"
done
[ -f "$prefix/share/icons/hicolor/scalable/apps/tessorin.svg" ] || fail "no scalable icon"
echo "installed and checked in $prefix"
