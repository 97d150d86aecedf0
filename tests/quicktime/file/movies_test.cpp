// SPDX-License-Identifier: LGPL-2.1-or-later
// Real movies: those ffmpeg makes for the tests, and the public corpus. What we
// read must agree with what ffprobe says of the same file.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "quicktime/core/result_codes.h"
#include "quicktime/file/fourcc.h"
#include "quicktime/file/movie_resource.h"
#include "tests/support/atom_bytes.h"
#include "tests/support/probe.h"
#include "tests/support/test_files.h"

namespace {

using nlohmann::json;

// The streams of a stored ffprobe report.
json storedStreams(const std::string& path) {
  const std::vector<uint8_t> bytes = testfiles::readAll(path);
  // The last argument turns exceptions off: a report that is not valid JSON gives a discarded
  // value instead of a throw.
  return probe::streamsIn(json::parse(bytes.begin(), bytes.end(), nullptr, false));
}

// The code comes from the open if that failed, otherwise from the reading, so callers can expect
// either kind with one comparison.
OSErr readMovieFile(const std::string& path, MovieAtom& movie) {
  OSErr error = noErr;
  const auto file = FileSource::open(path.c_str(), FileSource::Access::read, error);
  return file ? readMovieResource(*file, movie) : error;
}

// The pointer leads into the movie's own track list and is good only as long as that list is left
// alone. An unknown ID gives null.
const TrackAtom* trackWithId(const MovieAtom& movie, uint32_t id) {
  for (const TrackAtom& track : movie.tracks)
    if (track.header.trackId == id)
      return &track;
  return nullptr;
}

// Compares each ffprobe stream with the track of the same ID.
void expectAgrees(const MovieAtom& movie, const json& streams) {
  // A failed ASSERT leaves only this function; the calling test carries on with its next
  // statement.
  ASSERT_TRUE(streams.is_array());
  // Equal counts together with a lookup for each stream also catch a track that ffprobe does not
  // list.
  EXPECT_EQ(movie.tracks.size(), streams.size());
  for (const json& stream : streams) {
    const std::string id = stream.value("id", "");
    SCOPED_TRACE("track " + id);
    // ffprobe gives the ID as hexadecimal text such as "0x1"; base 16 accepts the prefix. Text
    // without a number makes stoul throw, which gtest reports as a failure.
    const TrackAtom* track = trackWithId(movie, uint32_t(std::stoul(id, nullptr, 16)));
    // Media and its information may be absent, so both are tested before the sample table is
    // reached through them.
    ASSERT_TRUE(track && track->media && track->media->information);
    const SampleTableAtom& stbl = track->media->information->sampleTable;
    ASSERT_FALSE(stbl.sampleDescription.entries.empty());
    const SampleDescriptionEntry& entry = stbl.sampleDescription.entries[0];
    // With a time scale of 600, ffprobe must say "1/600".
    EXPECT_EQ(stream.value("time_base", ""), "1/" + std::to_string(track->media->header.timeScale));
    EXPECT_EQ(stream.value("codec_tag_string", ""), fourccToText(entry.format));
    // ffprobe gives this count as a string, hence the comparison as text.
    EXPECT_EQ(stream.value("nb_frames", ""), std::to_string(stbl.sampleSize.sampleCount));
    const std::string type = stream.value("codec_type", "");
    if (type == "video") {
      EXPECT_EQ(track->media->handler->componentSubtype, fourcc("vide"));
      VideoSampleEntry video;
      ASSERT_TRUE(parseVideoSampleEntry(entry, video));
      EXPECT_EQ(stream.value("width", 0), video.width);
      EXPECT_EQ(stream.value("height", 0), video.height);
    } else if (type == "audio") {
      EXPECT_EQ(track->media->handler->componentSubtype, fourcc("soun"));
      SoundSampleEntry sound;
      ASSERT_TRUE(parseSoundSampleEntry(entry, sound));
      // Version 2 keeps the real rate and channel count in fields of its own, and the old ones
      // hold fixed values: 1.0 Hz and 3 channels. In the other versions the rate is 16.16 fixed
      // point, so 44100 << 16 shifts back to 44100.
      const bool v2 = sound.version == 2;
      EXPECT_EQ(stream.value("sample_rate", ""),
                std::to_string(v2 ? uint32_t(sound.audioSampleRate) : sound.sampleRate >> 16));
      // AAC takes its channel count from its own configuration, and FFmpeg
      // always reads AMR-NB as mono: neither from the description.
      if (entry.format != fourcc("mp4a") && entry.format != fourcc("samr")) {
        EXPECT_EQ(stream.value("channels", 0), int(v2 ? sound.numAudioChannels : sound.channels));
      }
    }
  }
}

// FFmpeg writes nothing that we skip, in the order that we write: so what we
// write from what we read must be its moov, byte for byte.
void expectWrittenBackAsRead(const std::string& path, const MovieAtom& movie) {
  const std::vector<uint8_t> file = testfiles::readAll(path);
  const size_t moovAt = testatoms::atomOffset(file, "moov");
  // The atom's first four bytes are its size, header included, so they give the length to cut out.
  const std::vector<uint8_t> moov(file.begin() + moovAt, file.begin() + moovAt + testatoms::getU32(file, moovAt));
  EXPECT_EQ(testatoms::written(movie), moov);
}

// Sound descriptions of version 1 and 2, which the shared movies do not have.
std::string makeSoundMovie(const std::string& name, const std::string& options) {
  const std::string path = testfiles::scratchDirectory() + "/" + name;
  // The options are left unquoted for the shell to split into arguments, while the path is quoted
  // against spaces. -y replaces a file left by an earlier run, and -nostdin keeps ffmpeg from
  // waiting for an answer.
  const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i " + options + " '" +
                              path + "'";
  // Any failure, a missing ffmpeg included, becomes an empty path, which the caller asserts on.
  return std::system(command.c_str()) == 0 ? path : std::string();
}

class TestMovie : public testing::TestWithParam<const char*> {};

// Two independent checks: ffprobe confirms the fields it reports, and the comparison of bytes
// covers the rest of the movie atom, which ffprobe may not show.
TEST_P(TestMovie, AgreesWithFfprobe) {
  const std::string path = testfiles::movie(GetParam());
  MovieAtom movie;
  ASSERT_EQ(readMovieFile(path, movie), noErr);
  expectAgrees(movie, probe::streams(path));
  expectWrittenBackAsRead(path, movie);
}

INSTANTIATE_TEST_SUITE_P(Made, TestMovie,
                         testing::Values("jpeg.mov", "mp4v.mov", "jpeg_twos.mov", "mp4v_sowt_faststart.mov",
                                         "sound_only.mov", "avc1_bframes.mov", "avc1_edited.mov"));

TEST(TestMovies, SoundVersions1And2) {
  struct Case {
    const char* name;
    const char* options;
    uint16_t version;
  };
  // The options make FFmpeg choose the version: 24-bit samples lead to version 1, and 96000 Hz to
  // version 2, because the integer half of a 16.16 rate ends at 65535.
  const Case kCases[] = {
      {"in24.mov", "sine=sample_rate=44100:duration=0.2 -c:a pcm_s24le", 1},
      {"lpcm.mov", "sine=sample_rate=96000:duration=0.2 -c:a pcm_s16be", 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = makeSoundMovie(c.name, c.options);
    ASSERT_FALSE(path.empty());
    MovieAtom movie;
    ASSERT_EQ(readMovieFile(path, movie), noErr);
    expectAgrees(movie, probe::streams(path));
    expectWrittenBackAsRead(path, movie);
    SoundSampleEntry sound;
    const SampleTableAtom& stbl = movie.tracks.at(0).media->information->sampleTable;
    ASSERT_TRUE(parseSoundSampleEntry(stbl.sampleDescription.entries.at(0), sound));
    // The checks above would pass for any version. This one shows that the file really has the
    // version it was made for.
    EXPECT_EQ(sound.version, c.version);
  }
}

TEST(TestMovies, CompressedMovieResource) {
  // jpeg_twos.mov with its moov (after the mdat) replaced by a compressed one;
  // ffprobe must read the result the same, and so must we.
  const std::vector<uint8_t> compressed =
      testatoms::withCompressedMovie(testfiles::readAll(testfiles::movie("jpeg_twos.mov")));
  ASSERT_FALSE(compressed.empty());
  const std::string path = testfiles::writeScratchFile("compressed.mov", compressed);
  MovieAtom plain, inflated;
  ASSERT_EQ(readMovieFile(testfiles::movie("jpeg_twos.mov"), plain), noErr);
  ASSERT_EQ(readMovieFile(path, inflated), noErr);
  // The movies are compared as written out again. expectWrittenBackAsRead would not do here, since
  // the file holds the compressed atom and the writer gives the plain one.
  EXPECT_EQ(testatoms::written(inflated), testatoms::written(plain));
  expectAgrees(inflated, probe::streams(path));
}

// The name is that of the file, and with "reference/" before it and ".json" after it, that of its
// stored report.
struct CorpusCase {
  const char* name;
  OSErr expected;
};

// Keeps gtest from printing the struct's raw bytes, which include a pointer.
void PrintTo(const CorpusCase& c, std::ostream* out) { *out << c.name; }

class Corpus : public testing::TestWithParam<CorpusCase> {};

TEST_P(Corpus, AgreesWithTheReference) {
  const CorpusCase& c = GetParam();
  const std::string path = testfiles::corpus(c.name);
  // The corpus is optional: without it these tests are skipped, not failed.
  if (path.empty())
    GTEST_SKIP() << "the corpus is absent";
  MovieAtom movie;
  ASSERT_EQ(readMovieFile(path, movie), c.expected);
  // A file that must be refused leaves no movie to compare, so only its error code is checked.
  if (c.expected == noErr) {
    expectAgrees(movie, storedStreams(testfiles::corpus(std::string("reference/") + c.name + ".json")));
  }
}

// The file names contain dots, which gtest does not allow in test names, so they go through
// probe::testName. The last two files are damaged on purpose and pin down one error each: no movie
// atom at all, and one that is cut short.
INSTANTIATE_TEST_SUITE_P(
    Files, Corpus,
    testing::Values(CorpusCase{"qt7_animation_rle.mov", noErr}, CorpusCase{"qt7_png.mov", noErr},
                    CorpusCase{"qt7_prores422_proxy_apco.mov", noErr}, CorpusCase{"qt7_xdcamex720p30_xdv1.mov", noErr},
                    CorpusCase{"vuo_16mm_h264_tmcd.mov", noErr}, CorpusCase{"iphone_sideways_avc_aac_rot90.mov", noErr},
                    CorpusCase{"qt_mp4v_190x240_aac.mp4", noErr}, CorpusCase{"noftyp_mdat_first_jpeg_raw8.mov", noErr},
                    CorpusCase{"coremedia_avc_268x156_video_only.mov", noErr},
                    CorpusCase{"coremedia_h263_amr.3gp", noErr}, CorpusCase{"itunes_alac_sound_only.m4a", noErr},
                    CorpusCase{"broken_no_moov.mp4", noMovieFound},
                    CorpusCase{"truncated_moov_1k.mov", badPublicMovieAtom}),
    [](const testing::TestParamInfo<CorpusCase>& info) { return probe::testName(info.param.name); });

}  // namespace
