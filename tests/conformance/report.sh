#!/usr/bin/env bash
# The conformance report from its two halves: a summary (for each column, how
# many movies agree; every difference with its known reason), then both
# tables whole, as Markdown.
#   tests/conformance/report.sh QTPLUG WORK_DIR REPORT.md PATH... [-- CASE...]
# PATHs are the movies to read (folders searched through), CASEs the written
# movies (see writing.sh; none: all of them). Exits with status 1 when a
# difference has no reason in known_differences.tsv.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
qtplug=$1
work=$2
report=$3
shift 3
paths=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  paths+=("$1")
  shift
done
[ $# -gt 0 ] && shift
mkdir -p "$work"

# The tool versions that the verdicts depend on.
versions() {
  printf '%s, MediaInfo %s, GStreamer %s' "$(ffmpeg -version | sed -n '1s/^ffmpeg version \([^ ]*\).*/ffmpeg \1/p')" \
    "$(mediainfo --Version | sed -n 's/.* v//p')" "$(gst-launch-1.0 --version | sed -n 's/^GStreamer //p')"
}

# A tab-separated table as Markdown.
markdown() {
  awk -F'\t' '{ line = "|"; for (i = 1; i <= NF; i++) { gsub(/\|/, "\\|", $i); line = line " " $i " |" }; print line }
              NR == 1 { line = "|"; for (i = 1; i <= NF; i++) line = line "---|"; print line }' "$1"
}

# For each column of a table, how many of its movies agree ("—": the column
# does not apply; an empty cell or one marked "✗" disagrees), as a table of
# two lines; the "differences" column is the detail, not a verdict.
agreement() {
  awk -F'\t' -v half="$2" '
    NR == 1 { for (i = 2; i <= NF; i++) if ($i != "differences") { name[++columns] = $i; field[columns] = i }; next }
    { rows++; for (c = 1; c <= columns; c++) { cell = $field[c]
        if (cell != "—") { applies[c]++; if (cell != "" && index(cell, "✗") != 1) agree[c]++ } } }
    END {
      line = "| " half ": " rows + 0 " movies |"; rule = "|---|"
      for (c = 1; c <= columns; c++) { line = line " " name[c] " |"; rule = rule "---|" }
      print line; print rule
      line = "| agree |"
      for (c = 1; c <= columns; c++) line = line " " agree[c] + 0 " of " applies[c] + 0 " |"
      print line
    }' "$1"
}

# Every movie with a cell that disagrees: what differs (its "differences"
# column, else the cells themselves) and why, from known_differences.tsv.
# Exits with status 1 when a difference has no reason there.
differences() {
  awk -F'\t' '
    FNR == NR {
      # The movies, a tab, the aspects, a tab, the reason: a movie may have several.
      if ($0 !~ /^#/ && NF >= 3) {
        n = split($1, movies, " ")
        for (m = 1; m <= n; m++) {
          before = (movies[m] in reason) ? reason[movies[m]] " " : ""
          reason[movies[m]] = before $2 ": " $3 "."
        }
      }
      next
    }
    FNR == 1 { for (i = 2; i <= NF; i++) name[i] = $i; next }
    {
      what = ""; detail = ""
      for (i = 2; i <= NF; i++) {
        if (name[i] == "differences") detail = $i
        else if ($i == "" || index($i, "✗") == 1)
          what = what (what == "" ? "" : "; ") name[i] ": " ($i == "" ? "nothing" : substr($i, length("✗ ") + 1))
      }
      if (what == "") next
      if (detail != "") what = detail
      printf "- %s: %s. %s\n", $1, what, ($1 in reason ? "Why: " reason[$1] : "**No known reason.**")
      if (!($1 in reason)) unexplained = 1
    }
    END { exit unexplained }' "$here/known_differences.tsv" "$@"
}

if "$qtplug" compare --help | grep -q -- --decode; then
  "$here/reading.sh" "$qtplug" "${paths[@]}" >"$work/reading.tsv"
else
  printf 'movie\tnot run: this qtplug compare has no --decode\n' >"$work/reading.tsv"
fi
"$here/writing.sh" "$qtplug" "$work/writing" "$@" >"$work/writing.tsv"

explained=true
differences "$work/reading.tsv" "$work/writing.tsv" >"$work/differences.md" || explained=false
{
  echo "# Conformance"
  echo
  echo "$(date -u '+%Y-%m-%d %H:%M UTC'); $(versions)."
  echo
  agreement "$work/reading.tsv" read
  echo
  agreement "$work/writing.tsv" written
  echo
  echo "Differences:"
  echo
  [ -s "$work/differences.md" ] && cat "$work/differences.md" || echo "none"
  echo
  echo "## Reading: our reader against ffprobe and ffmpeg's decode"
  echo
  markdown "$work/reading.tsv"
  echo
  echo "## Writing: the movies qtplug encode writes, read by others"
  echo
  markdown "$work/writing.tsv"
} >"$report"
$explained
