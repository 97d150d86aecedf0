// The toolbox calls that the movie queries stand on: the movie box, the
// interesting-time searches, the media time lines, samples and their
// descriptions, user data, sound description extensions, media handlers and
// Gestalt.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quicktime/core/gestalt.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/file/atom_buffer.h"
#include "quicktime/image/image_description.h"
#include "quicktime/memory/memory_manager.h"
#include "quicktime/movies/media_layer.h"
#include "quicktime/sound/sound_description.h"
#include "tests/reader/open_movie.h"
#include "tests/reader/test_movie.h"
#include "tests/support/test_files.h"
#include "tests/support/atom_bytes.h"

namespace {

// A track of a hand-built movie; Track alone is the toolbox's.
using TrackLayout = testmovie::Track;

// 1.0 in 16.16 fixed point. It serves both as the unit of the matrices and as the normal rate of
// edits and searches; -kOne is then a search backwards.
constexpr Fixed kOne = kFixedOne;

// Turns a Rect into a comparable, printable value in the order top, left, bottom, right, the same
// order as BoxCase::box, so that one EXPECT_EQ covers all four sides.
std::array<int, 4> sides(const Rect& r) { return {r.top, r.left, r.bottom, r.right}; }

// A track of one 20-unit sample. Only its size, matrix and enabled flag matter to the box, so the
// defaults give a plain visible track and each case changes what it is about.
TrackLayout sized(uint16_t width, uint16_t height, Matrix matrix = kIdentityMatrix, bool enabled = true) {
  TrackLayout track = testmovie::video(600, 1, 20, width, height);
  track.matrix = matrix;
  track.enabled = enabled;
  return track;
}

// One movie and the box expected of it. The box is in the movie's coordinates after both the track
// matrices and the movie matrix, so a 160x120 track gives {0, 0, 120, 160}: height before width.
struct BoxCase {
  const char* name;
  std::vector<TrackLayout> tracks;
  Matrix movieMatrix;
  std::array<int, 4> box;  // top, left, bottom, right
};

TEST(MovieBoxTest, UnitesTheEnabledTracksThroughTheirMatrices) {
  // Points are row vectors, so this gives x' = 120 - y and y' = x. A 160x120 picture then covers
  // x' from 0 to 120 and y' from 0 to 160, which is the box {0, 0, 160, 120}. Without the 120 of
  // translation it would lie at negative x.
  const Matrix turned = {0, kOne, 0, -kOne, 0, 0, 120 * kOne, 0, 0x40000000};  // 90°, moved back into view
  // Moves a track right by its own width: the second picture covers 160 to 320, and its union with
  // an unmoved one is 320 wide.
  const Matrix movedRight = {kOne, 0, 0, 0, kOne, 0, 160 * kOne, 0, 0x40000000};
  const Matrix doubled = {2 * kOne, 0, 0, 0, 2 * kOne, 0, 0, 0, 0x40000000};
  // The disabled track is larger (640x480) than the enabled one, so counting it by mistake would
  // change the box. The sound track must leave an empty box and still report no error.
  const std::vector<BoxCase> cases = {
      {"one track", {sized(160, 120)}, kIdentityMatrix, {0, 0, 120, 160}},
      {"a track turned by its matrix, as a phone records", {sized(160, 120, turned)}, kIdentityMatrix,
       {0, 0, 160, 120}},
      {"a disabled track takes no room", {sized(160, 120), sized(640, 480, kIdentityMatrix, false)},
       kIdentityMatrix, {0, 0, 120, 160}},
      {"two tracks side by side", {sized(160, 120), sized(160, 120, movedRight)}, kIdentityMatrix,
       {0, 0, 120, 320}},
      {"a sound track has no size", {testmovie::sound(44100, 10, testmovie::soundDescription(fourcc("twos"), 2, 16, 44100))},
       kIdentityMatrix, {0, 0, 0, 0}},
      {"the movie's matrix applies to the union", {sized(160, 120)}, doubled, {0, 0, 240, 320}},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    testmovie::Movie layout;
    layout.tracks = c.tracks;
    layout.matrix = c.movieMatrix;
    // Each case overwrites the same scratch file. The movie opened on it is local to the loop
    // body, so it is gone before the next case writes.
    OpenMovie open(testmovie::write("box.mov", layout));
    ASSERT_TRUE(open.opened());
    Rect box;
    GetMovieBox(open.movie(), &box);
    EXPECT_EQ(GetMoviesError(), noErr);
    EXPECT_EQ(sides(box), c.box);
  }
}

TEST(MovieBoxTest, NullArgumentsRecordAnError) {
  // With no movie there is nothing to measure; the failure is reported through GetMoviesError,
  // which is why the test reads that and not the box.
  Rect box;
  GetMovieBox(nullptr, &box);
  EXPECT_EQ(GetMoviesError(), invalidMovie);
}

// The answer of one interesting-time search. {-1, 0} stands for "nothing found". The comparison
// and the stream operator let gtest compare whole lists of answers and print them when they
// differ.
struct Found {
  TimeValue time;
  TimeValue duration;
  bool operator==(const Found& other) const { return time == other.time && duration == other.duration; }
};

std::ostream& operator<<(std::ostream& out, const Found& f) { return out << "{" << f.time << ", " << f.duration << "}"; }

// Every sample the track shows, as trackFrameCount steps through them.
std::vector<Found> stepThrough(TrackLayout track, TimeScale movieScale = 600) {
  // The movie's time scale is the unit of the times returned and of the edits' durations, while
  // the samples' durations are in the media's own scale.
  testmovie::Movie layout;
  layout.timeScale = movieScale;
  layout.tracks = {track};
  OpenMovie open(testmovie::write("steps.mov", layout));
  EXPECT_TRUE(open.opened());
  std::vector<Found> found;
  TimeValue time = 0, duration = 0;
  // nextTimeEdgeOK lets a sample that starts exactly at time 0 count as found. Without it the
  // search would look for the next start after 0 and miss the first sample.
  GetTrackNextInterestingTime(open.track(1), nextTimeMediaSample | nextTimeEdgeOK, 0, kOne, &time, &duration);
  // The search answers a negative time when no sample is left, or at once for a media without
  // samples, which gives an empty list. The limit of 100 ends the loop if a step ever fails to
  // move forward; the list then differs from the expected one instead of the test hanging.
  while (time >= 0 && found.size() < 100) {
    found.push_back({time, duration});
    // The start is the time just found and there is no nextTimeEdgeOK here, so each step has to go
    // on to a later sample.
    GetTrackNextInterestingTime(open.track(1), nextTimeStep, time, kOne, &time, &duration);
  }
  return found;
}

// Takes the track by value, so a case can add edits to a shared layout such as `reordered` without
// changing it. An edit is its duration in movie units, the media time it starts at (-1 for an
// empty edit) and its rate (0 for a dwell).
TrackLayout withEdits(TrackLayout track, std::vector<EditListEntry> edits) {
  track.edits = std::move(edits);
  return track;
}

struct StepCase {
  const char* name;
  TrackLayout track;
  std::vector<Found> expected;  // movie time scale 600
};

TEST(InterestingTimeTest, StepsThroughTheSamplesAsTheEditsShowThem) {
  // The offsets are runs of {count, offset} added to the decode times 0, 1, 2, 3: 0+1, 1+3, 2+0
  // and 3+0. The earliest sample is shown at 1, so the case below uses an edit that starts at
  // media time 1 to bring it to movie time 0.
  TrackLayout reordered = testmovie::video(600, 4, 1);
  reordered.compositionOffsets = {{1, 1}, {1, 3}, {2, 0}};  // shown at 1, 4, 2, 3
  // Some of the sums: 100 units at 3000 per second are 20 at 600. An edit of 150 from media time
  // 50 shows the last 50 units of the first sample, then all 100 of the second. A 400-unit edit
  // over 200 units of media yields two samples and then stops.
  const std::vector<StepCase> cases = {
      {"media and movie in one time scale", testmovie::video(600, 3, 100), {{0, 100}, {100, 100}, {200, 100}}},
      {"a finer media time scale", testmovie::video(3000, 3, 100), {{0, 20}, {20, 20}, {40, 20}}},
      {"two edits play the media twice", withEdits(testmovie::video(600, 2, 100), {{200, 0, kOne}, {200, 0, kOne}}),
       {{0, 100}, {100, 100}, {200, 100}, {300, 100}}},
      {"an edit that starts inside a sample", withEdits(testmovie::video(600, 3, 100), {{150, 50, kOne}}),
       {{0, 50}, {50, 100}}},
      {"a leading empty edit", withEdits(testmovie::video(600, 3, 100), {{100, -1, kOne}, {300, 0, kOne}}),
       {{100, 100}, {200, 100}, {300, 100}}},
      {"a dwell shows one sample for its whole edit", withEdits(testmovie::video(600, 3, 100), {{500, 100, 0}}),
       {{0, 500}}},
      {"nothing shows past the media's end", withEdits(testmovie::video(600, 2, 100), {{400, 0, kOne}}),
       {{0, 100}, {100, 100}}},
      {"reordered samples come in display order", withEdits(reordered, {{4, 1, kOne}}),
       {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
      {"a media without samples", testmovie::video(600, 0, 0), {}},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(stepThrough(c.track), c.expected);
  }
}

// Two values taken from the sample tables: the decode duration is the sum of the samples'
// durations, and the display start is the smallest decode time plus offset, which need not belong
// to the first sample and may be negative.
TEST(MediaTimeLinesTest, DecodeDurationAndDisplayStart) {
  TrackLayout reordered = testmovie::video(600, 4, 1);
  reordered.compositionOffsets = {{1, 1}, {1, 3}, {2, 0}};  // shown at 1, 4, 2, 3
  TrackLayout shifted = testmovie::video(600, 3, 100);
  shifted.compositionOffsets = {{3, 200}};
  // Decode times 0, 100 and 200 plus the offsets give 100, -50 and 200. The second sample is shown
  // first, so the display start is -50 while the decode duration stays 300.
  TrackLayout early = testmovie::video(600, 3, 100);
  early.compositionOffsets = {{1, 100}, {1, -150}, {1, 0}};  // shown at 100, -50, 200
  // The media header claims 900 units but the three samples add up to 300; the expected answer of
  // 300 shows which of the two is used.
  TrackLayout longHeader = testmovie::video(600, 3, 100);
  longHeader.mediaDuration = 900;
  const struct {
    const char* name;
    TrackLayout track;
    TimeValue64 decodeDuration;
    TimeValue64 displayStart;
  } cases[] = {
      {"samples in decode order", testmovie::video(600, 3, 100), 300, 0},
      {"reordered samples", reordered, 4, 1},
      {"every sample shown 200 units late", shifted, 300, 200},
      {"a sample shown before its decode time", early, 300, -50},
      {"the media header's duration is not the samples'", longHeader, 300, 0},
      {"a media without samples", testmovie::video(600, 0, 0), 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testmovie::Movie layout;
    layout.tracks = {c.track};
    OpenMovie open(testmovie::write("time_lines.mov", layout));
    ASSERT_TRUE(open.opened());
    EXPECT_EQ(GetMediaDecodeDuration(open.media(1)), c.decodeDuration);
    // 0 is both a valid answer and what a failed call returns, so only the error code tells a
    // media without samples from a null media.
    EXPECT_EQ(GetMoviesError(), noErr);
    EXPECT_EQ(GetMediaDisplayStartTime(open.media(1)), c.displayStart);
    EXPECT_EQ(GetMoviesError(), noErr);
  }
  EXPECT_EQ(GetMediaDecodeDuration(nullptr), 0);
  EXPECT_EQ(GetMoviesError(), invalidMedia);
  EXPECT_EQ(GetMediaDisplayStartTime(nullptr), 0);
  EXPECT_EQ(GetMoviesError(), invalidMedia);
}

// The edits start at movie times 0, 100, 400 and 400, and the track ends at 600. The third has no
// duration, so the search from 100 must answer {400, 200}, the edit after it, and not {400, 0}.
TEST(InterestingTimeTest, FindsEditsAndTheMediaTimeTheyShow) {
  testmovie::Movie layout;
  layout.tracks = {withEdits(testmovie::video(600, 3, 100),
                           {{100, -1, kOne}, {300, 0, kOne}, {0, 0, kOne}, {200, 100, kOne}})};
  OpenMovie open(testmovie::write("edits.mov", layout));
  ASSERT_TRUE(open.opened());
  const struct {
    short flags;
    TimeValue from;
    Found expected;
  } searches[] = {
      {nextTimeTrackEdit | nextTimeEdgeOK, 0, {0, 100}},
      {nextTimeTrackEdit, 0, {100, 300}},
      {nextTimeTrackEdit, 100, {400, 200}},  // the edit of no duration is passed over
      {nextTimeTrackEdit, 400, {-1, 0}},
  };
  for (const auto& s : searches) {
    Found found{};
    GetTrackNextInterestingTime(open.track(1), s.flags, s.from, kOne, &found.time, &found.duration);
    EXPECT_EQ(found, s.expected) << "from " << s.from;
  }
  // An edit maps a time by its distance from the edit's start: 150 is 50 into the edit from media
  // 0, and 450 is 50 into the one from media 100, hence 150. Time 50 lies in the empty edit and
  // 600 is the track's end, which no edit includes, so both give -1. The first pair spells out its
  // type because the list's element type is deduced from it.
  for (const auto& [trackTime, mediaTime] : {std::pair{50, -1}, {150, 50}, {450, 150}, {600, -1}})
    EXPECT_EQ(TrackTimeToMediaTime(trackTime, open.track(1)), mediaTime) << "at " << trackTime;
}

// Three requests that fail for different reasons: no track, a backward rate, and flags that say
// how to treat an edge but not what kind of time to look for.
TEST(InterestingTimeTest, RefusesWhatItCannotSearch) {
  testmovie::Movie layout;
  layout.tracks = {testmovie::video(600, 3, 100)};
  OpenMovie open(testmovie::write("refused.mov", layout));
  ASSERT_TRUE(open.opened());
  const struct {
    Track track;
    short flags;
    Fixed rate;
    OSErr error;
  } cases[] = {
      {nullptr, nextTimeMediaSample, kOne, invalidTrack},
      {open.track(1), nextTimeMediaSample, -kOne, paramErr},
      {open.track(1), nextTimeEdgeOK, kOne, paramErr},
  };
  for (const auto& c : cases) {
    // Starts from values that are neither a valid answer nor the failure answer, so the checks
    // below prove that a refused search still writes -1 and 0.
    TimeValue time = 7, duration = 7;
    GetTrackNextInterestingTime(c.track, c.flags, 0, c.rate, &time, &duration);
    EXPECT_EQ(time, -1);
    EXPECT_EQ(duration, 0);
    EXPECT_EQ(GetMoviesError(), c.error);
  }
}

// Both the disabled video track and the timecode track have something at time 0, while the enabled
// video track starts at 50 after its empty edit. A search that ignored either the enabled flag or
// the type list would therefore answer 0 to the first question.
TEST(InterestingTimeTest, TheMovieSearchLooksAtEnabledTracksOfTheTypesAsked) {
  testmovie::Movie layout;
  TrackLayout disabled = testmovie::video(600, 3, 100);
  disabled.enabled = false;
  TrackLayout later = withEdits(testmovie::video(600, 3, 100), {{50, -1, kOne}, {300, 0, kOne}});
  layout.tracks = {disabled, later, testmovie::timecode(600, 350)};
  OpenMovie open(testmovie::write("movie_search.mov", layout));
  ASSERT_TRUE(open.opened());
  const OSType video = fourcc("vide");
  TimeValue time = 0, duration = 0;
  GetMovieNextInterestingTime(open.movie(), nextTimeMediaSample | nextTimeEdgeOK, 1, &video, 0, kOne, &time,
                              &duration);
  EXPECT_EQ(Found({time, duration}), Found({50, 100}));
  // A count of 0 with no list means every type. The disabled track still does not count: its
  // sample at 0 would have a duration of 100, not 350.
  GetMovieNextInterestingTime(open.movie(), nextTimeMediaSample | nextTimeEdgeOK, 0, nullptr, 0, kOne, &time,
                              &duration);
  EXPECT_EQ(Found({time, duration}), Found({0, 350}));  // the timecode track's one sample
}

// A movie whose track's samples are 4 bytes holding 0, 1, 2, ... in the file.
std::string numberedSamples(const std::string& name, uint32_t count) {
  TrackLayout track = testmovie::video(600, count, 100);
  track.sampleSize = 4;
  testmovie::Movie layout;
  layout.tracks = {track};
  std::vector<uint8_t> bytes = testmovie::bytes(layout);
  // The sample data starts at byte 8, after the header of the 'mdat' atom that comes first in the
  // file. Values wrap after 256 bytes, that is, after 64 samples. at() throws if the layout is
  // ever too small for the data.
  for (uint32_t i = 0; i < count * 4; ++i) bytes.at(8 + i) = uint8_t(i);
  return testfiles::writeScratchFile(name, bytes);
}

// Three samples of 4 bytes and 100 units each, so sample n holds bytes 4n to 4n+3 and covers times
// 100n up to, but not including, 100n+100. That is why time 150 gives bytes 4 to 7 with sample
// time 100, and why time 300 is already outside the media.
TEST(MediaSampleTest, ReadsSamplesWithTheirTimesAndDescriptionIndex) {
  OpenMovie open(numberedSamples("samples.mov", 3));
  ASSERT_TRUE(open.opened());
  const struct {
    const char* name;
    TimeValue time;
    // Upper bound on the samples returned in one call; 0 is taken as 1.
    long maxSamples;
    // Upper bound on the bytes returned, where 0 sets no limit. Only whole samples come: 9 bytes
    // allow two samples of 4, and 3 bytes allow none, which is an error and not a partial sample.
    long maxSizeToGrow;
    OSErr result;
    std::vector<uint8_t> data;
    TimeValue sampleTime;
  } cases[] = {
      {"the sample that holds the time", 150, 1, 0, noErr, {4, 5, 6, 7}, 100},
      {"0 asks for one sample", 0, 0, 0, noErr, {0, 1, 2, 3}, 0},
      {"samples that share a chunk, size and duration come together", 0, 3, 0, noErr,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 0},
      {"as many as the size limit allows", 0, 3, 9, noErr, {0, 1, 2, 3, 4, 5, 6, 7}, 0},
      {"a limit below one sample", 0, 3, 3, -2030, {}, 0},
      {"a time past the media", 300, 1, 0, invalidTime, {}, 0},
      {"a negative time", -1, 1, 0, invalidTime, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The handle starts empty and the call resizes it to the data, so its size afterwards is part
    // of the result.
    qt::UniqueHandle data(NewHandle(0));
    // -1 is not an expected value of any of these outputs, so one the call left unwritten shows up
    // in the checks below.
    long size = -1, index = -1, count = -1;
    TimeValue sampleTime = -1, duration = -1;
    short flags = -1;
    EXPECT_EQ(GetMediaSample(open.media(1), data.get(), c.maxSizeToGrow, &size, c.time, &sampleTime, &duration,
                             nullptr, &index, c.maxSamples, &count, &flags),
              c.result);
    EXPECT_EQ(GetMoviesError(), c.result);
    // For a failed call only the error is checked; the outputs are compared on success alone.
    if (c.result != noErr) continue;
    // Has to hold before the next line copies that many bytes out of the handle, hence ASSERT.
    ASSERT_EQ(GetHandleSize(data.get()), Size(c.data.size()));
    EXPECT_EQ(std::vector<uint8_t>(*data, *data + c.data.size()), c.data);
    EXPECT_EQ(size, long(c.data.size()));
    EXPECT_EQ(count, long(c.data.size() / 4));
    EXPECT_EQ(sampleTime, c.sampleTime);
    // The duration is that of one sample even when several come together; such samples share it.
    EXPECT_EQ(duration, 100);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(flags, 0);
  }
}

// A movie whose only track has three 1-byte samples of 100 units in one chunk at
// `offset`; the file's size does not depend on it.
std::vector<uint8_t> movedChunk(uint32_t offset) {
  testmovie::Movie layout;
  layout.tracks = {testmovie::video(600, 3, 100)};
  std::vector<uint8_t> bytes = testmovie::bytes(layout);
  const char stco[] = "stco";
  // The movie has one track and so one chunk offset table. The search stops at four characters to
  // leave out the literal's closing zero.
  const auto found = std::search(bytes.begin(), bytes.end(), stco, stco + 4);
  const size_t field = size_t(found - bytes.begin()) + 12;  // after the type, version and flags, count
  // The offset is stored big-endian, highest byte first: 0x7FFFFFF0 becomes 7F FF FF F0.
  for (size_t i = 0; i < 4; ++i) bytes.at(field + i) = uint8_t(offset >> (24 - 8 * i));
  return bytes;
}

TEST(MediaSampleTest, ASampleOutsideTheFileIsNotRead) {
  // A chunk that starts past the end of the file holds no samples.
  for (const uint32_t offset : {0x7FFFFFF0u, 0xFFFFFFFEu}) {
    SCOPED_TRACE(offset);
    OpenMovie open(testfiles::writeScratchFile("moved.mov", movedChunk(offset)));
    ASSERT_TRUE(open.opened());
    // The movie still opens, but the unreachable samples are not counted. At 0xFFFFFFFE the
    // chunk's three bytes also cross 2^32, so an end computed in 32 bits would wrap to 1 and seem
    // to lie inside the file.
    EXPECT_EQ(GetMediaSampleCount(open.media(1)), 0);
    qt::UniqueHandle data(NewHandle(0));
    long size = 0;
    // With no samples no time is covered, so even time 0 is invalid. The nulls show that the
    // times, the description index, the count and the flags are optional outputs.
    EXPECT_EQ(GetMediaSample(open.media(1), data.get(), 0, &size, 0, nullptr, nullptr, nullptr, nullptr, 1, nullptr,
                             nullptr),
              invalidTime);
    EXPECT_EQ(GetHandleSize(data.get()), 0);
  }
  // A chunk that starts on the file's last byte keeps its samples; the second
  // one starts at the end of the file.
  OpenMovie open(testfiles::writeScratchFile("last_byte.mov", movedChunk(uint32_t(movedChunk(0).size() - 1))));
  ASSERT_TRUE(open.opened());
  // The chunk's start decides whether its samples exist, not its end: one of the three bytes is in
  // the file, and all three samples are counted.
  EXPECT_EQ(GetMediaSampleCount(open.media(1)), 3);
  qt::UniqueHandle data(NewHandle(0));
  long size = 0;
  // Time 100 asks for the second sample, whose byte would be the first one after the file's end.
  // The sample is known, so the error comes from the read (eofErr) and not from the time lookup.
  EXPECT_EQ(GetMediaSample(open.media(1), data.get(), 0, &size, 100, nullptr, nullptr, nullptr, nullptr, 1, nullptr,
                           nullptr),
            eofErr);
  EXPECT_EQ(GetHandleSize(data.get()), 0);
  // Without a data handle nothing is read, and the sample's size is still known.
  EXPECT_EQ(GetMediaSample(open.media(1), nullptr, 0, &size, 100, nullptr, nullptr, nullptr, nullptr, 1, nullptr,
                           nullptr),
            noErr);
  EXPECT_EQ(size, 1);
}

// The description handle of media 1 of a one-track movie.
std::vector<uint8_t> descriptionOf(const TrackLayout& track, OSErr& error) {
  testmovie::Movie layout;
  layout.tracks = {track};
  OpenMovie open(testmovie::write("description.mov", layout));
  EXPECT_TRUE(open.opened());
  qt::UniqueHandle handle(NewHandle(0));
  GetMediaSampleDescription(open.media(1), 1, reinterpret_cast<SampleDescriptionHandle>(handle.get()));
  // Read right after the call it belongs to, before another toolbox call can change it.
  error = GetMoviesError();
  // Copies the bytes out, because the handle is released when this function returns.
  return std::vector<uint8_t>(*handle, *handle + GetHandleSize(handle.get()));
}

// Copies the start of the bytes into a zeroed record, which avoids reading a struct through a
// pointer to unaligned bytes. If there are too few bytes the test fails, but the copy stays within
// them and the remaining fields are 0.
template <class Record>
Record recordIn(const std::vector<uint8_t>& bytes) {
  Record record{};
  EXPECT_GE(bytes.size(), sizeof record);
  std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof record));
  return record;
}

// A complete 'fiel' atom: a 32-bit size of 10, the type, and two bytes of content. Its size is
// what the expected description sizes below add.
const std::vector<uint8_t> kField = {0, 0, 0, 10, 'f', 'i', 'e', 'l', 1, 0};
// The content of a 'wave' atom, without its own header: a 12-byte 'frma' naming 'in24', a 10-byte
// 'enda' with the value 1, and an 8-byte terminator of type 0; 30 bytes in all.
const std::vector<uint8_t> kWave = {0, 0, 0, 12, 'f', 'r', 'm', 'a', 'i', 'n', '2', '4',  //
                                    0, 0, 0, 10, 'e', 'n', 'd', 'a', 0, 1,                //
                                    0, 0, 0, 8,  0,   0,   0,   0};
TEST(SampleDescriptionTest, VideoComesAsAnImageDescriptionThenItsExtensions) {
  TrackLayout track = testmovie::video(600, 1, 20, 190, 240, "Animation");
  VideoSampleEntry fields;
  fields.width = 190;
  fields.height = 240;
  fields.compressorName = "Animation";
  fields.depth = 32;
  fields.extensions = kField;
  AtomWriter writer;
  AtomBuffer buf(writer);
  // readWrite works on whatever the buffer wraps; here that is a writer, so the fields are
  // serialized, and writer.take() then hands over the bytes as the body of the description.
  ASSERT_TRUE(fields.readWrite(buf));
  track.descriptions = {{fourcc("rle "), 1, writer.take()}};
  OSErr error = noErr;
  const std::vector<uint8_t> bytes = descriptionOf(track, error);
  ASSERT_EQ(error, noErr);
  const ImageDescription d = recordIn<ImageDescription>(bytes);
  // The fixed part of an ImageDescription is 86 bytes and the extensions follow it directly, so
  // with the 10 bytes of 'fiel' the size is 96. The extensions are compared from byte 86 for the
  // same reason.
  EXPECT_EQ(d.idSize, int32_t(86 + kField.size()));
  EXPECT_EQ(bytes.size(), size_t(d.idSize));
  EXPECT_EQ(d.cType, fourcc("rle "));
  EXPECT_EQ(d.dataRefIndex, 1);
  EXPECT_EQ(d.width, 190);
  EXPECT_EQ(d.height, 240);
  // 72 dpi in 16.16 fixed point (0x48 is 72).
  EXPECT_EQ(d.hRes, 0x00480000);
  EXPECT_EQ(d.depth, 32);
  EXPECT_EQ(d.clutID, -1);
  // The name is a Pascal string: the first byte is its length and the characters follow.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.name + 1), d.name[0]), "Animation");
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 86, bytes.end()), kField);
}

TEST(SampleDescriptionTest, SoundComesInItsStoredVersion) {
  SoundSampleEntry v1 = testmovie::version1Fields(3);
  v1.bytesPerFrame = 6;
  v1.bytesPerSample = 2;
  v1.extensions = testatoms::makeAtom("wave", kWave);
  OSErr error = noErr;
  std::vector<uint8_t> bytes =
      descriptionOf(testmovie::sound(44100, 10, testmovie::soundDescription(fourcc("in24"), v1)), error);
  ASSERT_EQ(error, noErr);
  const SoundDescriptionV1 d1 = recordIn<SoundDescriptionV1>(bytes);
  // 52 bytes are the 36 of a version 0 description plus the four 32-bit fields that version 1
  // adds. The 'wave' atom comes after them unchanged.
  EXPECT_EQ(d1.desc.descSize, int32_t(52 + v1.extensions.size()));
  EXPECT_EQ(d1.desc.dataFormat, fourcc("in24"));
  EXPECT_EQ(d1.desc.version, 1);
  EXPECT_EQ(d1.desc.numChannels, 2);
  // The rate is 16.16 fixed point. 44100 << 16 does not fit a signed 32-bit integer, so the
  // literal has to be unsigned.
  EXPECT_EQ(d1.desc.sampleRate, 44100u << 16);
  EXPECT_EQ(d1.bytesPerFrame, 6u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 52, bytes.end()), v1.extensions);

