#!/bin/bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# qtplug as scripts and users meet it: one table of command lines, each with the exit
# status it must give, a text its standard error must hold, and always a
# standard output that jq can parse (empty, or JSON) where --json is asked,
# and no change to any file that was there before.
# qtplug_cli_cases.sh QTPLUG LIBRARY WORK_DIR
set -euo pipefail
qtplug=$1 library=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
cd "$work"
ffmpeg -nostdin -v error -f lavfi -i testsrc=duration=0.2:size=64x48:rate=25 -pix_fmt yuv420p in.y4m \
  -f lavfi -i sine=duration=0.2 -c:a pcm_s16le in.wav
ffmpeg -nostdin -v error -i in.y4m -i in.wav -c:v mjpeg -c:a pcm_s16be movie.mov
cp movie.mov existing.mov
printf 'not a movie at all' >text.mov
mkdir folder.mov

fingerprint() { find . -path ./out -prune -o -type f -print0 | sort -z | xargs -0 md5sum; }
failures=0
# case STATUS STDERR_TEXT ARGS...: STDERR_TEXT empty when any will do.
case_() {
  local status=$1 text=$2
  shift 2
  rm -rf out && mkdir out
  local before after got=0
  before=$(fingerprint)
  "$qtplug" "$@" >out/stdout 2>out/stderr </dev/null || got=$?
  after=$(fingerprint)
  local why=""
  [ "$got" = "$status" ] || why="exit status $got, not $status"
  [ -z "$text" ] || grep -qF -- "$text" out/stderr || why="$why; standard error lacks '$text'"
  case " $* " in *" --json "*) jq -e . <out/stdout >/dev/null 2>&1 || [ ! -s out/stdout ] || why="$why; standard output is not JSON" ;; esac
  [ "$before" = "$after" ] || why="$why; a file changed"
  if [ -n "$why" ]; then
    echo "FAIL: qtplug $*: $why"
    sed 's/^/  stderr: /' out/stderr | head -n 5
    failures=$((failures + 1))
  fi
}

# Errors name the file and the cause, on standard error, with status 1.
case_ 1 "missing.mov: No such file or directory" info --json missing.mov
case_ 1 "text.mov: not a movie (no 'moov')" info --json text.mov
case_ 1 "folder.mov: Is a directory" info --json folder.mov
case_ 1 "missing.mov: No such file or directory" decode missing.mov --framemd5
case_ 1 "missing.mov: No such file or directory" transcode missing.mov out/copy.mov
case_ 1 "missing.y4m: No such file or directory" encode missing.y4m out/new.mov
case_ 1 "text.mov: not a Y4M file" encode text.mov out/new.mov
case_ 1 "" compare --json missing.mov
case_ 1 "" compare --json text.mov
# The library's own lines go to standard error too, after the file's name.
case_ 1 "missing.mov: OpenMovieFile error." info --json missing.mov
# Usage errors fail with status 1, as every other failure.
case_ 1 "" --no-such-option
case_ 1 "" info --json
case_ 1 "" decode movie.mov --frames -1
case_ 1 "" decode movie.mov --family nobody
case_ 1 "unknown codec" encode in.y4m out/new.mov --codec nothing
case_ 1 "" -y -n encode in.y4m out/new.mov
case_ 1 "cannot load" info --json movie.mov --library out/missing.so
case_ 0 "" --help
# No input is ever written over; an existing output only with -y.
case_ 1 "the output is one of the inputs" encode in.y4m in.y4m
case_ 1 "the output is one of the inputs" -y encode in.y4m ./in.y4m
case_ 1 "the output is one of the inputs" -y encode --audio in.wav in.y4m in.wav
case_ 1 "the output is one of the inputs" -y transcode movie.mov movie.mov
case_ 1 "the output is one of the inputs" -y decode movie.mov --audio movie.mov
case_ 1 "existing.mov: already exists" encode in.y4m existing.mov
case_ 1 "existing.mov: already exists" -n transcode movie.mov existing.mov
case_ 1 "only one output can be standard output" decode movie.mov --video - --framemd5
case_ 1 "named as two outputs" decode movie.mov --video out/a --audio out/a
# What works: options before or after the subcommand, outputs new or with -y.
case_ 0 "" info --json movie.mov --library "$library"
case_ 0 "" --library "$library" info --json movie.mov
case_ 0 "" encode in.y4m out/new.mov --audio in.wav
case_ 0 "" decode movie.mov --framemd5 --frames 0
cp existing.mov out/over.mov
rm -rf out.keep && cp -r out out.keep
"$qtplug" encode in.y4m out.keep/over.mov -y >/dev/null 2>&1 || { echo "FAIL: -y did not overwrite"; failures=$((failures + 1)); }
cmp -s existing.mov out.keep/over.mov && { echo "FAIL: -y left the old file"; failures=$((failures + 1)); }

