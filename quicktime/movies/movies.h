// SPDX-License-Identifier: LGPL-2.1-or-later
// The Movie Toolbox: movie files, movies, tracks and media.
// Calls without a result code record it for GetMoviesError().
#pragma once

#include <cstdint>

#include "quicktime/core/mac_types.h"
#include "quicktime/image/graphics_port.h"

struct MovieRecord;
struct TrackRecord;
struct MediaRecord;
using Movie = MovieRecord*;
using Track = TrackRecord*;
using Media = MediaRecord*;

// A file specification; with volume 0 and directory 0 the name is a full path.
struct FSSpec {
  int16_t vRefNum = 0;
  int32_t parID = 0;
  Str255 name = {0};
};

constexpr int8_t fsCurPerm = 0, fsRdPerm = 1, fsWrPerm = 2, fsRdWrPerm = 3;
constexpr int16_t newMovieActive = 1 << 0, newMovieDontResolveDataRefs = 1 << 1;
constexpr int16_t movieInDataForkResID = -1;
constexpr OSType kUserDataName = 0x6E616D65;  // 'name': the movie's name

OSErr FSMakeFSSpec(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName, FSSpec* spec);

OSErr OpenMovieFile(const FSSpec* fileSpec, int16_t* resRefNum, int8_t permission);
// Closes a movie file; for a file being written, reports whether every write reached it.
OSErr CloseMovieFile(int16_t resRefNum);
OSErr NewMovieFromFile(Movie* theMovie, int16_t resRefNum, int16_t* resId, unsigned char* resName,
                       int16_t newMovieFlags, bool* dataRefWasChanged);
void DisposeMovie(Movie theMovie);

OSErr GetMoviesError();

long GetMovieTrackCount(Movie theMovie);
Track GetMovieIndTrack(Movie theMovie, long index);  // tracks are numbered from 1
Media GetTrackMedia(Track theTrack);
Movie GetTrackMovie(Track theTrack);
Track GetMediaTrack(Media theMedia);

// Times are 64-bit inside the toolbox. The 32-bit calls give a time past
// their range as 2^31 - 1; the 64-bit forms beside them give it whole.
TimeScale GetMovieTimeScale(Movie theMovie);
TimeValue GetMovieDuration(Movie theMovie);
TimeValue64 GetMovieDuration64(Movie theMovie);
long GetTrackID(Track theTrack);
TimeValue GetTrackDuration(Track theTrack);
TimeValue64 GetTrackDuration64(Track theTrack);
bool GetTrackEnabled(Track theTrack);
TimeScale GetMediaTimeScale(Media theMedia);
TimeValue GetMediaDuration(Media theMedia);
TimeValue64 GetMediaDuration64(Media theMedia);
// The sum of the media's sample durations, its decode time line's length.
TimeValue64 GetMediaDecodeDuration(Media theMedia);
// The earliest time at which a sample of the media starts to show, its decode
// time plus its composition offset: where its display time line starts. 0 for
// a media without samples, and with memFullErr when the display order does not
// fit in memory.
TimeValue64 GetMediaDisplayStartTime(Media theMedia);
long GetMediaSampleCount(Media theMedia);
long GetMediaSampleDescriptionCount(Media theMedia);
void GetMediaHandlerDescription(Media theMedia, OSType* mediaType, unsigned char* creatorName,
                                OSType* creatorManufacturer);

// ---- User data: items come out in stored byte order, first byte first.
struct UserDataRecord;
using UserData = UserDataRecord*;

UserData GetMovieUserData(Movie theMovie);
UserData GetTrackUserData(Track theTrack);
// Copies the first `size` bytes of item `index` (from 1; 0 also means the first)
// of type `udType` into `data`. userDataItemNotFound when there is no such item;
// paramErr, copying nothing, when the item holds fewer than `size` bytes.
OSErr GetUserDataItem(UserData theUserData, void* data, long size, OSType udType, long index);
short CountUserDataType(UserData theUserData, OSType udType);

// ---- The movie's box and its tracks by type.
// The union of the boxes of the enabled tracks that have a size, each track's
// width and height taken through its matrix, then through the movie's matrix.
void GetMovieBox(Movie theMovie, Rect* boxRect);

