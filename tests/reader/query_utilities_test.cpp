// SPDX-License-Identifier: LGPL-2.1-or-later
// The reader's questions about QuickTime and a movie, frame counting and sound
// track formats.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quicktime/core/result_codes.h"
#include "quicktime/file/atom_buffer.h"
#include "quicktime/movies/media_layer.h"
#include "reader/movie_flags.h"
#include "reader/quicktime_version.h"
#include "reader/sound_format.h"
#include "reader/track_frame_count.h"
#include "tests/support/open_movie.h"
#include "tests/support/test_movie.h"
#include "tests/support/atom_bytes.h"

namespace {

// Builds small movies from layouts, writes them as files and checks what the reader's query
// functions answer about them. A test that needs a movie goes one way: movieWith turns a layout
// into a path, OpenMovie opens it, opened() is asserted, and only then is the handle queried. In
// the movie tables SCOPED_TRACE names the row that failed. The version tests need no movie, but
// the second one starts and stops the shared media layer, whose count must be 0 when it begins.
TEST(QuickTimeVersionTest, ThresholdsCompareTheUpperHalf) {
  const struct {
    uint32_t version;
    bool atLeast0209;
    bool atLeast0300;
  } cases[] = {
      {0x02090000, true, false}, {0x0208FFFF, false, false}, {0x03000000, true, true},
      {0x02FFFFFF, true, false}, {0x07798000, true, true},   {0, false, false},
  };
  // Only the upper 16 bits count: 0x0208FFFF gives 0x0208 and misses 0x0209 despite its full lower
  // half, while 0x02FFFFFF gives 0x02FF, past 0x0209 but short of 0x0300.
  for (const auto& c : cases) {
    EXPECT_EQ(versionAtLeast(c.version, 0x0209), c.atLeast0209) << std::hex << c.version;
    EXPECT_EQ(versionAtLeast(c.version, 0x0300), c.atLeast0300) << std::hex << c.version;
  }
}

TEST(QuickTimeVersionTest, NoAnswerBeforeTheMediaLayerStarts) {
  // The negative answers below hold only while the layer is stopped, so a start left unbalanced
  // earlier in the process ends the test here.
  ASSERT_EQ(qt::mediaLayerCounts().qtml, 0);
  EXPECT_FALSE(quickTimeInstalled());
  EXPECT_EQ(quickTimeVersion(), 0u);
  EXPECT_FALSE(quickTimeAtLeast0209());
  EXPECT_FALSE(quickTimeAtLeast0300());
  // The same four queries are repeated after the start, so an answer remembered from before it
  // would fail.
  ASSERT_EQ(InitializeQTML(0), noErr);
  EXPECT_TRUE(quickTimeInstalled());
  EXPECT_EQ(quickTimeVersion(), 0x07798000u);
  EXPECT_TRUE(quickTimeAtLeast0209());
  EXPECT_TRUE(quickTimeAtLeast0300());
  // Balances the start above; otherwise a repeated run in this process would fail at the first
  // assertion.
  TerminateQTML();
}

// The default track is one video sample of 20 units, for tests that look only at user data. Loops
// pass the same name for their rows, which works because each row's OpenMovie is gone before the
// next file is written.
std::string movieWith(const std::string& name, std::vector<UserDataItem> userData,
                      std::vector<TrackLayout> tracks = {testmovie::video(600, 1, 20)}) {
  testmovie::Movie layout;
  layout.userData = std::move(userData);
  layout.tracks = std::move(tracks);
  return testmovie::write(name, layout);
}

TEST(MovieQueriesTest, ControllerTypeComesFromTheCtypItem) {
  const struct {
    const char* name;
    std::vector<UserDataItem> userData;
    FourCharCode type;
    // An unknown type such as 'abcd' is still returned as it stands; it just does not count as VR.
    bool vr;
  } cases[] = {
      {"QuickTime VR", {{fourcc("ctyp"), {'q', 't', 'v', 'r'}}}, fourcc("qtvr"), true},
      {"a panorama", {{fourcc("ctyp"), {'S', 'T', 'p', 'n'}}}, fourcc("STpn"), true},
      {"an object movie", {{fourcc("ctyp"), {'s', 't', 'n', 'a'}}}, fourcc("stna"), true},
      {"another controller", {{fourcc("ctyp"), {'a', 'b', 'c', 'd'}}}, fourcc("abcd"), false},
      {"no item", {}, fourcc("????"), false},
      {"an item too short to hold a type", {{fourcc("ctyp"), {'q', 't'}}}, fourcc("????"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenMovie open(movieWith("ctyp.mov", c.userData));
    ASSERT_TRUE(open.opened());
    EXPECT_EQ(movieControllerType(open.movie()), c.type);
    EXPECT_EQ(movieIsVR(open.movie()), c.vr);
  }
}

TEST(MovieQueriesTest, FlagsComeFromTheirOneByteItems) {
  // The play item holds 2 rather than 1 to show that the byte itself comes back, not a yes or no.
  OpenMovie flagged(movieWith("flags.mov", {{fourcc("play"), {2}}, {fourcc("AllF"), {1}}}));
  ASSERT_TRUE(flagged.opened());
  EXPECT_EQ(moviePlayFlag(flagged.movie()), 2);
  EXPECT_EQ(movieAllFramesFlag(flagged.movie()), 1);
  OpenMovie plain(movieWith("no_flags.mov", {}));
  ASSERT_TRUE(plain.opened());
  EXPECT_EQ(moviePlayFlag(plain.movie()), 0);
  EXPECT_EQ(movieAllFramesFlag(plain.movie()), 0);
}

TEST(MovieQueriesTest, ANullMovieGivesTheDefaults) {
  EXPECT_EQ(movieControllerType(nullptr), fourcc("????"));
  EXPECT_FALSE(movieIsVR(nullptr));
  EXPECT_EQ(moviePlayFlag(nullptr), 0);
  EXPECT_EQ(movieAllFramesFlag(nullptr), 0);
  // -1 keeps a missing track apart from a track without samples, which counts 0.
  EXPECT_EQ(trackFrameCount(nullptr), -1);
}

// Takes the layout by value, so one track can appear both enabled and disabled in the same table.
TrackLayout enabled(TrackLayout track, bool on) {
  track.enabled = on;
  return track;
}

TEST(MovieQueriesTest, TrackTestsFollowTheirFlags) {
  const TrackLayout sound = testmovie::sound(44100, 10, testmovie::soundDescription(fourcc("twos"), 1, 16, 44100));
  TrackLayout stream = testmovie::timecode(600, 100);
  // Only the media type changes; the rest stays a timecode layout. The row that uses it expects a
  // streamed movie without a timecode track, so the media type has to decide the kind.
  stream.mediaType = fourcc("strm");
  const struct {
    const char* name;
    std::vector<TrackLayout> tracks;
    // Streaming needs an enabled track, as sound does: the same 'strm' track gives true when on
    // and false when off.
    bool streamed;
    bool timecode;
    bool sound;
  } cases[] = {
      {"video only", {testmovie::video(600, 1, 20)}, false, false, false},
      {"an enabled sound track", {sound}, false, false, true},
      // Only enabled tracks count for sound; a timecode track counts either way.
      {"disabled sound and timecode", {enabled(sound, false), enabled(testmovie::timecode(600, 100), false)}, false,
       true, false},
      {"an enabled streaming track", {stream}, true, false, false},
      {"a disabled streaming track", {enabled(stream, false)}, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenMovie open(movieWith("kinds.mov", {}, c.tracks));
    ASSERT_TRUE(open.opened());
    EXPECT_EQ(movieIsStreamed(open.movie()), c.streamed);
    EXPECT_EQ(movieHasTimecodeTrack(open.movie()), c.timecode);
    EXPECT_EQ(movieHasSound(open.movie()), c.sound);
  }
}

TEST(FrameCountTest, CountsEverySampleTheTrackShows) {
  TrackLayout twice = testmovie::video(600, 10, 24);
  // Ten samples of 24 units make 240, so each edit shows the whole media and the count is 20, not
  // the 10 samples stored.
  twice.edits = {{{240, 0, kFixedOne}, {240, 0, kFixedOne}}};
  TrackLayout skipping = testmovie::video(600, 10, 24);
  // The edit starts at 72, which is 3 samples of 24 units, and lasts 168, which is the remaining
  // 7.
  skipping.edits = {{{168, 72, kFixedOne}}};
  const struct {
    const char* name;
    TrackLayout track;
    int32_t count;
  } cases[] = {
      {"samples at 0, 100 and 200", testmovie::video(600, 3, 100), 3},
      {"no samples", testmovie::video(600, 0, 0), 0},
      {"a media played twice", twice, 20},
      {"an edit that skips three samples", skipping, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenMovie open(movieWith("frames.mov", {}, {c.track}));
    ASSERT_TRUE(open.opened());
    EXPECT_EQ(trackFrameCount(open.track(1)), c.count);
  }
}

// A version 1 description with the placeholder 16 in its sample size, as ffmpeg writes it.
SampleDescriptionEntry version1(FourCharCode format, std::vector<uint8_t> extensions, uint32_t bytesPerPacket = 0) {
  // With bytesPerPacket left at 0 nothing corrects the placeholder, and the rows that do so expect
  // 16 back.
  SoundSampleEntry fields = testmovie::version1Fields(bytesPerPacket);
  fields.extensions = std::move(extensions);
  return testmovie::soundDescription(format, fields);
}

SampleDescriptionEntry version2(double rate, uint32_t channels, uint32_t bits) {
  SoundSampleEntry fields = testmovie::version2Fields(rate, channels, bits);
  fields.formatSpecificFlags = 0x4 | 0x2;  // signed, big-endian
  return testmovie::soundDescription(fourcc("lpcm"), fields);
}

TEST(SoundDescriptionTest, ReadsTheFormatAndCopiesTheWaveExtension) {
  // The payload of a 'wave': a 12-byte 'frma' atom naming 'in24', then an 8-byte terminator of
  // type 0. The copy is expected to hold these 20 bytes without the 'wave' header.
  const std::vector<uint8_t> wave = {0, 0, 0, 12, 'f', 'r', 'm', 'a', 'i', 'n', '2', '4', 0, 0, 0, 8, 0, 0, 0, 0};
  std::vector<uint8_t> lying = testatoms::makeAtom("wave", wave);
  // Byte 3 is the low byte of the big-endian atom size, which was 28: 8 of header and 20 of
  // payload.
  lying[3] = 60;  // more than the description holds
  const struct {
    const char* name;
    SampleDescriptionEntry description;
    // sampleRate is 16.16 fixed point, so 44100 is stored as 44100 << 16. 96000 does not fit its
    // 16 integer bits: that row expects 0 there and the true rate in sampleRateHz.
    TrackSoundFormat format;
    std::optional<std::vector<uint8_t>> params;  // empty: the pointer is left as it was
  } cases[] = {
      {"version 0 without extensions", testmovie::soundDescription(fourcc("twos"), 2, 16, 44100),
       {2, 44100u << 16, fourcc("twos"), 0, 16, 44100}, std::nullopt},
      {"version 1 with a 'wave'", version1(fourcc("in24"), testatoms::makeAtom("wave", wave)),
       {2, 44100u << 16, fourcc("in24"), 0, 16, 44100}, wave},
      {"a 'wave' that claims more than there is", version1(fourcc("in24"), lying),
       {2, 44100u << 16, fourcc("in24"), 0, 16, 44100}, std::nullopt},
      // Uncompressed formats of more than 16 bits give their size in bytesPerPacket,
      // when it is the format's own; the law formats decode to 16 bits.
      {"version 1 'in24' of 3 bytes a sample", version1(fourcc("in24"), {}, 3),
       {2, 44100u << 16, fourcc("in24"), 0, 24, 44100}, std::nullopt},
      {"version 1 'in32' of 4 bytes a sample", version1(fourcc("in32"), {}, 4),
       {2, 44100u << 16, fourcc("in32"), 0, 32, 44100}, std::nullopt},
      {"version 1 'fl32' of 4 bytes a sample", version1(fourcc("fl32"), {}, 4),
       {2, 44100u << 16, fourcc("fl32"), 0, 32, 44100}, std::nullopt},
      {"version 1 'fl64' of 8 bytes a sample", version1(fourcc("fl64"), {}, 8),
       {2, 44100u << 16, fourcc("fl64"), 0, 64, 44100}, std::nullopt},
      {"version 1 'in24' of 4 bytes a sample: not the format's", version1(fourcc("in24"), {}, 4),
       {2, 44100u << 16, fourcc("in24"), 0, 16, 44100}, std::nullopt},
      {"version 1 'fl32' of 2 bytes a sample: not the format's", version1(fourcc("fl32"), {}, 2),
       {2, 44100u << 16, fourcc("fl32"), 0, 16, 44100}, std::nullopt},
      {"version 1 'ulaw' of 1 byte a sample", version1(fourcc("ulaw"), {}, 1),
       {2, 44100u << 16, fourcc("ulaw"), 0, 16, 44100}, std::nullopt},
      // The version 0 fields of these hold 3 channels of 16 bits at 1 Hz.
      {"version 2, 24-bit stereo at 96 kHz", version2(96000, 2, 24), {2, 0, fourcc("lpcm"), -2, 24, 96000},
       std::nullopt},
      {"version 2 at 48 kHz", version2(48000, 6, 32), {6, 48000u << 16, fourcc("lpcm"), -2, 32, 48000},
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The track is built at 44100 whatever the row describes, so the 96000 and 48000 rows pass
    // only if the rate comes from the description.
    OpenMovie open(movieWith("sound.mov", {}, {testmovie::sound(44100, 10, c.description)}));
    ASSERT_TRUE(open.opened());
    // Starts with a real one-byte block, so that a pointer left alone can be told by its address.
    qt::UniquePtr params(NewPtr(1));
    const Ptr before = params.get();
    TrackSoundFormat format;
    // Success is expected even for the 'wave' with the false size: a bad extension is passed over
    // and the format is still filled.
    EXPECT_EQ(readSoundDescription(open.media(1), params, format), noErr);
    EXPECT_EQ(format.channels, c.format.channels);
    EXPECT_EQ(format.sampleRate, c.format.sampleRate);
    EXPECT_EQ(format.format, c.format.format);
    EXPECT_EQ(format.compressionId, c.format.compressionId);
    EXPECT_EQ(format.sampleSize, c.format.sampleSize);
    EXPECT_EQ(format.sampleRateHz, c.format.sampleRateHz);
    if (!c.params) {
      EXPECT_EQ(params.get(), before);
      continue;
    }
    ASSERT_NE(params.get(), before);
    // Must hold before the next line, which reads that many bytes from the pointer.
    ASSERT_EQ(GetPtrSize(params.get()), Size(c.params->size()));
    EXPECT_EQ(std::vector<uint8_t>(params.get(), params.get() + c.params->size()), *c.params);
  }
}

TEST(SoundDescriptionTest, AFailedFetchFillsNothing) {
  // Twelve bytes of fields, where a version 0 sound description takes 20, so the compression ID,
  // packet size and rate are missing.
  const SampleDescriptionEntry tooShort = {fourcc("twos"), 1, std::vector<uint8_t>(12, 0)};
  OpenMovie open(movieWith("short_sound.mov", {}, {testmovie::sound(44100, 10, tooShort)}));
  ASSERT_TRUE(open.opened());
  qt::UniquePtr params;
  TrackSoundFormat format;
  // A marker no description here supplies; finding it afterwards shows that the failed call did
  // not write the field.
  format.channels = 9;
  EXPECT_EQ(readSoundDescription(open.media(1), params, format), invalidSampleDescription);
  EXPECT_EQ(format.channels, 9);
  EXPECT_EQ(params, nullptr);
  // A null media has its own error, distinct from that of a description that is too short.
  EXPECT_EQ(readSoundDescription(nullptr, params, format), invalidMedia);
}

}  // namespace
