#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# The conformance report from its two halves: a summary (for each column, how
# many movies agree; every difference with its known reason), then both
# tables whole, and the reading faults' reproducers through both families, as
# Markdown.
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

# The differences, grouped by their reason in known_differences.tsv (the
# aspects, the reason, the movies), then those with no reason there (what
# differs: the "differences" column, else the cells) and the reasons whose
# difference is gone; exits with status 1 when there are any of either. The
# reasons are given aspect by aspect: an aspect is a column of the reading
# half, and the writing half's reader column names in its cell the aspects
# that differ.
differences() {
  awk -F'\t' -v reader_column="our reader against ffmpeg" '
    function differs(cell) { return cell == "" || index(cell, "✗") == 1 }
    # The movies, a tab, the aspects, a tab, the reason.
    FNR == NR {
      if ($0 ~ /^#/ || NF < 3) next
      movies = split($1, movie, " "); aspects = split($2, aspect, ",")
      for (m = 1; m <= movies; m++) for (a = 1; a <= aspects; a++) reason[movie[m] ": " aspect[a]] = $3
      next
    }
    # The first table is the reading half: its columns are the aspects.
    FNR == 1 {
      table++
      delete name
      for (i = 2; i <= NF; i++) {
        name[i] = $i
        if (table == 1 && $i != "differences") is_aspect[$i] = 1
      }
      next
    }
    {
      what = ""; detail = ""; delete differing
      for (i = 2; i <= NF; i++) {
        if (name[i] == "differences") { detail = $i; continue }
        if (name[i] == reader_column && $i != "—") {
          # "✗ pictures, sound blocks (what differs)": the aspects before the parenthesis.
          listed = differs($i) ? substr($i, length("✗ ") + 1) : ""
          sub(/ \(.*/, "", listed)
          n = split(listed, found, ", ")
          for (f = 1; f <= n; f++) differing[found[f]] = 1
          for (known in is_aspect) if (!(known in differing) && (($1 ": " known) in reason)) stale = stale "\n- " $1 ": " known
        } else if (name[i] in is_aspect) {
          if (differs($i)) differing[name[i]] = 1
          else if (($1 ": " name[i]) in reason) stale = stale "\n- " $1 ": " name[i]
        } else if (differs($i)) {
          differing[name[i]] = 1
        }
        if (differs($i)) what = what (what == "" ? "" : "; ") name[i] ": " ($i == "" ? "nothing" : substr($i, length("✗ ") + 1))
      }
      if (what == "") next
      if (detail != "") what = detail
      for (d in differing) {
        key = $1 ": " d
        if (!(key in reason)) { unknown = unknown "\n- " $1 ": " what " (" d ")"; continue }
        # Grouped by reason, in the order first met, each with its aspects and movies.
        r = reason[key]
        if (!(r in movies_of)) order[++reasons] = r
        if (index(" " aspects_of[r] ",", " " d ",") == 0) aspects_of[r] = aspects_of[r] (aspects_of[r] == "" ? "" : ", ") d
        if (index(" " movies_of[r] ",", " " $1 ",") == 0) { movies_of[r] = movies_of[r] (movies_of[r] == "" ? "" : ", ") $1; count[r]++ }
      }
    }
    END {
      for (i = 1; i <= reasons; i++) {
        r = order[i]
        printf "- **%s**: %s. %d %s: %s.\n", aspects_of[r], r, count[r], count[r] == 1 ? "movie" : "movies", movies_of[r]
      }
      if (unknown != "") print "\nWith no known reason:" unknown
      if (stale != "") print "\nKnown, but no longer different:" stale
      exit unknown != "" || stale != ""
    }' "$here/known_differences.tsv" "$@"
}

"$here/reading.sh" "$qtplug" "${paths[@]}" >"$work/reading.tsv"
"$here/writing.sh" "$qtplug" "$work/writing" "$@" >"$work/writing.tsv"
"$here/reproducers.sh" "$qtplug" "$work/reproducers" "${paths[@]}" >"$work/reproducers.tsv"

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
  echo
  echo "## Reproducers: reading faults once found, through both families against ffmpeg's decode"
  echo
  markdown "$work/reproducers.tsv"
} >"$report"
$explained