  SoundSampleEntry v2 = testmovie::version2Fields(96000, 2, 24);
  v2.sizeOfStructOnly = 80;  // eight bytes of padding before the extensions
  v2.extensions = kField;
  bytes = descriptionOf(testmovie::sound(96000, 10, testmovie::soundDescription(fourcc("lpcm"), v2)),
                                            error);
  ASSERT_EQ(error, noErr);
  const SoundDescriptionV2 d2 = recordIn<SoundDescriptionV2>(bytes);
  // The padding is not passed on: the stored struct size of 80 comes back as 72, the extensions
  // start at byte 72, and the total is 72 + 10 = 82. A caller can thus find the extensions at
  // sizeOfStructOnly.
  EXPECT_EQ(d2.descSize, int32_t(72 + kField.size()));
  EXPECT_EQ(d2.always3, 3);
  EXPECT_EQ(d2.sizeOfStructOnly, 72u);
  EXPECT_EQ(d2.audioSampleRate, 96000.0);
  EXPECT_EQ(d2.numAudioChannels, 2u);
  EXPECT_EQ(d2.constBitsPerChannel, 24u);
  EXPECT_EQ(d2.always7F000000, 0x7F000000);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 72, bytes.end()), kField);
}

TEST(SampleDescriptionTest, OtherMediaGetTheCommonFieldsAndTheStoredBytes) {
  OSErr error = noErr;
  const std::vector<uint8_t> bytes = descriptionOf(testmovie::timecode(600, 100), error);
  ASSERT_EQ(error, noErr);
  const SampleDescription d = recordIn<SampleDescription>(bytes);
  // 16 bytes of fields common to all descriptions (size, format, reserved bytes, data reference
  // index), then the 18 bytes stored for the timecode, which are not interpreted.
  EXPECT_EQ(d.descSize, 16 + 18);
  EXPECT_EQ(d.dataFormat, fourcc("tmcd"));
  EXPECT_EQ(bytes.size(), size_t(d.descSize));
}

