#!/usr/bin/env bash
# Checks our sources against the checked-in .clang-format with clang-format 14,
# the version the style was written with (script/bootstrap installs it): other
# versions lay out some constructs differently, so their verdict would be noise.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format-14 >/dev/null; then
  echo "SKIP: clang-format-14 is not installed (script/bootstrap installs it)"
  exit 77
fi
find app ui hosts vcl tests bench -name '*.cpp' -o -name '*.h' | sort |
  xargs clang-format-14 --dry-run --Werror
