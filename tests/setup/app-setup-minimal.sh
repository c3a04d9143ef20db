#!/usr/bin/env bash
# The run command's setup on a machine that has the app's packages and nothing more: it must not reach for what
# only the tests need. Here, as on a minimal Debian, no locale but C is installed and the locale sources that make
# one (the locales package, a test package) are absent, so localedef fails; the packages all count as installed
# and npm has nothing to do.
set -euo pipefail
cd "$(dirname "$0")/../.."
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT
stub() { printf '#!/bin/sh\n%s\n' "$2" >"$stubs/$1"; chmod +x "$stubs/$1"; }
stub dpkg-query "echo 'install ok installed'"
stub locale "printf 'C\nC.utf8\nPOSIX\n'"
stub localedef "echo \"localedef: character map file 'UTF-8' not found\" >&2; exit 4"
stub npm "exit 0"
stub apt-get "echo 'apt-get: nothing should be installed' >&2; exit 100"

if out=$(PATH="$stubs:$PATH" tools/setup.sh app 2>&1); then
  echo "ok   tools/setup.sh app finishes on a machine with only the app's packages"
else
  echo "FAIL tools/setup.sh app stopped on a machine with only the app's packages:"
  echo "$out"
  exit 1
fi

# On a new machine the packages are missing: apt's hundreds of lines go to SETUP_LOG, the terminal gets one line.
stub dpkg-query "exit 1"
# shellcheck disable=SC2016 # the stubs' own shell expands these
stub apt-get 'i=0; while [ $i -lt 300 ]; do echo "Unpacking package-$i ..."; i=$((i + 1)); done'
stub sudo 'exec "$@"'
log="$stubs/setup.log"
if out=$(PATH="$stubs:$PATH" SETUP_LOG="$log" tools/setup.sh app 2>&1) && [ "$(printf '%s\n' "$out" | wc -l)" -le 2 ] &&
  grep -q 'Unpacking package-299' "$log"; then
  echo "ok   apt's output goes to SETUP_LOG; the terminal got: $out"
else
  echo "FAIL apt's output did not go to SETUP_LOG only; the terminal got $(printf '%s\n' "$out" | wc -l) lines:"
  printf '%s\n' "$out" | head -n 5
  exit 1
fi

# The test command on a new machine: its setup is as quiet as the run command's. It runs from a copy of the two
# scripts, so the log it writes lands in the copy's artifacts/ and not in this checkout. Here the test packages,
# and with them the locale sources, count as installed.
stub localedef "exit 0"
tree="$stubs/tree"
mkdir -p "$tree/tools"
cp tools/test.sh tools/setup.sh "$tree/tools/"
cp package.json package-lock.json "$tree/"
if out=$(PATH="$stubs:$PATH" "$tree/tools/test.sh" --setup-only 2>&1) &&
  [ "$(printf '%s\n' "$out" | wc -l)" -le 2 ] && grep -q 'Unpacking package-299' "$tree/artifacts/setup.log"; then
  echo "ok   the test command keeps apt's output in artifacts/setup.log; the terminal got: $out"
else
  echo "FAIL the test command's setup printed $(printf '%s\n' "$out" | wc -l) lines:"
  printf '%s\n' "$out" | head -n 5
  exit 1
fi