TEST(SampleDescriptionTest, BadRequestsAndShortDescriptionsFail) {
  // A version 0 sound description needs 20 bytes after the common 16; this one has 10. The video
  // body below is likewise cut to 40 of the 70 bytes that an image description needs. Each kind
  // has its own error code.
  TrackLayout shortSound = testmovie::sound(44100, 10, {fourcc("twos"), 1, std::vector<uint8_t>(10, 0)});
  TrackLayout shortVideo = testmovie::video(600, 1, 20);
  shortVideo.descriptions[0].body.resize(40);
  OSErr error = noErr;
  descriptionOf(shortSound, error);
  EXPECT_EQ(error, invalidSampleDescription);
  descriptionOf(shortVideo, error);
  EXPECT_EQ(error, badImageDescription);

  testmovie::Movie layout;
  layout.tracks = {testmovie::video(600, 1, 20)};
  OpenMovie open(testmovie::write("requests.mov", layout));
  ASSERT_TRUE(open.opened());
  qt::UniqueHandle handle(NewHandle(0));
  const auto description = reinterpret_cast<SampleDescriptionHandle>(handle.get());
  // Indexes start at 1 and the media has one description, so 0 and 2 are the nearest invalid ones
  // on either side.
  for (const long index : {0L, 2L}) {
    GetMediaSampleDescription(open.media(1), index, description);
    EXPECT_EQ(GetMoviesError(), invalidSampleDescIndex) << index;
  }
  GetMediaSampleDescription(nullptr, 1, description);
  EXPECT_EQ(GetMoviesError(), invalidMedia);
  // The handle was shared by all the failed requests, so this shows that none of them resized it.
  EXPECT_EQ(GetHandleSize(handle.get()), 0);
}

