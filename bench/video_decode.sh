#!/usr/bin/env bash
# The video stream against ffmpeg: 720p and 1080p movies in 'jpeg', 'avc1',
# 'apcn', '2vuy' and 'hvc1', decoded to planar 4:2:0 by the reader (linked
# into a small program that drives it as the decode exports do) and, in the
# same run and interleaved, by ffmpeg, on one thread and on all. Prints frames
# per second (the median of the rounds, whole processes timed) and the ratio.
#   bench/video_decode.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
build=build-bench
movies=$build/movies

cmake -S . -B $build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQTPLUGIN_BUILD_TESTS=ON >/dev/null
cmake --build $build --target video_decode_benchmark >/dev/null
bench=$build/bench/video_decode_benchmark

mkdir -p $movies
make_movie() {  # NAME SIZE SECONDS CODEC-OPTIONS...
  local name=$1 size=$2 duration=$3
  shift 3
  [ -f "$movies/$name.mov" ] && return
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=$size:rate=30:duration=$duration" -pix_fmt yuv420p "$@" \
    "$movies/$name.mov"
}
for size in 1280x720 1920x1080; do
  h=${size#*x}
  make_movie "jpeg_${h}p" $size 4 -c:v mjpeg -q:v 3
  make_movie "avc1_${h}p" $size 4 -c:v libx264 -preset medium
  make_movie "apcn_${h}p" $size 4 -pix_fmt yuv422p10le -c:v prores_ks -profile:v 2
  make_movie "2vuy_${h}p" $size 2 -pix_fmt uyvy422 -c:v rawvideo -tag:v 2vuy
  make_movie "hvc1_${h}p" $size 4 -c:v libx265 -preset medium -x265-params log-level=none -tag:v hvc1
done

now() { date +%s.%N; }
# frames per second of one whole run of a command
fps() {  # FRAMES COMMAND...
  local frames=$1 start end
  shift
  start=$(now)
  "$@" >/dev/null 2>&1
  end=$(now)
  echo "$frames $start $end" | awk '{ printf "%.1f\n", $1 / ($3 - $2) }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-12s %10s %10s %7s %10s %10s %7s\n' movie "ours 1t" "ffmpeg 1t" ratio "ours all" "ffmpeg all" ratio
for name in jpeg_720p avc1_720p apcn_720p 2vuy_720p hvc1_720p jpeg_1080p avc1_1080p apcn_1080p 2vuy_1080p hvc1_1080p; do
  file=$movies/$name.mov
  frames=$($bench decode "$file" | awk '{ print $2 }')
  ours1=() ff1=() oursN=() ffN=()
  for _ in $(seq "$rounds"); do
    ours1+=("$(QTPLUGIN_THREADS=1 fps "$frames" "$bench" decode "$file")")
    ff1+=("$(fps "$frames" ffmpeg -nostdin -v error -threads 1 -filter_threads 1 -i "$file" -f rawvideo \
             -pix_fmt yuv420p -threads 1 -y /dev/null)")
    oursN+=("$(fps "$frames" "$bench" decode "$file")")
    ffN+=("$(fps "$frames" ffmpeg -nostdin -v error -i "$file" -f rawvideo -pix_fmt yuv420p -y /dev/null)")
  done
  a=$(printf '%s\n' "${ours1[@]}" | median) b=$(printf '%s\n' "${ff1[@]}" | median)
  c=$(printf '%s\n' "${oursN[@]}" | median) d=$(printf '%s\n' "${ffN[@]}" | median)
  echo "$name $a $b $c $d" | awk '{ printf "%-12s %10.1f %10.1f %6.2fx %10.1f %10.1f %6.2fx\n", $1, $2, $3, $2 / $3, $4, $5, $4 / $5 }'
done

# The reader's own '2vuy' to 4:2:0 step on a 1080p picture.
$bench convert 1920 1080 2000 | awk '{ printf "2vuy to 4:2:0 alone, 1080p: %.0f frames per second\n", $2 / $4 }'

# Memory over a ten-minute movie: the largest resident size after a tenth of
# the frames and at the end.
make_movie long_320p 320x240 600 -c:v mjpeg -q:v 5
$bench decode "$movies/long_320p.mov" |
  awk '{ printf "ten minutes, %d frames: peak resident %d KiB after a tenth, %d KiB at the end\n", $2, $6, $8 }'
