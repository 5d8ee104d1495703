#!/usr/bin/env bash
# Checks our sources against the checked-in .clang-format with clang-format 14,
# the version the style was written with: other versions lay out some
# constructs differently, so their verdict would be noise, and one check must
# give one answer. script/bootstrap installs it where Debian has it (12); on
# Debian 13, which has only 17 to 19, the check says so and skips.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format-14 >/dev/null; then
  echo "SKIP: clang-format-14 is not installed (Debian 12 has it; script/bootstrap installs it there)"
  exit 77
fi
find app ui commands lists text files vcl tests bench -name '*.cpp' -o -name '*.h' | sort |
  xargs clang-format-14 --dry-run --Werror
