// `qtplug compare --decode` over the movies that ffmpeg makes for the tests
// (every codec it writes of the reading list, plain, faststart, fragmented,
// edited, several tracks, odd sizes and rates) and over the sample corpus
// when it is there: each aspect of each movie (its attributes against
// ffprobe; its frames, times, pictures and sound against ffmpeg's decode)
// agrees, or is in this table with the reason.
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/probe.h"
#include "tests/support/test_files.h"

namespace {

using nlohmann::json;

enum class Aspect { attributes, frames, frameTimes, pictures, samples, blockTimes, soundBlocks };

const char* nameOf(Aspect a) {
  switch (a) {
    case Aspect::attributes: return "attributes";
    case Aspect::frames: return "frame count";
    case Aspect::frameTimes: return "frame times";
    case Aspect::pictures: return "pictures";
    case Aspect::samples: return "sample count";
    case Aspect::blockTimes: return "sound block times";
    case Aspect::soundBlocks: return "sound block checksums";
  }
  return "";
}

struct KnownDifference {
  std::vector<std::string> files;
  std::vector<Aspect> aspects;
  const char* reason;
};

// ffmpeg's 4:2:0 pictures come from its scaler working on the decoder's
// output; ours come from the '2vuy' picture the movie draws (video range),
// each pair of chroma rows averaged. They meet exactly only where the decoder
// gives 8-bit 4:2:0 of video range (H.261, H.263, MPEG-4, H.264 and HEVC
// 4:2:0, grey Cinepak).
const KnownDifference kKnownDifferences[] = {
    {{"2vuy.mov", "video_2vuy_63x47.mov", "video_2vuy_faststart.mov", "video_yuv2.mov", "video_yuvs.mov",
      "video_v210.mov", "video_dvc.mov", "svq1.mov", "apcn.mov", "video_ap4h.mov", "qt7_prores422_proxy_apco.mov"},
     {Aspect::pictures},
     "Y'CbCr other than 4:2:0 (4:2:2, 4:1:1, 4:1:0, 4:4:4, 10 and 12 bits): ffmpeg's scaler takes it to 4:2:0 "
     "with its own filter, we through '2vuy' and the averaging of row pairs"},
    {{"avc1_bframes.mov", "avc1_edited.mov", "frag_cmaf.mp4", "frag_dash.mp4", "frag_empty_moov.mov",
      "frag_implicit_offsets.mp4", "frag_keyframe.mov", "remux_shortest.mov", "remux_video.mp4", "tiny_avc1_aac.mov"},
     {Aspect::pictures},
     "H.264 4:4:4: ffmpeg's scaler filters the chroma down to 4:2:0, we average the pairs '2vuy' holds"},
    {{"jpeg.mov", "jpeg_twos.mov", "tiny_jpeg_twos.mov", "video_jpeg_63x47.mov", "video_jpeg_faststart.mov",
      "video_mjpa.mov", "frag_base_moof.mov", "rate_23976.mov", "rate_2997.mov", "rate_30.mov", "rate_60.mov",
      "rate_variable.mov", "two_videos_sound.mov", "noftyp_mdat_first_jpeg_raw8.mov", "qt_mp4v_190x240_aac.mp4"},
     {Aspect::pictures},
     "full-range pictures (JPEG, a full-range MPEG-4): ffmpeg keeps the full range in its 4:2:0, we deliver video "
     "range"},
    {{"cvid.mov", "raw.mov", "rle.mov", "video_rle_33x17.mov", "video_png.mov", "video_raw_pal8.mov", "video_rpza.mov",
      "video_smc.mov", "qt7_animation_rle.mov", "qt7_png.mov"},
     {Aspect::pictures},
     "RGB and palette pictures: ffmpeg's scaler converts them to 4:2:0 directly, we to '2vuy' first"},
    {{"video_rotate90.mov", "video_rotate180.mov", "video_rotate270.mov", "video_rotate90_63x47.mov",
      "iphone_sideways_avc_aac_rot90.mov"},
     {Aspect::pictures},
     "turned pictures: ffmpeg turns them after its own 4:2:0 conversion, we in '2vuy'"},
    {{"qt7_xdcamex720p30_xdv1.mov"},
     {Aspect::pictures},
     "its clean aperture is 1248x702 of the 1280x720 picture: we show the aperture scaled to the box, ffmpeg the "
     "whole picture"},
    {{"avc1_edited.mov"},
     {Aspect::attributes},
     "its edit shows 13 frames in 0.5 s of a 0.6 s media: the query's rate is 26 and its length the media's; "
     "ffprobe gives the nominal 25 and the edit's length"},
    {{"avc1_edited.mov", "coremedia_avc_268x156_video_only.mov"},
     {Aspect::frames},
     "the edit starts inside a frame: we show that frame for what is left of it, ffmpeg leaves it out"},
    {{"coremedia_avc_268x156_video_only.mov"},
     {Aspect::attributes},
     "its edit shows 0.099 s of a 0.72 s media: the query gives the media's length and rate, ffprobe the edit's"},
    {{"coremedia_h263_amr.3gp"},
     {Aspect::attributes},
     "its video edit trims a few units off the end: the query's rate is 10.03 frames a second, ffprobe's 10"},
    {{"coremedia_h263_amr.3gp"},
     {Aspect::blockTimes},
     "ffmpeg stamps its blocks with the times of the AMR packets it started from, which the file says last 0.1 s "
     "each where they decode to 20 ms: the samples agree, the times of its blocks do not follow them"},
    {{"iphone_sideways_avc_aac_rot90.mov"},
     {Aspect::attributes},
     "variable frame times: the query's rate is the frames over the time the edit shows them, ffprobe's is over "
     "the stream's duration"},
    {{"frag_cmaf.mp4", "frag_dash.mp4", "frag_empty_moov.mov", "frag_implicit_offsets.mp4", "frag_keyframe.mov"},
     {Aspect::frameTimes},
     "ffmpeg 5.1 does not apply the edits of fragmented movies: its video starts 0.08 s late, by the B-frame delay "
     "that the edit takes away"},
    {{"frag_dash.mp4", "frag_empty_moov.mov", "frag_implicit_offsets.mp4", "frag_keyframe.mov"},
     {Aspect::blockTimes},
     "ffmpeg 5.1 leaves the edits of fragmented movies unapplied: from the second AAC packet on it stamps the "
     "sound with the fragments' times, which the writer shifted by the video's 0.08 s delay, so its blocks after "
     "the first start 2504 samples late (the samples agree)"},
    {{"mp4a.mov", "remux_shortest.mov", "remux_sound.mov", "tiny_avc1_aac.mov", "iphone_sideways_avc_aac_rot90.mov",
      "qt_mp4v_190x240_aac.mp4"},
     {Aspect::samples, Aspect::soundBlocks},
     "AAC: ffmpeg 5.1 keeps the last packet's padding, we end the sound where the edit does (so the last block "
     "differs)"},
    {{"mp3.mov"},
     {Aspect::samples, Aspect::soundBlocks},
     "MP3: we decode with FFmpeg's fixed-point decoder (the same samples on every build), ffmpeg takes its "
     "floating-point one, a unit apart in some samples; and ffmpeg keeps the last frame's padding past the edit"},
    {{"two_videos_sound.mov"},
     {Aspect::frames, Aspect::frameTimes},
     "two video tracks, 25 and 10 frames a second: the movie draws both and steps to each sample of either (as "
     "many steps as the first track has frames), ffmpeg decodes the track the query names, the second"},
};

bool known(const std::string& file, Aspect aspect) {
  return std::any_of(std::begin(kKnownDifferences), std::end(kKnownDifferences), [&](const KnownDifference& k) {
    return std::count(k.files.begin(), k.files.end(), file) && std::count(k.aspects.begin(), k.aspects.end(), aspect);
  });
}

// The aspects in which one movie's report differs.
std::set<Aspect> differingAspects(const json& report) {
  std::set<Aspect> differing;
  if (report["attributes"] != "agree") differing.insert(Aspect::attributes);
  const json& video = report["video"];
  if (!video.is_null()) {
    const int64_t frames = video["frames"], ffmpegFrames = video["ffmpeg_frames"];
    if (frames != ffmpegFrames) differing.insert(Aspect::frames);
    if (video["times"] != "agree") differing.insert(Aspect::frameTimes);
    if (video["pictures_agreeing"] != std::min(frames, ffmpegFrames)) differing.insert(Aspect::pictures);
  }
  const json& sound = report["sound"];
  if (!sound.is_null()) {
    if (sound["samples"] != sound["ffmpeg_samples"]) differing.insert(Aspect::samples);
    if (sound["times"] != "agree") differing.insert(Aspect::blockTimes);
    const int64_t blocks = sound["blocks"], ffmpegBlocks = sound["ffmpeg_blocks"];
    if (sound["blocks_agreeing"] != std::min(blocks, ffmpegBlocks)) differing.insert(Aspect::soundBlocks);
  }
  return differing;
}

json compare(const std::string& arguments) {
  return json::parse(probe::run(std::string(QTPLUG_PATH) + " compare --decode --json " + arguments), nullptr, false);
}

// Checks every aspect of every movie of the report; returns how many movies it judged.
int checkReport(const std::string& folder) {
  const json reports = compare("'" + folder + "'");
  EXPECT_TRUE(reports.is_array());
  int judged = 0;
  for (const json& report : reports.is_array() ? reports : json::array()) {
    const std::string file = std::filesystem::path(report["file"].get<std::string>()).filename().string();
    const std::set<Aspect> differing = differingAspects(report);
    for (int a = 0; a <= int(Aspect::soundBlocks); ++a) {
      const auto aspect = Aspect(a);
      if (differing.count(aspect))
        EXPECT_TRUE(known(file, aspect)) << file << ", " << nameOf(aspect) << ": " << report["differences"];
      else
        EXPECT_FALSE(known(file, aspect)) << file << ", " << nameOf(aspect) << " agrees now: take it out of the table";
    }
    // The verdict sums the aspects up.
    EXPECT_EQ(report["verdict"] == "agree", report["differences"] == "") << file;
    ++judged;
  }
  return judged;
}

std::string testMovieFolder() { return std::filesystem::path(testfiles::movie("jpeg.mov")).parent_path().string(); }

TEST(ConformanceTest, TheTestMoviesAgreeWithFfmpeg) { EXPECT_GT(checkReport(testMovieFolder()), 40); }

TEST(ConformanceTest, TheCorpusAgreesWithFfmpeg) {
  const std::string corpus = testfiles::corpus("");
  if (corpus.empty()) GTEST_SKIP() << "no corpus";
  EXPECT_GT(checkReport(corpus), 0);
}

// The line form: "agree" or "differ: " and what differs, a tab, the path; status 1 when a movie differs.
TEST(ConformanceTest, EachMovieGetsOneLine) {
  const std::string qtplug = QTPLUG_PATH;
  const std::string agrees = testfiles::movie("sowt.mov"), differs = testfiles::movie("mp4a.mov");
  EXPECT_EQ(probe::run(qtplug + " compare --decode '" + agrees + "'; echo $?"), "agree\t" + agrees + "\n0\n");
  EXPECT_EQ(probe::run(qtplug + " compare --decode '" + differs + "' '" + agrees + "'; echo $?"),
            "differ: sound: 44100 samples vs 45056, checksums differ from block 11 of 11 (10 agree)\t" + differs +
                "\nagree\t" + agrees + "\n1\n");
  // Without --decode only the attributes count.
  EXPECT_EQ(probe::run(qtplug + " compare '" + differs + "'"), "agree\t" + differs + "\n");
}

// The shape of --json that report scripts read.
TEST(ConformanceTest, JsonHasOneObjectPerMovie) {
  const std::string movie = testfiles::movie("tiny_jpeg_twos.mov"), sound = testfiles::movie("sowt.mov");
  const json reports = compare("'" + movie + "' '" + sound + "'");
  ASSERT_TRUE(reports.is_array());
  ASSERT_EQ(reports.size(), 2u);
  const json& r = reports[0];
  EXPECT_EQ(r["file"], movie);
  EXPECT_EQ(r["verdict"], "differ");
  EXPECT_EQ(r["differences"], "video: pictures differ from frame 1 of 5 (0 agree)");
  EXPECT_EQ(r["attributes"], "agree");
  EXPECT_EQ(r["video"], (json{{"frames", 5}, {"ffmpeg_frames", 5}, {"times", "agree"}, {"pictures_agreeing", 0}}));
  const json& s = r["sound"];
  EXPECT_EQ(s["samples"], s["ffmpeg_samples"]);
  EXPECT_EQ(s["samples"], 1600);  // a fifth of a second at 8000 Hz
  EXPECT_EQ(s["times"], "agree");
  EXPECT_EQ(s["blocks"], 1);
  EXPECT_EQ(s["blocks_agreeing"], 1);
  EXPECT_EQ(reports[1]["verdict"], "agree");
  EXPECT_EQ(reports[1]["differences"], "");
  EXPECT_TRUE(reports[1]["video"].is_null());
  EXPECT_FALSE(reports[1]["sound"].is_null());
}

}  // namespace
