# Reads a GNU ld link map and prints, largest first, how many bytes of the
# program's code and data each library (or our own object folder) brings.
# Usage: awk -f size-breakdown.awk Vexmora.map
function hex(text,    i, n, digit) {
  n = 0
  for (i = 3; i <= length(text); i++) {
    digit = index("0123456789abcdef", substr(text, i, 1)) - 1
    n = n * 16 + digit
  }
  return n
}
function source(file) {
  if (file ~ /\.a\(/) { sub(/\(.*/, "", file); n = split(file, p, "/"); return p[n] }
  n = split(file, p, "/")
  return p[n]
}
function add(section, size, file) {
  if (section ~ /^\.(text|rdata|data|eh_frame|rsrc|bss|tls|CRT)/ && size > 0) {
    bytes[source(file)] += size
    total += size
  }
}
# The placed sections start with the output section .text (the map's headings
# are in the linker's language, so they are not looked for).
/^\.text +0x/ { mapped = 1; next }
!mapped { next }
/^ \.[^ ]+ +0x[0-9a-f]+ +0x[0-9a-f]+ / { add($1, hex($3), $4); next }
/^ \.[^ ]+$/ { pending = $1; next }
pending != "" && /^ +0x[0-9a-f]+ +0x[0-9a-f]+ / { add(pending, hex($2), $3) }
{ pending = "" }
END {
  for (s in bytes) printf "%8d  %s\n", bytes[s], s | "sort -rn"
  close("sort -rn")
  printf "%8d  in all (before the PE file's own alignment and headers)\n", total
}
