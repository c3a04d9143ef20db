#!/usr/bin/env bash
# The run command installs only the app's packages (tools/setup.sh app), so every library the app's own build asks
# pkg-config for must come from one of them: the test command installs more, and a build that only passes after it
# fails on a new user's machine at its first step. Each module named by pkg_check_modules in the top-level build
# files is traced to the Debian package that holds its .pc file.
set -euo pipefail
cd "$(dirname "$0")/../.."
mapfile -t app < <(tools/setup.sh --list app)

modules=$(sed -n 's/.*pkg_check_modules(\([^)]*\)).*/\1/p' CMakeLists.txt cmake/*.cmake |
  awk '{ for (i = 2; i <= NF; i++) if ($i !~ /^(REQUIRED|QUIET|IMPORTED_TARGET|GLOBAL|NO_CMAKE_PATH|NO_CMAKE_ENVIRONMENT_PATH)$/) print $i }' |
  sort -u)
[ -n "$modules" ] || { echo "no pkg_check_modules found in the build files"; exit 1; }

bad=0
for module in $modules; do
  pc=$(pkg-config --path "$module" 2>/dev/null) || { echo "FAIL $module: pkg-config does not find it"; bad=1; continue; }
  package=$(dpkg -S "$(realpath "$pc")" 2>/dev/null | head -n 1 | cut -d: -f1) ||
    { echo "FAIL $module: no Debian package holds $pc"; bad=1; continue; }
  if printf '%s\n' "${app[@]}" | grep -qx "$package"; then
    echo "ok   $module ($package)"
  else
    echo "FAIL $module comes from $package, which tools/setup.sh app does not install"
    bad=1
  fi
done
exit "$bad"