// A handle holding a version 0 sound description followed by `extensions`.
qt::UniqueHandle soundDescriptionHandle(const std::vector<uint8_t>& extensions) {
  // descSize counts the extensions too: they are located from the end of the fixed fields up to
  // that size.
  SoundDescription fields{};
  fields.descSize = int32_t(sizeof fields + extensions.size());
  fields.dataFormat = fourcc("twos");
  qt::UniqueHandle handle(NewHandle(Size(sizeof fields + extensions.size())));
  std::memcpy(*handle, &fields, sizeof fields);
  // An empty vector may have a null data pointer, which memcpy must not be given even for 0 bytes.
  if (!extensions.empty()) std::memcpy(*handle + sizeof fields, extensions.data(), extensions.size());
  return handle;
}

TEST(SoundDescriptionExtensionTest, GivesThePayloadOfTheAtomAsked) {
  std::vector<uint8_t> lying = testatoms::makeAtom("wave", kWave);
  // The size is big-endian, so byte 3 is its lowest: the true 38 (8 of header, 30 of content)
  // becomes 200, more than the handle has after the fixed fields.
  lying[3] = 200;  // claims more than the description holds
  const struct {
    const char* name;
    std::vector<uint8_t> extensions;
    OSErr result;
  } cases[] = {
      {"a 'wave' after another atom", [] {
         // The 'chan' atom in front must be stepped over by its size to reach the 'wave'.
         std::vector<uint8_t> both = testatoms::makeAtom("chan", {0, 0, 0, 0});
         const std::vector<uint8_t> wave = testatoms::makeAtom("wave", kWave);
         both.insert(both.end(), wave.begin(), wave.end());
         return both;
       }(),
       noErr},
      {"no extensions", {}, userDataItemNotFound},
      {"a 'wave' that claims more bytes than there are", lying, userDataItemNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qt::UniqueHandle description = soundDescriptionHandle(c.extensions);
    Handle extension = nullptr;
    EXPECT_EQ(GetSoundDescriptionExtension(reinterpret_cast<SoundDescriptionHandle>(description.get()), &extension,
                                           siDecompressionParams),
              c.result);
    // The call returns a new handle that the caller has to dispose of. Taking ownership before the
    // checks releases it even when one of them ends the test early.
    qt::UniqueHandle owned(extension);
    if (c.result != noErr) {
      EXPECT_EQ(extension, nullptr);
      continue;
    }
    ASSERT_NE(extension, nullptr);
    // The result is the atom's content alone: its 8 bytes of size and type are left off.
    EXPECT_EQ(std::vector<uint8_t>(*extension, *extension + GetHandleSize(extension)), kWave);
  }
  // 20 bytes cannot hold even the 36 fixed ones. That is a bad parameter, unlike a valid
  // description without the atom asked for, which gives userDataItemNotFound.
  qt::UniqueHandle tooShort(NewHandle(20));
  Handle extension = nullptr;
  EXPECT_EQ(GetSoundDescriptionExtension(reinterpret_cast<SoundDescriptionHandle>(tooShort.get()), &extension,
                                         siDecompressionParams),
            paramErr);
  EXPECT_EQ(GetSoundDescriptionExtension(nullptr, &extension, siDecompressionParams), paramErr);
}

TEST(UserDataTest, ItemsComeOutAsStored) {
  testmovie::Movie layout;
  // The two names have another item between them, so index 2 finds "two" only if the index counts
  // items of the asked type and not places in the list.
  layout.userData = {{fourcc("name"), {'o', 'n', 'e'}}, {fourcc("play"), {2}}, {fourcc("name"), {'t', 'w', 'o'}}};
  TrackLayout track = testmovie::video(600, 1, 20);
  track.userData = {{fourcc("name"), {'t', 'r', 'k'}}};
  layout.tracks = {track};
  OpenMovie open(testmovie::write("user_data.mov", layout));
  ASSERT_TRUE(open.opened());
  UserData list = GetMovieUserData(open.movie());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(CountUserDataType(list, fourcc("name")), 2);
  EXPECT_EQ(CountUserDataType(list, fourcc("ctyp")), 0);
  const struct {
    OSType type;
    long index;
    long size;
    OSErr result;
    std::string data;
  } cases[] = {
      {fourcc("name"), 0, 3, noErr, "one"},  // 0 names the first item too
      {fourcc("name"), 1, 3, noErr, "one"},
      {fourcc("name"), 2, 3, noErr, "two"},
      {fourcc("name"), 2, 2, noErr, "twx"},  // the first bytes only
      {fourcc("name"), 3, 3, userDataItemNotFound, "xxx"},
      {fourcc("name"), 1, 4, paramErr, "xxx"},  // more than the item holds
      {fourcc("ctyp"), 0, 3, userDataItemNotFound, "xxx"},
  };
  for (const auto& c : cases) {
    // Filled with 'x' so that bytes the call did not write stay visible: 2 bytes of "two" leave
    // "twx", and a failed call must leave "xxx".
    char buffer[5] = "xxxx";
    EXPECT_EQ(GetUserDataItem(list, buffer, c.size, c.type, c.index), c.result) << c.index;
    EXPECT_EQ(std::string(buffer, 3), c.data) << c.index;
  }
  char trackName[3] = {};
  // Items carry no closing zero, so the three bytes fill the array and the string below is built
  // with an explicit length. The track's list is separate from the movie's, though both have a
  // 'name'.
  EXPECT_EQ(GetUserDataItem(GetTrackUserData(open.track(1)), trackName, 3, fourcc("name"), 1), noErr);
  EXPECT_EQ(std::string(trackName, 3), "trk");
  EXPECT_EQ(GetMovieUserData(nullptr), nullptr);
  EXPECT_EQ(GetMoviesError(), invalidMovie);
}

// An item is found only by adding up the sizes before it. Once the size of 'play' is wrong, the
// position of 'AllF' is unknown, so it is lost too although its own bytes are intact.
TEST(UserDataTest, AnItemThatRunsPastItsListEndsIt) {
  testmovie::Movie layout;
  layout.userData = {{fourcc("name"), {'o', 'n', 'e'}}, {fourcc("play"), {2}}, {fourcc("AllF"), {1}}};
  layout.tracks = {testmovie::video(600, 1, 20)};
  std::vector<uint8_t> bytes = testmovie::bytes(layout);
  testatoms::putU32(bytes, testatoms::atomOffset(bytes, "play"), 0x7FFFFFF0);
  OpenMovie open(testfiles::writeScratchFile("user_data_past_end.mov", bytes));
  // A damaged list does not keep the movie from opening.
  ASSERT_TRUE(open.opened());
  UserData list = GetMovieUserData(open.movie());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(CountUserDataType(list, fourcc("name")), 1);  // read before the item that does not fit
  EXPECT_EQ(CountUserDataType(list, fourcc("play")), 0);
  EXPECT_EQ(CountUserDataType(list, fourcc("AllF")), 0);
}

TEST(MediaHandlerTest, NamesTheMediaOfTheTypesItKnows) {
  testmovie::Movie layout;
  TrackLayout other = testmovie::timecode(600, 100);
  // Changes only the media type, giving a track of a type without a name of its own. It still has
  // a handler, and the name comes back empty with no error.
  other.mediaType = fourcc("meta");
  layout.tracks = {testmovie::video(600, 1, 20), testmovie::sound(44100, 1, testmovie::soundDescription(fourcc("twos"), 1, 16, 44100)),
                 testmovie::timecode(600, 100), other};
  OpenMovie open(testmovie::write("handlers.mov", layout));
  ASSERT_TRUE(open.opened());
  const char* expected[] = {"Video", "Sound", "Timecode", ""};
  for (size_t number = 1; number <= 4; ++number) {
    // The first byte is a Pascal string's length. Starting it at 99 shows that the empty name for
    // the last track is really written and not just left over.
    Str255 name = {99};
    long language = -1;
    EXPECT_EQ(MediaGetName(GetMediaHandler(open.media(number)), name, 0, &language), noErr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(name + 1), name[0]), expected[number - 1]);
    EXPECT_EQ(language, 0);
  }
  EXPECT_EQ(GetMediaHandler(nullptr), nullptr);
  Str255 name;
  EXPECT_EQ(MediaGetName(nullptr, name, 0, nullptr), paramErr);
}

