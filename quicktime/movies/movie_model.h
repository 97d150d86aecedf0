// SPDX-License-Identifier: LGPL-2.1-or-later
// What a movie, its tracks and their media hold inside the Movie Toolbox.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "quicktime/file/byte_source.h"
#include "quicktime/file/movie_file_writer.h"
#include "quicktime/file/movie_atoms.h"
#include "quicktime/movies/display_order.h"
#include "quicktime/movies/edit_list.h"
#include "quicktime/movies/movies.h"
#include "quicktime/movies/sample_table.h"
#include "quicktime/movies/sample_table_writer.h"

class TrackDrawing;
struct TrackDrawingDelete {
  void operator()(TrackDrawing* drawing) const;
};

struct UserDataRecord {
  std::vector<UserDataItem> items;
};
using UserData = UserDataRecord*;

struct MediaRecord {
  TrackRecord* track = nullptr;
  FourCharCode mediaType = 0;  // the handler's subtype: 'vide', 'soun', 'tmcd', ...
  FourCharCode handlerManufacturer = 0;
  std::string handlerName;
  TimeScale timeScale = 0;
  uint64_t duration = 0;
  uint16_t language = 0;
  std::vector<SampleDescriptionEntry> descriptions;
  SampleTable samples;
  DisplayOrder displayOrder;  // of `samples`
  // A media made for writing: the samples added so far, and whether edits are open.
  std::unique_ptr<SampleTableWriter> addedSamples;
  bool editing = false;
  std::vector<uint8_t> lastDescriptionRecord;  // the record of the last description added, as given
};

struct TrackRecord {
  MovieRecord* movie = nullptr;
  uint32_t id = 0;
  uint32_t flags = 0;  // tkhd flags
  uint64_t duration = 0;  // movie time scale
  int16_t layer = 0;
  int16_t alternateGroup = 0;
  int16_t volume = 0;
  Matrix matrix = kIdentityMatrix;
  Fixed width = 0;
  Fixed height = 0;
  EditList edits;
  std::unique_ptr<MediaRecord> media;  // null for a track without media
  UserDataRecord userData;
  std::unique_ptr<TrackDrawing, TrackDrawingDelete> drawing;  // made by the first MoviesTask that draws it

  bool enabled() const { return (flags & TrackHeaderAtom::kEnabled) != 0; }
};

// How a movie being written keeps its resource in the file up to date.
struct ResourceUpdates {
  uint64_t periodMs = 0;  // of media time between updates; 0: none
  uint64_t nextMs = 0;    // the media time, in ms, that the next update waits for
  bool spaceReserved = false;
};

struct MovieRecord {
  TimeScale timeScale = 600;
  uint64_t duration = 0;
  Fixed preferredRate = kFixedOne;
  int16_t preferredVolume = 0x0100;
  Matrix matrix = kIdentityMatrix;
  bool active = false;
  std::vector<std::unique_ptr<TrackRecord>> tracks;
  UserDataRecord userData;
  int64_t currentTime = 0;
  Fixed rate = 0;
  CGrafPtr world = nullptr;  // null: the screen
  TrackRecord* drawnTrack = nullptr;  // null: every enabled video track
  GDHandle device = nullptr;
  // The file the media data is read from; shared so that the movie outlives CloseMovieFile.
  std::shared_ptr<const ByteSource> dataSource;
  // A movie made with its file by CreateMovieFile: where its samples are written.
  std::shared_ptr<MovieFileWriter> dataFile;
  ResourceUpdates updates;
};

namespace qt {

// Builds the toolbox's movie from a parsed movie resource, whose samples are
// read from `dataSource`; its size bounds the sample tables. Lack of memory
// throws bad_alloc.
std::unique_ptr<MovieRecord> buildMovie(const MovieAtom& atoms, std::shared_ptr<const ByteSource> dataSource);

// The movie resource of a movie made for writing, with the samples added to
// its media so far (a track whose media was given none is left out); `name` (length-prefixed, or null) becomes its 'name' user
// data item. invalidMovie when something does not fit its atoms.
[[nodiscard]] OSErr movieAtomFor(const MovieRecord& movie, ConstStr255Param name, MovieAtom& atom);

// Adds the samples of the file's movie fragments, those that agree with the
// movie, to its media (at most `samplesLeft` of them, which it lessens). A
// fragment that cannot be read counts as absent. Lack of memory throws bad_alloc.
void addMovieFragments(const MovieExtendsAtom& extends, const ByteSource& file, MovieRecord& movie,
                       uint64_t& samplesLeft);

// Indexes the display order of the media's samples; one that cannot be
// indexed leaves the media without samples and gives DisplayOrder::build's
// error; lack of memory throws bad_alloc and leaves it without samples too.
[[nodiscard]] OSErr orderSamples(MediaRecord& media);

// Indexes the media's samples from `table` (at most `samplesLeft` of them)
// and their display order. A table that cannot be indexed leaves the media
// without samples and gives SampleTable::build's error, or invalidSampleTable
// for a display order beyond the bound; lack of memory throws bad_alloc and
// leaves it without samples too.
[[nodiscard]] OSErr indexSamples(MediaRecord& media, const SampleTableAtom& table, uint64_t fileSize,
                                 uint64_t samplesLeft = std::numeric_limits<uint64_t>::max());

// The media time between updates of the resource of a movie being written,
// in ms: QTPLUGIN_UPDATE_SECONDS (decimal seconds, at most a day; 0 for no
// updates), else kDefaultUpdateSeconds.
inline constexpr uint64_t kDefaultUpdateSeconds = 2;
uint64_t resourceUpdatePeriodMs();

// Before a movie's first sample is added (`media` its media, `count` and
// `duration` those of AddMediaSample): reserves space in the file for its
// resource, sized from the rates of its media. A movie without updates, or
// whose space could not be reserved, is written without.
void reserveResourceSpace(MovieRecord& movie, const MediaRecord& media, uint32_t count, uint32_t duration);
// After a sample is added: once the media written reach the next update time
// (the first update comes with the first sample), the movie's resource as it
// stands is written into the reserved space. A resource that could not be
// written ends the updates and leaves the previous one in the file.
void updateResource(MovieRecord& movie);

// Records the result of the current toolbox call for GetMoviesError() and returns it.
OSErr setMoviesError(OSErr result);

// Converts a 64-bit time to the 32-bit values the toolbox calls return, saturating.
TimeValue clampTimeValue(uint64_t time);
TimeValue64 clampTimeValue64(uint64_t time);

}  // namespace qt
