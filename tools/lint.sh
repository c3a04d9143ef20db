#!/usr/bin/env bash
# Checks the house habits: tools/lint.sh [CHECK...] (no CHECK: shell and js).
#   shell   shellcheck over the scripts in tools/, tests/ and bench/ (settings in .shellcheckrc)
#   js      ESLint over the pages, the tools, the tests and the benches (eslint.config.mjs)
#   format  clang-format over our C and C++ sources in ry/, zuzov/, tools/, tests/ and bench/ (.clang-format); it
#           only reports, and `tools/lint.sh fix-format` rewrites the files in place
# Exits non-zero when any check finds something.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

own_sources() { # our C and C++ files, one a line
  find ry zuzov tools tests bench -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) | sort
}

[ $# -gt 0 ] || set -- shell js
status=0
for check in "$@"; do
  case "$check" in
    shell)
      find tools tests bench -type f -name '*.sh' -print0 | sort -z | xargs -0 shellcheck || status=1 ;;
    js)
      npx --no-install eslint --max-warnings 0 || status=1 ;;
    format)
      own_sources | xargs "${CLANG_FORMAT:-clang-format}" --dry-run --Werror || status=1 ;;
    fix-format)
      own_sources | xargs "${CLANG_FORMAT:-clang-format}" -i || status=1 ;;
    *)
      echo "unknown check: $check (shell, js, format or fix-format)" >&2
      exit 2 ;;
  esac
done
exit "$status"