// Gestalt knows the QuickTime selector only between InitializeQTML and TerminateQTML, so the same
// question is asked before and after the start.
TEST(GestaltTest, QuickTimeAnswersWhileTheMediaLayerIsStarted) {
  // The layer's state is shared by the whole process. If an earlier test had left it started, the
  // first answer below would be wrong for a reason that has nothing to do with Gestalt.
  ASSERT_EQ(qt::mediaLayerCounts().qtml, 0);
  int32_t answer = 0;
  EXPECT_EQ(Gestalt(gestaltQuickTimeVersion, &answer), gestaltUndefSelectorErr);
  ASSERT_EQ(InitializeQTML(0), noErr);
  EXPECT_EQ(Gestalt(gestaltQuickTimeVersion, &answer), noErr);
  EXPECT_EQ(answer, 0x07798000);
  // Starting the layer adds the QuickTime selector alone here; another one stays undefined.
  EXPECT_EQ(Gestalt(fourcc("sysv"), &answer), gestaltUndefSelectorErr);
  EXPECT_EQ(Gestalt(gestaltQuickTimeVersion, nullptr), paramErr);
  // Balances InitializeQTML for the tests that follow. The checks since then are EXPECTs, which do
  // not leave the function, so a failure among them still reaches this call.
  TerminateQTML();
}

}  // namespace
