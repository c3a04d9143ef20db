#!/usr/bin/env bash
# Installs what is missing on Debian 12, only that: Debian packages, then the npm packages.
#   tools/setup.sh        what building and running the app need, and what the tests add (tools/test.sh)
#   tools/setup.sh app    what building and running the app, the plug-ins and the tools need (tools/run.sh)
#   tools/setup.sh package   that and what making the Debian package adds (tools/package.sh)
#   tools/setup.sh --list [app|package]   prints those Debian packages, one a line, and installs nothing
# With SETUP_LOG set, apt's own output (some hundred lines on a new machine) goes to that file instead of the terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
list_only=false
if [ "${1:-}" = --list ]; then list_only=true; shift; fi
scope=${1:-all}
case $scope in
  app | package | all) ;;
  *) echo "usage: tools/setup.sh [--list] [app|package]" >&2; exit 2 ;;
esac

# The compiler, the build tools, JUCE with the libraries its modules link, WebKitGTK for the editor's web view,
# lilv, through which the build's preset maker hosts the LV2 bundle to make its factory presets, and JACK's headers
# for the standalone apps' JACK devices (the library itself is loaded when an app starts).
app_packages=(
  build-essential cmake ninja-build pkg-config ccache
  juce-modules-source juce-modules-source-data
  libasound2-dev libfreetype-dev libx11-dev x11proto-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
  libxrender-dev libflac-dev libvorbis-dev libogg-dev libjpeg62-turbo-dev libpng-dev zlib1g-dev
  libwebkit2gtk-4.1-dev libgtk-3-dev liblilv-dev libjack-jackd2-dev
)

# The package's man page is made from zuzov-render's own --help; dpkg-shlibdeps (dpkg-dev) finds its dependencies.
package_packages=(help2man dpkg-dev)

# The unit tests and benchmarks, the clang and sanitizer builds, the hosts and the browser the tests drive, the
# displays they run under, the one-node Slurm cluster the renderer's batch test starts, the linters, and for the
# package test lintian and debootstrap, with which it makes a minimal Debian to install the package into.
test_packages=(
  git
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  xvfb xauth xdotool x11-utils imagemagick chromium lilv-utils lv2-dev sordi jalv jackd2 sox ardour
  slurm-wlm munge
  shellcheck clang-format locales
  debootstrap lintian
)

packages=("${app_packages[@]}")
[ "$scope" = app ] || packages+=("${package_packages[@]}")
[ "$scope" != all ] || packages+=("${test_packages[@]}")
if $list_only; then printf '%s\n' "${packages[@]}"; exit 0; fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
command -v node >/dev/null && command -v npm >/dev/null || missing+=(nodejs npm)

if ((${#missing[@]})); then
  echo "Installing ${#missing[@]} Debian packages: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  apt_install() {
    "${sudo_cmd[@]}" apt-get update -qq &&
      DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
  }
  if [ -z "${SETUP_LOG:-}" ]; then
    apt_install
  elif ! apt_install >"$SETUP_LOG" 2>&1; then
    tail -n 30 "$SETUP_LOG" >&2
    echo "Installing the packages failed; apt's whole output is in $SETUP_LOG" >&2
    exit 1
  fi
fi

if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi

# The parameter-text tests run under a locale that writes decimal commas, as hosts on many desktops do. Only the tests
# need it, and only the test packages bring the locale sources it is made from.
if [ "$scope" = all ] && ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
  if [ "$(id -u)" -eq 0 ]; then localedef -i de_DE -c -f UTF-8 de_DE.UTF-8; else sudo localedef -i de_DE -c -f UTF-8 de_DE.UTF-8; fi
fi
