# Sourced by the binary checks: whether a Windows version ("6.1", "10.0") is
# newer than Windows 7 (6.1), the oldest Windows the program supports.
newer_than_windows7() {
  awk -v version="$1" 'BEGIN { split(version, part, "."); exit !(part[1] * 100 + part[2] > 601) }'
}