enum : long { movieTrackMediaType = 1 << 0, movieTrackCharacteristic = 1 << 1, movieTrackEnabledOnly = 1 << 2 };
constexpr OSType VisualMediaCharacteristic = 0x65796573;  // 'eyes'
constexpr OSType AudioMediaCharacteristic = 0x65617273;   // 'ears'
// The index-th track (from 1) whose media type, or media characteristic with
// movieTrackCharacteristic, is `trackType`; null when there is none.
Track GetMovieIndTrackType(Movie theMovie, long index, OSType trackType, long flags);

// ---- Times through a track's edits, in the movie's time scale.
enum : short {
  nextTimeMediaSample = 1 << 0,
  nextTimeTrackEdit = 1 << 2,
  nextTimeStep = 1 << 4,
  nextTimeEdgeOK = 1 << 14,
};
// The first interesting time after `time` (at it too with nextTimeEdgeOK):
// a sample starting to show (nextTimeMediaSample, nextTimeStep: samples in
// display order) or an edit starting (nextTimeTrackEdit); *interestingTime is
// -1 when there is none. *interestingDuration is how long the sample or edit
// found lasts. Searches go forwards at any rate of 0 or more; a negative rate
// answers -1 with paramErr.
void GetTrackNextInterestingTime(Track theTrack, short interestingTimeFlags, TimeValue time, Fixed rate,
                                 TimeValue* interestingTime, TimeValue* interestingDuration);
// The same over the movie's enabled tracks whose media type is one of the
// `numMediaTypes` in `whichMediaTypes` (all enabled tracks for none): the
// earliest time any of them finds.
void GetMovieNextInterestingTime(Movie theMovie, short interestingTimeFlags, short numMediaTypes,
                                 const OSType* whichMediaTypes, TimeValue time, Fixed rate,
                                 TimeValue* interestingTime, TimeValue* interestingDuration);
// The first decode time after `decodeTime` (at it too with nextTimeEdgeOK) at
// which a sample of the media starts (nextTimeMediaSample), in the media's
// time scale, and how long that sample lasts; -1 when none does. Where the
// decode times leave a gap (between fragments), the first sample after it.
void GetMediaNextInterestingDecodeTime(Media theMedia, short interestingTimeFlags, TimeValue64 decodeTime, Fixed rate,
                                       TimeValue64* interestingDecodeTime, TimeValue64* interestingDecodeDuration);
// How many times the search above finds stepping through the track from its
// start (nextTimeMediaSample | nextTimeEdgeOK, then nextTimeStep), as though
// times had no 32-bit limit: the samples the track shows, counted over the
// media's runs of display times and the track's edits, without a search per
// sample.
OSErr GetTrackShownSampleCount(Track theTrack, int64_t* count);
// When the sample on show at track time `time` starts and stops showing, in
// units of 1 / `unitsPerSecond` s (1 to 2^32), each rounded once to the
// nearest: its display time (decode time plus composition offset) taken
// through the edit that shows it, exactly, where the interesting-time
// searches round to the movie's time scale. A sample that starts to show
// before the edit starts with it, one that shows past it ends with it.
// invalidTime when nothing shows at `time`; paramErr for a null output or a
// scale out of range.
OSErr GetTrackPresentationTimes(Track theTrack, TimeValue64 time, uint64_t unitsPerSecond, uint64_t* start,
                                uint64_t* end);
// The media time that the track shows at track time `value`; -1 in an empty edit or outside the track.
TimeValue TrackTimeToMediaTime(TimeValue value, Track theTrack);
// The same in 64 bits, for media longer than 2^31 units.
TimeValue64 TrackTimeToMediaDisplayTime(TimeValue64 value, Track theTrack);

// ---- Samples and their descriptions.
// The fields every sample description starts with, in the processor's byte order.
struct SampleDescription {
  int32_t descSize;  // the whole description, its extensions included
  OSType dataFormat;
  int32_t resvd1;
  int16_t resvd2;
  int16_t dataRefIndex;
};
using SampleDescriptionPtr = SampleDescription*;
using SampleDescriptionHandle = SampleDescription**;

enum : short { mediaSampleNotSync = 1 << 0 };

