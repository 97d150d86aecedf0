// Reading a media's samples and sample descriptions.
#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "quicktime/core/allocation_guard.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/memory/memory_manager.h"
#include "quicktime/movies/description_records.h"
#include "quicktime/movies/movie_model.h"

namespace {

constexpr OSErr maxSizeToGrowTooSmall = -2030;  // QuickTime's code for a sample larger than the caller allows
constexpr uint64_t kMaxHandleSize = uint64_t(std::numeric_limits<Size>::max());

// The samples handed out together: the first, and those after it that lie
// next to it in its chunk with its size, duration and description.
struct SampleRun {
  uint32_t count = 1;
  SampleLocation location;

  uint64_t bytes() const { return uint64_t(location.size) * count; }
};

SampleRun runFrom(const SampleTable& samples, uint32_t first, const SampleLocation& location, long maxSamples) {
  SampleRun run{1, location};
  const uint32_t duration = samples.sampleDuration(first);
  for (uint32_t next = first + 1; long(run.count) < maxSamples && next < samples.sampleCount(); ++next) {
    SampleLocation l;
    if (!samples.locate(next, l) || l.chunk != location.chunk || l.size != location.size ||
        l.descriptionIndex != location.descriptionIndex || samples.sampleDuration(next) != duration)
      break;
    ++run.count;
  }
  return run;
}

// Cuts the run to what `maxSizeToGrow` allows; false when not even one sample fits.
bool fitRun(SampleRun& run, long maxSizeToGrow) {
  if (maxSizeToGrow <= 0 || run.bytes() <= uint64_t(maxSizeToGrow)) return true;
  if (uint64_t(run.location.size) > uint64_t(maxSizeToGrow)) return false;
  run.count = uint32_t(uint64_t(maxSizeToGrow) / run.location.size);
  return true;
}

// Reads the run's bytes into `data`, after checking that they lie inside the file.
OSErr readRun(const MediaRecord& media, const SampleRun& run, Handle data) {
  const ByteSource* file = media.track && media.track->movie ? media.track->movie->dataSource.get() : nullptr;
  if (!file) return couldNotResolveDataRef;
  const uint64_t bytes = run.bytes();
  if (run.location.offset > file->size() || bytes > file->size() - run.location.offset) return eofErr;
  if (bytes > kMaxHandleSize) return memFullErr;
  SetHandleSize(data, Size(bytes));
  if (const OSErr error = MemError(); error != noErr) return error;
  return file->readAt(run.location.offset, *data, size_t(bytes)) ? noErr : ioErr;
}

OSErr copyDescription(const MediaRecord& media, long index, SampleDescriptionHandle descH) {
  const auto handle = reinterpret_cast<Handle>(descH);
  if (!handle) return nilHandleErr;
  if (index < 1 || size_t(index) > media.descriptions.size()) return invalidSampleDescIndex;
  std::vector<uint8_t> record;
  if (const OSErr error = qt::descriptionRecord(media.mediaType, media.descriptions[size_t(index) - 1], record);
      error != noErr)
    return error;
  SetHandleSize(handle, Size(record.size()));
  if (const OSErr error = MemError(); error != noErr) return error;
  std::memcpy(*handle, record.data(), record.size());
  return noErr;
}

template <class T, class V>
void put(T* out, V value) {
  if (out) *out = T(value);
}

}  // namespace

OSErr GetMediaSample(Media theMedia, Handle dataOut, long maxSizeToGrow, long* size, TimeValue time,
                     TimeValue* sampleTime, TimeValue* durationPerSample, SampleDescriptionHandle sampleDescriptionH,
                     long* sampleDescriptionIndex, long maxNumberOfSamples, long* numberOfSamples,
                     short* sampleFlags) {
  if (!theMedia) return qt::setMoviesError(invalidMedia);
  const SampleTable& samples = theMedia->samples;
  uint32_t first = 0;
  SampleLocation location;
  if (!samples.sampleAtTime(time, first)) return qt::setMoviesError(invalidTime);
  if (!samples.locate(first, location)) return qt::setMoviesError(invalidSampleTable);
  SampleRun run = runFrom(samples, first, location, maxNumberOfSamples);
  if (!fitRun(run, maxSizeToGrow)) return qt::setMoviesError(maxSizeToGrowTooSmall);
  if (dataOut) {
    if (const OSErr error = readRun(*theMedia, run, dataOut); error != noErr) return qt::setMoviesError(error);
  }
  if (sampleDescriptionH) {
    if (const OSErr error = qt::guardAllocation(
            [&] { return copyDescription(*theMedia, long(location.descriptionIndex), sampleDescriptionH); });
        error != noErr)
      return qt::setMoviesError(error);
  }
  put(size, std::min(run.bytes(), kMaxHandleSize));
  put(sampleTime, qt::clampTimeValue(samples.sampleTime(first)));
  put(durationPerSample, qt::clampTimeValue(samples.sampleDuration(first)));
  put(sampleDescriptionIndex, location.descriptionIndex);
  put(numberOfSamples, run.count);
  put(sampleFlags, samples.isSync(first) ? 0 : mediaSampleNotSync);
  return qt::setMoviesError(noErr);
}

void GetMediaSampleDescription(Media theMedia, long index, SampleDescriptionHandle descH) {
  qt::setMoviesError(theMedia ? qt::guardAllocation([&] { return copyDescription(*theMedia, index, descH); })
                              : invalidMedia);
}
