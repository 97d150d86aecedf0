// SPDX-License-Identifier: LGPL-2.1-or-later
// The sound track of the movie being written, from its start to its stop:
// the track and its media, the sound converter from the host's PCM to the
// destination format, the intake of the host's blocks and the description of
// the samples. Its stop releases what its start made; a track that never
// stops has it released by the destructor, and keeps the samples it added.
#pragma once

#include <cstdint>

#include "quicktime/core/mac_types.h"
#include "quicktime/movies/movies.h"
#include "quicktime/sound/sound_compression.h"
#include "writer/sound_block_intake.h"
#include "writer/track_parameters.h"
#include "writer/track_writer.h"

class SoundTrackWriter : public TrackWriter {
 public:
  // `lastError` and `sampleBytesAdded` are the movie writer's: each tested
  // call sets the one, each run of samples added grows the other.
  using TrackWriter::TrackWriter;
  ~SoundTrackWriter();

  // Makes the track in `movie` for `request` and begins the conversion of
  // blocks of about `blockBytes`: 0 with the block length accepted in
  // `blockBytesOut` and its frames in `blockFramesOut`, or -1 after the failed
  // step's message, leaving no track in the movie (`blockFramesOut` may
  // have been set).
  [[nodiscard]] int32_t start(Movie movie, const SoundRequest& request, int32_t& blockFramesOut,
                              int32_t* blockBytesOut, int32_t blockBytes);
  bool converting() const { return started; }
  // One block of the accepted length converted and added; the bytes added in `bytesOut`.
  int32_t addBlock(const uint8_t* samples, int32_t* bytesOut);
  // Ends the conversion and puts the media into the track; blocks go in no more.
  int32_t stop();

 private:
  int32_t beginAudio(Movie movie, const SoundRequest& request, int32_t& blockFramesOut, int32_t* blockBytesOut,
                     int32_t blockBytes);
  int32_t addAudioBlock(const uint8_t* samples, uint32_t frames, int32_t* bytesOut);
  int32_t endAudio();

  [[nodiscard]] bool takeSoundParameters(const SoundRequest& request);
  [[nodiscard]] bool setUpSoundTrack(Movie movie);
  [[nodiscard]] bool openSoundConverter();
  [[nodiscard]] bool readCompressionInfo();
  [[nodiscard]] bool settleBlockSize(int32_t& blockFramesOut, int32_t& acceptedBytes, int32_t blockBytes);
  [[nodiscard]] bool startSoundIntake(int32_t blockBytes);
  // Whether the destination rate needs a version 2 description (65536 Hz and more).
  bool wideRate() const;
  [[nodiscard]] bool makeSoundDescription();
  [[nodiscard]] int32_t addConvertedSound(int32_t* bytesOut);
  void failConversion();
  void releaseSound();
  // As for video: a start that failed leaves no empty track in the movie.
  void discardSoundTrack();

  Track soundTrack = nullptr;
  Media soundMedia = nullptr;
  SoundComponentData sourceFormat{};
  SoundComponentData destFormat{};
  SoundConverter soundConverter = nullptr;
  Handle compressionParams = nullptr;
  CompressionInfo destCompression{};
  uint32_t inputFrames = 0;
  uint32_t outputBytes = 0;
  Ptr outputBuffer = nullptr;
  uint32_t outputFrames = 0;
  Handle soundData = nullptr;
  Handle soundDescription = nullptr;
  // The rates in hertz, which the 16.16 fields cannot hold from 65536 on.
  uint32_t sourceRateHz = 0;
  uint32_t destRateHz = 0;
  SoundBlockIntake soundIntake;
  bool started = false;
};