// The sample at media decode time `time`, with as many of the samples after it
// as share its chunk, size and duration, up to `maxNumberOfSamples` (0 or 1:
// one sample). Every output may be null. `dataOut` is resized to the samples'
// bytes and filled from the file (`maxSizeToGrow` limits it when not 0); the
// description handle receives the record that GetMediaSampleDescription gives.
// A sample that does not lie wholly inside the file fails with eofErr.
OSErr GetMediaSample(Media theMedia, Handle dataOut, long maxSizeToGrow, long* size, TimeValue time,
                     TimeValue* sampleTime, TimeValue* durationPerSample, SampleDescriptionHandle sampleDescriptionH,
                     long* sampleDescriptionIndex, long maxNumberOfSamples, long* numberOfSamples,
                     short* sampleFlags);
// The same with 64-bit times, for media longer than 2^31 units: the samples
// from decode time `decodeTime`, their bytes copied into `dataOut` (null: none
// are read), which holds `maxDataSize` bytes; the run is cut to the whole
// packets that fit, and fails with -2030 when not even the first does.
// *displayOffset receives the first sample's composition offset.
using MediaSampleFlags = uint32_t;
OSErr GetMediaSample2(Media theMedia, uint8_t* dataOut, ByteCount maxDataSize, ByteCount* size,
                      TimeValue64 decodeTime, TimeValue64* sampleDecodeTime, TimeValue64* decodeDurationPerSample,
                      TimeValue64* displayOffset, SampleDescriptionHandle sampleDescriptionH,
                      ItemCount* sampleDescriptionIndex, ItemCount maxNumberOfSamples, ItemCount* numberOfSamples,
                      MediaSampleFlags* sampleFlags);
// Resizes `descH` to hold description `index` (from 1): for video an
// ImageDescription, for sound a SoundDescription of the stored version, for
// any other media the SampleDescription fields; the stored bytes after the
// fixed fields (colour table, extension atoms) follow as they are in the file.
void GetMediaSampleDescription(Media theMedia, long index, SampleDescriptionHandle descH);

// ---- Media handlers.
// The component that handles a media of one type; media of unknown types get
// the base handler, which has no media name of its own.
struct MediaHandlerComponent;
using MediaHandler = const MediaHandlerComponent*;
using ComponentResult = int32_t;

MediaHandler GetMediaHandler(Media theMedia);
// The name the handler gives its media ("Video", "Sound", ...), length-prefixed
// in `name` (256 bytes); this platform knows the names in one language, which
// it reports in *actualLanguage (0, English) whatever language is asked for.
ComponentResult MediaGetName(MediaHandler mh, unsigned char* name, long requestedLanguage, long* actualLanguage);

// ---- Time, rate and drawing.
struct TimeBaseRecord;
using TimeBase = TimeBaseRecord*;
struct TimeRecord {
  int64_t value = 0;
  TimeScale scale = 0;
  TimeBase base = nullptr;
};

// The movie's current time, in its time scale; `currentTime` (may be null)
// receives it with the scale. Times beyond 32 bits saturate.
TimeValue GetMovieTime(Movie theMovie, TimeRecord* currentTime);
// Moves the movie to `newTime` (a negative time counts as 0); the next
// MoviesTask draws what shows there.
void SetMovieTimeValue(Movie theMovie, TimeValue newTime);
// Movies here never play on their own: the rate is recorded and reported.
void SetMovieRate(Movie theMovie, Fixed rate);
Fixed GetMovieRate(Movie theMovie);
// Where the movie draws; a new movie draws into the screen, which shows nothing.
void SetMovieGWorld(Movie theMovie, CGrafPtr port, GDHandle gdh);
void GetMovieGWorld(Movie theMovie, CGrafPtr* port, GDHandle* gdh);
// Draws into the movie's world what its enabled video tracks show at its
// current time, back layers first. A track's picture fills its box through
// its matrix and the movie's, turned and mirrored as they say: all of the
// coded picture for a box of its size, else its clean aperture (IMX: the rows
// below its blanking), scaled to the box. Only '2vuy' worlds are drawn
// into. A sample that cannot be read or decoded leaves the picture before it
// (black before the first); GetMoviesError() then tells why.
void MoviesTask(Movie theMovie, long maxMilliSecToUse);
// This platform's own: MoviesTask draws only `theTrack`, a video track of the
// movie, enabled or not, in its place in the movie's box, which stays what
// the enabled tracks make it; null draws every enabled video track again, as
// a new movie does. paramErr for a track of another movie or kind.
OSErr SetMovieDrawnTrack(Movie theMovie, Track theTrack);

