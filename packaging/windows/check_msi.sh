#!/usr/bin/env bash
# Installs, upgrades and removes the Windows package in a Wine prefix of its own and checks the
# files, the Start-menu shortcut, the installed-programs entry and the zip; the package refuses to
# replace a newer release.
# Usage: check_msi.sh <msi> <upgrade msi> <newer msi> <zip> <version> <upgrade version>
#                     <newer version> <prefix folder>
set -euo pipefail
msi=$1 upgrade_msi=$2 newer_msi=$3 zip=$4 version=$5 upgrade_version=$6 newer_version=$7 prefix=$8

fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$prefix"
mkdir -p "$prefix"
# No dialog, and nothing written outside the prefix (no menu entries in the user's desktop).
export WINEPREFIX=$prefix WINEDEBUG=-all DISPLAY= WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export XDG_CACHE_HOME=$prefix/.cache XDG_DATA_HOME=$prefix/.local/share XDG_CONFIG_HOME=$prefix/.config
wineboot -i >/dev/null 2>&1
wineserver -w

program_dir="$prefix/drive_c/Program Files/Orvane Setup"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'

run_msiexec() {
  wine msiexec "$@" /qn >/dev/null 2>&1 || fail "msiexec $* exited with $?"
  wineserver -w
}

# Wine puts a per-machine shortcut into the user's Start menu; either place counts.
shortcuts() {
  find "$prefix/drive_c/ProgramData" "$prefix/drive_c/users" -name 'Orvane Setup.lnk' 2>/dev/null
}

# Prints the DisplayVersion of every installed-programs entry named "Orvane Setup".
entry_versions() {
  local key
  wine reg query "$uninstall_key" 2>/dev/null | tr -d '\r' | grep -i '^HKEY' | while read -r key; do
    if wine reg query "$key" /v DisplayName 2>/dev/null | tr -d '\r' | grep -q 'REG_SZ[[:space:]]*Orvane Setup$'; then
      wine reg query "$key" /v DisplayVersion 2>/dev/null | tr -d '\r' |
        sed -n 's/.*REG_SZ[[:space:]]*//p'
    fi
  done
}

check_installed() {
  local expected=$1
  for file in orvane-setup.exe orvane-cli.exe README.txt; do
    [ -f "$program_dir/$file" ] || fail "$file not installed in $program_dir"
  done
  grep -q "Orvane Setup $expected for Windows" "$program_dir/README.txt" ||
    fail "README.txt is not the one of $expected"
  [ "$(shortcuts | wc -l)" -eq 1 ] || fail "expected one Start-menu shortcut, found: $(shortcuts)"
  local versions
  versions=$(entry_versions)
  [ "$versions" = "$expected" ] || fail "installed-programs entries: '${versions//$'\n'/, }', expected one of $expected"
  local printed
  printed=$(wine "C:\\Program Files\\Orvane Setup\\orvane-cli.exe" --version 2>/dev/null | tr -d '\r')
  echo "$printed" | grep -q "$version" || fail "orvane-cli.exe --version printed '$printed'"
}

check_icon() {
  wine reg query 'HKCR\Installer\Products' /s 2>/dev/null | tr -d '\r' | grep -q 'ProductIcon' ||
    fail "no product icon registered for the installed-programs entry"
}

echo "install $version"
run_msiexec /i "$(winepath -w "$msi")"
check_installed "$version"
check_icon

echo "upgrade to $upgrade_version"
run_msiexec /i "$(winepath -w "$upgrade_msi")"
check_installed "$upgrade_version"

echo "upgrade to the next release $newer_version"
run_msiexec /i "$(winepath -w "$newer_msi")"
check_installed "$newer_version"

echo "$version refused over $newer_version"
if wine msiexec /i "$(winepath -w "$msi")" /qn >/dev/null 2>&1; then
  fail "msiexec installed $version over $newer_version"
fi
wineserver -w
check_installed "$newer_version"

echo "remove"
run_msiexec /x "$(winepath -w "$newer_msi")"
[ ! -e "$program_dir/orvane-setup.exe" ] || fail "orvane-setup.exe left behind"
[ ! -e "$program_dir/orvane-cli.exe" ] || fail "orvane-cli.exe left behind"
[ -z "$(shortcuts)" ] || fail "shortcut left behind: $(shortcuts)"
[ -z "$(entry_versions)" ] || fail "installed-programs entry left behind"

echo "zip"
listing=$(python3 -c 'import sys, zipfile; print("\n".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$zip")
[ "$listing" = $'README.txt\norvane-cli.exe\norvane-setup.exe' ] || fail "zip holds: $listing"
echo "all checks passed"
