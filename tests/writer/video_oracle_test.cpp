// SPDX-License-Identifier: LGPL-2.1-or-later
// Movies written through the exports, judged by ffprobe, ffmpeg's decoder,
// MediaInfo, GStreamer and our own reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>
#include <sstream>

#include "qtplugin.h"
#include "tests/support/probe.h"
#include "tests/support/test_files.h"
#include "tests/writer/movie_writing.h"

namespace {

using writing::fourcc;

struct VideoCase {
  const char* name;
  writing::VideoMovie movie;
  const char* ffmpegCodec;
  double minimumPsnr;    // dB, luma of every frame
  bool gstreamerDecodes = true;  // GStreamer's plug-ins here have no H.261 decoder
};

// Several sizes (odd and not multiples of 16 where the codec takes them),
// both paths, time scales 600, 2997 and 30000 (29.97 frames a second) and 90000.
const VideoCase kCases[] = {
    {"jpeg_direct", {fourcc("jpeg"), 64, 48, 4, 1, 25, 1}, "mjpeg", 36},
    {"jpeg_sequence_odd", {fourcc("jpeg"), 45, 31, 3, 24, 600, 2}, "mjpeg", 34},
    {"mjpa_direct", {fourcc("mjpa"), 80, 60, 3, 1001, 30000, 1}, "mjpeg", 36},
    {"mjpb_direct", {fourcc("mjpb"), 80, 60, 3, 1001, 30000, 1}, "mjpegb", 36},
    {"mjpb_sequence_odd", {fourcc("mjpb"), 45, 31, 3, 24, 600, 2}, "mjpegb", 34},
    {"h263_direct_2997", {fourcc("h263"), 176, 144, 3, 100, 2997, 1}, "h263", 32},
    {"svq1_sequence", {fourcc("SVQ1"), 64, 48, 5, 3600, 90000, 2}, "svq1", 30},
    {"svq1_direct", {fourcc("SVQ1"), 72, 40, 2, 24, 600, 1}, "svq1", 30},
    {"svq3_sequence", {fourcc("SVQ3"), 64, 48, 6, 3003, 90000, 2}, "svq3", 36},
    {"svq3_direct_odd", {fourcc("SVQ3"), 45, 31, 3, 24, 600, 1}, "svq3", 36},
    {"cvid_sequence", {fourcc("cvid"), 64, 48, 4, 1, 25, 2}, "cinepak", 30},
    {"cvid_direct", {fourcc("cvid"), 40, 32, 2, 1001, 30000, 1}, "cinepak", 30},
    {"h261_direct", {fourcc("h261"), 176, 144, 3, 1, 25, 1}, "h261", 32, false},
    {"h263_sequence", {fourcc("h263"), 128, 96, 4, 1001, 30000, 2}, "h263", 32},
    {"mp4v_sequence", {fourcc("mp4v"), 64, 48, 6, 3003, 90000, 2}, "mpeg4", 34},
    {"mp4v_direct", {fourcc("mp4v"), 90, 50, 3, 24, 600, 1}, "mpeg4", 34},
    {"raw_direct_odd", {fourcc("raw "), 33, 17, 3, 1, 25, 1}, "rawvideo", 40},
    {"raw_sequence", {fourcc("raw "), 64, 48, 2, 1, 25, 2}, "rawvideo", 40},
};

std::string tagOf(uint32_t code) {
  return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

class WrittenVideo : public testing::TestWithParam<VideoCase> {};

TEST_P(WrittenVideo, ReadsBackAsWritten) {
  const VideoCase& c = GetParam();
  const writing::VideoMovie& m = c.movie;
  const std::string path = testfiles::scratchDirectory() + "/" + c.name + ".mov";
  const writing::Written written = writing::writeVideoMovie(path, m);
  ASSERT_EQ(written.output, "");
  ASSERT_EQ(written.init, 0);
  ASSERT_EQ(written.start, 0);
  EXPECT_EQ(written.frameResults, std::vector<int32_t>(size_t(m.frames), 0));
  EXPECT_EQ(written.stop, 0);
  EXPECT_EQ(written.release, 0);
  EXPECT_EQ(QT_Encoder_ftell(), written.bytes);

  const nlohmann::json video = probe::firstStream(probe::streams(path), "video");
  ASSERT_FALSE(video.is_null());
  EXPECT_EQ(video["codec_name"], c.ffmpegCodec);
  EXPECT_EQ(video["codec_tag_string"], tagOf(m.codec));
  EXPECT_EQ(video["width"], m.width);
  EXPECT_EQ(video["height"], m.height);
  EXPECT_EQ(probe::number(video["nb_frames"]), m.frames);
  EXPECT_NEAR(probe::number(video["r_frame_rate"]), double(m.timeScale) / m.frameDuration, 1e-6);
  EXPECT_NEAR(probe::number(video["duration"]), double(m.frames) * m.frameDuration / m.timeScale, 1e-6);

  const auto frames = writing::ffmpegFrames(path, m.width, m.height);
  ASSERT_EQ(frames.size(), size_t(m.frames));
  double worst = INFINITY;
  for (int i = 0; i < m.frames; ++i) {
    // Luma: ffmpeg's 4:2:0 of an odd size rounds its chroma planes up, and Sorenson's chroma is 4:1:0.
    const std::vector<uint8_t> original = writing::patternFrame(m.width, m.height, i);
    worst = std::min(worst, writing::lumaPsnr(original, frames[size_t(i)], m.width, m.height));
  }
  RecordProperty("luma_psnr_db", std::to_string(worst));
  EXPECT_GE(worst, c.minimumPsnr);

  // Our own reader.
  const writing::Attributes a = writing::readAttributes(path);
  ASSERT_EQ(a.init, 0);
  ASSERT_EQ(a.getAttr, 0);
  EXPECT_EQ(a.videoTrack, 1);
  EXPECT_EQ(a.width, m.width);
  EXPECT_EQ(a.height, m.height);
  EXPECT_NEAR(a.frameRate, double(m.timeScale) / m.frameDuration, 1e-9);
  EXPECT_NEAR(a.videoSeconds, double(m.frames) * m.frameDuration / m.timeScale, 1e-9);

  // Two other readers: MediaInfo names the codec, size and length; GStreamer finds and decodes the track.
  const nlohmann::json info = nlohmann::json::parse(probe::run("mediainfo --Output=JSON '" + path + "'"), nullptr, false);
  ASSERT_TRUE(info.is_object());
  const nlohmann::json& mediaTrack = info["media"]["track"][1];
  EXPECT_EQ(mediaTrack["@type"], "Video");
  // MediaInfo adds MPEG-4's object type ("mp4v-20").
  EXPECT_EQ(std::string(mediaTrack["CodecID"]).substr(0, 4), tagOf(m.codec));
  EXPECT_EQ(probe::number(mediaTrack["Width"]), m.width);
  EXPECT_EQ(probe::number(mediaTrack["Height"]), m.height);
  // It gives the track's length in the movie's time scale, 600, rounded up, in whole milliseconds.
  EXPECT_NEAR(probe::number(mediaTrack["Duration"]), double(m.frames) * m.frameDuration / m.timeScale,
              1.0 / 600 + 0.001);
  if (c.gstreamerDecodes) {
    const std::string discovered = probe::run("timeout -k 5 60 gst-discoverer-1.0 '" + path + "'");
    EXPECT_NE(discovered.find("Width: " + std::to_string(m.width)), std::string::npos) << discovered;
  }
  const std::string pipeline = c.gstreamerDecodes ? " ! qtdemux ! decodebin ! fakesink" : " ! qtdemux ! fakesink";
  EXPECT_EQ(probe::run("timeout -k 5 60 gst-launch-1.0 -q filesrc location='" + path + "'" + pipeline +
                       " && echo read"),
            "read\n");
}

// The direct path makes key frames only; the sequence path lets the compressor
// make difference frames, which the sample table marks.
TEST(WrittenVideoFrames, SyncSamplesFollowThePath) {
  for (const int path : {1, 2}) {
    SCOPED_TRACE(path);
    const std::string file = testfiles::scratchDirectory() + "/sync" + std::to_string(path) + ".mov";
    const writing::Written written = writing::writeVideoMovie(file, {fourcc("mp4v"), 64, 48, 5, 1, 25, path});
    ASSERT_EQ(written.release, 0);
    const std::string flags =
        probe::run("ffprobe -v error -select_streams v -show_entries packet=flags -of csv=p=0 '" + file + "'");
    EXPECT_EQ(flags, path == 1 ? "K_\nK_\nK_\nK_\nK_\n" : "K_\n__\n__\n__\n__\n");
  }
}

// What nothing here encodes, and sizes a codec cannot take, fail at video
// start with the path's message; the file left behind is a valid movie.
TEST(WrittenVideoFrames, CompressorsThatCannotStartLeaveAValidFile) {
  struct Refused {
    uint32_t codec;
    int width, height, path;
    const char* message;
  };
  const Refused cases[] = {
      {fourcc("SVQ3"), 4096, 48, 1, "GetMaxCompressionSize error"},
      {fourcc("SVQ1"), 48, 4096, 2, "SCCompressSequenceBegin error\n"},
      {fourcc("y420"), 64, 48, 1, "GetMaxCompressionSize error"},
      {fourcc("y420"), 64, 48, 2, "SCCompressSequenceBegin error\n"},
      {fourcc("h261"), 64, 48, 2, "SCCompressSequenceBegin error\n"},
      {fourcc("h263"), 100, 80, 1, "GetMaxCompressionSize error"},
      {fourcc("cvid"), 62, 48, 1, "GetMaxCompressionSize error"},
      {fourcc("mp4v"), 63, 47, 2, "SCCompressSequenceBegin error\n"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(tagOf(c.codec) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
    const std::string file = testfiles::scratchDirectory() + "/refused.mov";
    const writing::Written written = writing::writeVideoMovie(file, {c.codec, c.width, c.height, 1, 1, 25, c.path});
    EXPECT_EQ(written.init, 0);
    EXPECT_EQ(written.start, -1);
    EXPECT_EQ(written.release, 0);
    EXPECT_EQ(written.output, c.message);
    EXPECT_EQ(probe::run("ffprobe -v error -show_entries format=nb_streams -of csv=p=0 '" + file + "'"), "0\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, WrittenVideo, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<VideoCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Past 4 GiB: a 64-bit 'mdat' header and 'co64' offsets, read by ffprobe and
// by our reader. It writes 4.3 GB, so it runs only when asked for
// (QTPLUGIN_LARGE_FILE_TEST=1).
TEST(LargeMovie, PassesFourGibibytes) {
  if (!std::getenv("QTPLUGIN_LARGE_FILE_TEST")) GTEST_SKIP() << "set QTPLUGIN_LARGE_FILE_TEST=1 to write 4.3 GB";
  const std::string path = testfiles::scratchDirectory() + "/large.mov";
  // 'raw ' 1920x1080: 6,220,800 bytes a frame, 700 frames.
  const writing::VideoMovie movie{fourcc("raw "), 1920, 1080, 700, 1, 25, 1};
  const writing::Written written = writing::writeVideoMovie(path, movie);
  ASSERT_EQ(written.release, 0) << written.output;
  const std::vector<uint8_t> head = [&] {
    std::vector<uint8_t> bytes(36);
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file) {
      (void)!std::fread(bytes.data(), 1, bytes.size(), file);
      std::fclose(file);
    }
    return bytes;
  }();
  // 'wide' became the 64-bit header of 'mdat': size 1, 'mdat', then the size.
  EXPECT_EQ(std::vector<uint8_t>(head.begin() + 20, head.begin() + 28),
            (std::vector<uint8_t>{0, 0, 0, 1, 'm', 'd', 'a', 't'}));
  const nlohmann::json video = probe::firstStream(probe::streams(path), "video");
  ASSERT_FALSE(video.is_null());
  EXPECT_EQ(probe::number(video["nb_frames"]), movie.frames);
  // A frame past 4 GiB decodes, and the chunk offsets are 64-bit ones.
  EXPECT_NE(probe::run("ffmpeg -v error -ss 27.9 -i '" + path + "' -frames:v 1 -f framemd5 -"), "");
  EXPECT_EQ(probe::run("tail -c 65536 '" + path + "' | grep -c co64"), "1\n");
  const writing::Attributes a = writing::readAttributes(path);
  ASSERT_EQ(a.getAttr, 0);
  EXPECT_EQ(a.width, 1920);
  EXPECT_NEAR(a.videoSeconds, 28.0, 1e-9);
  std::remove(path.c_str());
}

}  // namespace

namespace {

// 'mjpb' samples are the 'jpeg' ones restructured, markers and stuffing taken
// out: FFmpeg's mjpegb decoder, and our reader, give the very pictures of the
// 'jpeg' path at the same quality, on both paths, from 1 × 1 on.
TEST(MotionJpegB, PlaysThePicturesOfThePhotoJpegPath) {
  const std::string folder = testfiles::scratchDirectory();
  const std::string jpeg = folder + "/photo.mov", mjpb = folder + "/fieldb.mov";
  const std::pair<int, int> sizes[] = {{1, 1}, {17, 9}, {64, 48}};
  for (const auto& [width, height] : sizes)
    for (const int path : {1, 2}) {
      SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " path " + std::to_string(path));
      ASSERT_EQ(writing::writeVideoMovie(jpeg, {fourcc("jpeg"), width, height, 3, 1, 25, path}).release, 0);
      const writing::Written written = writing::writeVideoMovie(mjpb, {fourcc("mjpb"), width, height, 3, 1, 25, path});
      ASSERT_EQ(written.output, "");
      ASSERT_EQ(written.release, 0);
      const auto ffmpegPictures = [](const std::string& movie) {
        return probe::run("ffmpeg -v error -i '" + movie + "' -f rawvideo -pix_fmt yuv420p - | cksum");
      };
      EXPECT_EQ(ffmpegPictures(mjpb), ffmpegPictures(jpeg));
      EXPECT_EQ(probe::run("ffmpeg -v warning -i '" + mjpb + "' -f null - 2>&1"), "");  // nothing it had to skip
      const auto ourPictures = [&folder](const std::string& movie) {
        const std::string y4m = folder + "/ours.y4m";
        probe::run(std::string(QTPLUG_PATH) + " -y decode '" + movie + "' --video '" + y4m + "'");
        return testfiles::readAll(y4m);
      };
      const std::vector<uint8_t> ours = ourPictures(mjpb);
      EXPECT_GT(ours.size(), size_t(width * height));
      EXPECT_TRUE(ours == ourPictures(jpeg));
    }
}

// FFmpeg's svq3 decoder gives full-range pictures, our reader the host's
// video range (each sample 16 + (219 y + 127) / 255, chroma 224 c): apart
// from that mapping, the same pictures, on both paths, from 1 × 1. (The
// host's chroma of an odd size has no last column and row of its own.)
TEST(SorensonVideo3, OurReaderPlaysFfmpegsPictures) {
  const std::string folder = testfiles::scratchDirectory();
  const std::string movie = folder + "/svq3.mov", y4m = folder + "/svq3.y4m";
  const std::pair<int, int> sizes[] = {{1, 1}, {17, 9}, {64, 48}};
  for (const auto& [width, height] : sizes)
    for (const int path : {1, 2}) {
      SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " path " + std::to_string(path));
      ASSERT_EQ(writing::writeVideoMovie(movie, {fourcc("SVQ3"), width, height, 4, 1, 25, path}).release, 0);
      EXPECT_EQ(probe::run("ffmpeg -v warning -i '" + movie + "' -f null - 2>&1"), "");  // nothing it had to skip
      const std::string theirs =
          probe::run("ffmpeg -v error -i '" + movie + "' -f rawvideo -pix_fmt yuvj420p - | od -An -v -tu1");
      probe::run(std::string(QTPLUG_PATH) + " -y decode '" + movie + "' --video '" + y4m + "'");
      const std::string ours = probe::run("ffmpeg -v error -i '" + y4m + "' -f rawvideo -pix_fmt yuv420p - | od -An -v -tu1");
      std::istringstream theirStream(theirs), ourStream(ours);
      const std::vector<int> full{std::istream_iterator<int>(theirStream), {}};
      const std::vector<int> video{std::istream_iterator<int>(ourStream), {}};
      const size_t luma = size_t(width) * size_t(height), frame = luma + 2 * size_t((width + 1) / 2) * ((height + 1) / 2);
      ASSERT_EQ(full.size(), 4 * frame);
      const bool even = width % 2 == 0 && height % 2 == 0;
      ASSERT_EQ(video.size(), full.size());
      const size_t compared = even ? frame : luma;
      for (size_t f = 0; f < 4; ++f)
        for (size_t i = 0; i < compared; ++i) {
          const int y = full[f * frame + i];
          const int mapped = 16 + (i < luma ? (219 * y + 127) / 255 : (224 * y + 127) / 255);
          ASSERT_EQ(video[f * frame + i], mapped) << "frame " << f << " sample " << i;
        }
    }
}

// 'mjpa' samples are the 'jpeg' ones with QuickTime's field header, byte for
// byte what FFmpeg's mjpegadump filter makes of them.
TEST(MotionJpegA, SamplesCarryTheFieldHeader) {
  const std::string folder = testfiles::scratchDirectory();
  const std::string jpeg = folder + "/plain.mov", mjpa = folder + "/field.mov";
  ASSERT_EQ(writing::writeVideoMovie(jpeg, {fourcc("jpeg"), 48, 32, 3, 1, 25, 1}).release, 0);
  ASSERT_EQ(writing::writeVideoMovie(mjpa, {fourcc("mjpa"), 48, 32, 3, 1, 25, 1}).release, 0);
  const std::string filtered =
      probe::run("ffmpeg -v error -i '" + jpeg + "' -c copy -bsf:v mjpegadump -f rawvideo - | cksum");
  EXPECT_EQ(probe::run("ffmpeg -v error -i '" + mjpa + "' -c copy -f rawvideo - | cksum"), filtered);
  EXPECT_NE(filtered, probe::run("ffmpeg -v error -i '" + jpeg + "' -c copy -f rawvideo - | cksum"));
}

}  // namespace