// ---- Writing movies. Samples go to the movie's file as they are added; the
// movie resource goes after them.
constexpr int32_t createMovieFileDeleteCurFile = INT32_MIN;
constexpr int32_t createMovieFileDontCreateResFile = 1 << 28;
// Creates the movie file `fileSpec` names and a new, empty movie whose samples
// it will hold, and opens the file (*resRefNum). An existing file is emptied
// first, whether or not createMovieFileDeleteCurFile asks for it, so that no
// old byte survives; the movie resource always goes into the data fork.
// The file errors of FileSink::create (fnfErr, permErr, notAFileErr, ioErr),
// bdNamErr for an empty or unusable name, movieToolboxUninitialized before EnterMovies.
OSErr CreateMovieFile(const FSSpec* fileSpec, OSType creator, int16_t scriptTag, int32_t createMovieFileFlags,
                      int16_t* resRefNum, Movie* newmovie);
// A new track at the end of the movie's tracks, enabled, with the given size
// (16.16) and volume (8.8); null with invalidMovie.
Track NewMovieTrack(Movie theMovie, Fixed width, Fixed height, int16_t trackVolume);
// Takes the track, its media and the samples it describes out of the movie
// (the samples' bytes stay in the file, unreferenced).
void DisposeMovieTrack(Track theTrack);
// The track's media, of `mediaType`, counting `timeScale` units a second. Only
// the movie's own file can hold its data: a data reference other than none
// fails with couldNotResolveDataRef. Null with invalidTrack, paramErr (a time
// scale of 0 or less, a track that has a media already).
Media NewTrackMedia(Track theTrack, OSType mediaType, TimeScale timeScale, Handle dataRef, OSType dataRefType);
// Opens and closes the media for adding samples. BeginMediaEdits fails with
// invalidDataRef for a media whose movie has no file to write to;
// EndMediaEdits writes the samples still collected and reports a failed write.
OSErr BeginMediaEdits(Media theMedia);
OSErr EndMediaEdits(Media theMedia);
// Adds `numberOfSamples` samples: `size` bytes of `dataIn` from `inOffset`,
// each lasting `durationPerSample`, described by `sampleDescriptionH` (a
// record as GetMediaSampleDescription gives it; a record equal to the last one
// added reuses its description), sync samples unless `sampleFlags` has
// mediaSampleNotSync. *sampleTime (when not null) receives the first sample's
// media time. editingNotAllowed outside BeginMediaEdits/EndMediaEdits;
// paramErr for bytes outside the handle, no samples or no duration;
// badImageDescription or invalidSampleDescription for a malformed record;
// dskFulErr or ioErr when the file cannot take the samples.
OSErr AddMediaSample(Media theMedia, Handle dataIn, long inOffset, unsigned long size, TimeValue durationPerSample,
                     SampleDescriptionHandle sampleDescriptionH, long numberOfSamples, short sampleFlags,
                     TimeValue* sampleTime);
// Shows `mediaDuration` units of the track's media from `mediaTime` at track
// time `trackStart`, at `mediaRate` (16.16, above 0): a new edit, after an
// empty one when `trackStart` is past the track's end. The edit lasts the media
// duration in the movie's time scale, rounded up. Inserting inside an existing
// edit is not offered (paramErr), nor is a rate of 0 or less, a negative time or
// a media time outside the media (invalidTime).
OSErr InsertMediaIntoTrack(Track theTrack, TimeValue trackStart, TimeValue mediaTime, TimeValue mediaDuration,
                           Fixed mediaRate);
// Writes the movie resource into the file `resRefNum`, the movie's own file:
// everything its media hold, its name (`resName`, length-prefixed, may be
// null) as its 'name' user data item. *resId (when not null) receives
// movieInDataForkResID. A file holds one movie resource: a second one fails
// with paramErr, as does a file that is not the movie's; rfNumErr for a file
// that is not open; the file's errors when the writing fails.
OSErr AddMovieResource(Movie theMovie, int16_t resRefNum, int16_t* resId, ConstStr255Param resName);