# On a terminal (script(1) gives one) qtplug asks before it overwrites, and
# draws its progress in movie time, frames and frames a second.
if command -v script >/dev/null; then
  cp existing.mov out.keep/asked.mov
  printf 'n\n' | script -qec "'$qtplug' encode in.y4m out.keep/asked.mov" /dev/null >out.keep/no.txt &&
    { echo "FAIL: a 'no' on the terminal did not fail"; failures=$((failures + 1)); }
  cmp -s existing.mov out.keep/asked.mov || { echo "FAIL: a 'no' on the terminal overwrote"; failures=$((failures + 1)); }
  grep -q "Overwrite? \[y/N\]" out.keep/no.txt || { echo "FAIL: no question on the terminal"; failures=$((failures + 1)); }
  printf 'y\n' | script -qec "'$qtplug' encode in.y4m out.keep/asked.mov" /dev/null >out.keep/yes.txt ||
    { echo "FAIL: a 'yes' on the terminal failed"; failures=$((failures + 1)); }
  cmp -s existing.mov out.keep/asked.mov && { echo "FAIL: a 'yes' on the terminal kept the file"; failures=$((failures + 1)); }
  grep -q "0.2 s of 0.2 s, 5 frames, [0-9.]* fps, 0 s left" out.keep/yes.txt ||
    { echo "FAIL: the progress line: $(tr '\r' '\n' <out.keep/yes.txt | tail -n 2)"; failures=$((failures + 1)); }
fi

# --frames 0 decodes no picture; --frames 2 two.
[ "$("$qtplug" decode movie.mov --framemd5 --frames 0 | grep -c '^0,')" = 0 ] ||
  { echo "FAIL: --frames 0 decoded pictures"; failures=$((failures + 1)); }
[ "$("$qtplug" decode movie.mov --framemd5 --frames 2 | grep -c '^0,')" = 2 ] ||
  { echo "FAIL: --frames 2 did not decode two pictures"; failures=$((failures + 1)); }
# A qtplug copied elsewhere finds the library in ../lib, else through the loader's search.
mkdir -p prefix/bin prefix/lib alone
cp "$qtplug" prefix/bin/qtplug
cp "$qtplug" alone/qtplug
cp -L "$library" prefix/lib/libqtplugin.so.0
cp -L "$library" alone/libqtplugin.so.0.elsewhere
prefix/bin/qtplug --version | grep -q "^library .*/prefix/lib/libqtplugin.so.0$" ||
  { echo "FAIL: a qtplug in PREFIX/bin did not load PREFIX/lib's library"; failures=$((failures + 1)); }
mkdir -p search && mv alone/libqtplugin.so.0.elsewhere search/libqtplugin.so.0
LD_LIBRARY_PATH=$PWD/search alone/qtplug --version | grep -q "^library .*/search/libqtplugin.so.0$" ||
  { echo "FAIL: a qtplug alone did not load the library on LD_LIBRARY_PATH"; failures=$((failures + 1)); }
echo "$failures failures"
[ "$failures" = 0 ]
