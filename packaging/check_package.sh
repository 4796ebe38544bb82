#!/usr/bin/env bash
# Builds the Debian package from a built tree into a scratch folder and checks what a user gets:
# the control fields and dependencies, the file list, the desktop entry and metadata as the
# desktop's validators see them, the icons, the manual pages (clean roff, every option of each
# program's --help documented), and the programs run from the unpacked package with the system's
# libraries only.
#
#   check_package.sh BUILD_DIR VERSION
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
version=$2
app_id=org.orvane.OrvaneSetup
arch=$(dpkg --print-architecture)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# ---- the package ---------------------------------------------------------------------------------
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; echo "FAIL: cpack did not build the package" >&2; exit 1; }
deb=$work/orvane-setup_${version}_${arch}.deb
[ -f "$deb" ] || { ls "$work" >&2; echo "FAIL: no package named ${deb##*/}" >&2; exit 1; }

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = orvane-setup ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
[ "$(field Section)" = electronics ] || fail "Section is '$(field Section)'"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
# Dependencies come from the programs' libraries: Qt's widgets for the dialog, the C library.
depends=$(field Depends)
for library in libqt6widgets6 libc6 libstdc++6; do
  [[ ", $depends," == *", $library "* || ", $depends," == *", $library,"* ]] ||
    fail "Depends lacks $library: $depends"
done
# The face the dialog templates were drawn for (Arial's widths) is recommended, not required.
[ "$(field Recommends)" = fonts-liberation2 ] || fail "Recommends is '$(field Recommends)'"
dpkg-deb --info "$deb" >"$work/info"
for script in preinst postinst prerm postrm; do
  if grep -qw "$script" "$work/info"; then fail "the package carries a $script script"; fi
done

# Debian's policy checker: description lines of at most 80 characters (the control file indents
# each by one space).
long_lines=$(field Description | awk 'NR > 1 && length($0) > 80')
[ -z "$long_lines" ] || fail "description lines longer than 80 characters: $long_lines"

dpkg-deb --contents "$deb" | awk '{print $6}' >"$work/contents"
expected=(
  ./usr/bin/orvane-setup ./usr/bin/orvane-cli ./usr/bin/orvane-reader-sim
  ./usr/share/applications/$app_id.desktop
  ./usr/share/metainfo/$app_id.metainfo.xml
  ./usr/share/icons/hicolor/scalable/apps/$app_id.svg
  ./usr/share/man/man1/orvane-setup.1.gz ./usr/share/man/man1/orvane-cli.1.gz
  ./usr/share/man/man1/orvane-reader-sim.1.gz
  ./usr/share/doc/orvane-setup/changelog.gz
)
for size in 32 48 128 256; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done
for path in "${expected[@]}"; do
  grep -qxF "$path" "$work/contents" || fail "the package lacks $path"
done
# Everything lies below /usr: nothing of the build machine (a home, the build folder) leaks in.
outside=$(grep -vE '^\./(usr(/.*)?)?$' "$work/contents" || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"

# ---- unpacked into a scratch root ------------------------------------------------------------------
root=$work/root
dpkg-deb -x "$deb" "$root"
share=$root/usr/share

# The changelog's latest entry is this version.
zcat "$share/doc/orvane-setup/changelog.gz" | head -1 | grep -qF "orvane-setup ($version) " ||
  fail "the changelog does not begin with version $version"

desktop-file-validate "$share/applications/$app_id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --pedantic "$share/metainfo/$app_id.metainfo.xml" >"$work/as.log" 2>&1 ||
  { cat "$work/as.log" >&2; fail "appstreamcli validate"; }
# The entry's icon and the metadata's launchable name the installed files.
grep -qx "Icon=$app_id" "$share/applications/$app_id.desktop" || fail "the entry's icon is not $app_id"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" \
  "$share/metainfo/$app_id.metainfo.xml" || fail "the metadata launches no $app_id.desktop"

png_size() {  # width x height from the PNG header
  od -An -tu1 -j16 -N8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}'
}
for size in 32 48 128 256; do
  icon=$share/icons/hicolor/${size}x${size}/apps/$app_id.png
  [ -f "$icon" ] && [ "$(png_size "$icon")" = "${size}x${size}" ] ||
    fail "the ${size}x${size} icon is $(png_size "$icon" 2>/dev/null || echo missing)"
done
svg=$share/icons/hicolor/scalable/apps/$app_id.svg
# The SVG is the same drawing as the PNGs: rendered at 48 pixels it lies within 2 of 255 of the
# 48-pixel icon (a wave turned the wrong way or another colour lies 5 to 40 away).
if rsvg-convert --width 48 --height 48 "$svg" -o "$work/svg-48.png"; then
  difference=$(python3 "$here/icon_difference.py" "$work/svg-48.png" \
    "$share/icons/hicolor/48x48/apps/$app_id.png") || difference=255
  awk -v d="$difference" 'BEGIN { exit !(d < 2) }' ||
    fail "the SVG icon differs from the 48-pixel icon by $difference"
else
  fail "the SVG icon does not render"
fi

# The programs run from the package with the system's libraries only.
run() { env -u LD_LIBRARY_PATH "$root/usr/bin/$1" "${@:2}"; }
for program in orvane-setup orvane-cli; do
  out=$(run "$program" --version 2>&1) || fail "$program --version failed: $out"
  [ "$out" = "$program $version" ] || fail "$program --version printed '$out'"
done
run orvane-reader-sim --help >/dev/null || fail "orvane-reader-sim --help failed"
for program in orvane-setup orvane-cli orvane-reader-sim; do
  if readelf -d "$root/usr/bin/$program" | grep -E 'R(UN)?PATH' >/dev/null; then fail "$program carries a run path"; fi
done

# ---- manual pages ----------------------------------------------------------------------------------
help_of() {  # every help text of a program: its own and each subcommand's
  local program=$1
  run "$program" --help
  run "$program" --help | awk '/^Subcommands:/{on=1; next} on && /^  [a-z]/{print $1} on && /^$/{on=0}' |
    while read -r command; do run "$program" "$command" --help; done
}
for program in orvane-setup orvane-cli orvane-reader-sim; do
  page=$share/man/man1/$program.1.gz
  [ -f "$page" ] || continue
  warnings=$(zcat "$page" | LC_ALL=C.UTF-8 groff -man -ww -z 2>&1)
  [ -z "$warnings" ] || fail "$program.1 has roff warnings: $warnings"
  # The roff source with its escapes undone, so that "\-\-radio\-power" reads "--radio-power".
  text=$(zcat "$page" | sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g')
  for option in $(help_of "$program" | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u); do
    grep -qF -- "$option" <<<"$text" || fail "$program.1 does not document $option"
  done
done

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) of ${deb##*/} failed" >&2
  exit 1
fi
echo "${deb##*/}: $(stat -c %s "$deb") bytes, all checks passed"
