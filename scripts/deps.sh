# Sourced by the scripts: installs the Debian packages the project needs when any is missing.
# Uses apt-get as root, sudo otherwise. fonts-liberation2 gives the dialogs a face with the widths
# of the one their templates were drawn for (Liberation Sans has Arial's metrics); tzdata gives the
# tests the time zone CTest pins (tests/CMakeLists.txt); ser2net is the network serial server the
# network tests bridge the simulated reader through.

ORVANE_PACKAGES=(
  cmake ninja-build g++ clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev libboost-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev xvfb xauth
  nlohmann-json3-dev libcli11-dev python3-serial
  desktop-file-utils appstream dpkg-dev librsvg2-bin groff-base clang-format
  fonts-liberation2 tzdata ser2net
)
# Only for the Windows build (scripts/test --windows and --full): the cross compiler with the POSIX
# thread model, GoogleTest's source to build for it, Wine to run the tests and wixl for the
# installer package.
ORVANE_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix googletest wine wine64 wixl)

orvane_install_packages() {
  local missing=()
  local package
  for package in "${ORVANE_PACKAGES[@]}" "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing Debian packages: ${missing[*]}" >&2
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
}
