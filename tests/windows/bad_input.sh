#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# bad_input.sh EXPECTED MOVIES SCRATCH STYLE LIBRARY HOST...
# Makes the files of the bad-input table in SCRATCH from the test movies in
# MOVIES, has the host command HOST... read them through the plug-in LIBRARY,
# naming every path in the host's STYLE (see host_paths.sh), and compares the
# host's lines, with the library's messages among them, with EXPECTED.
set -eu
expected=$1 movies=$2 scratch=$3 style=$4 library=$5
shift 5
. "$(dirname "$0")/host_paths.sh"

rm -rf "$scratch"
mkdir -p "$scratch/folder"
: >"$scratch/empty.mov"
echo hello >"$scratch/text.mov"
size=$(wc -c <"$movies/jpeg.mov")
head -c $((size - 100)) "$movies/jpeg.mov" >"$scratch/truncated.mov" # the moov is last
# A movie that is there, named by a path of more than 255 characters.
long=$scratch/$(printf '%0120d' 0 | tr 0 d)/$(printf '%0120d' 0 | tr 0 e)
mkdir -p "$long"
long=$long/long.mov
cp "$movies/jpeg.mov" "$long"

"$@" "$(host_path "$style" "$library")" \
  "$(host_path "$style" "$scratch/missing.mov")" \
  "$(host_path "$style" "$scratch/folder")" \
  "$(host_path "$style" "$scratch/empty.mov")" \
  "$(host_path "$style" "$scratch/text.mov")" \
  "$(host_path "$style" "$scratch/truncated.mov")" \
  "$(host_path "$style" "$long")" \
  "" --null >"$scratch/output"
# Windows' C runtime ends the library's lines with CR LF.
tr -d '\r' <"$scratch/output" | diff -u "$expected" -
