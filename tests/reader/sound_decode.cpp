// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tests/reader/sound_decode.h"

#include "reader/movie_reader.h"
#include "tests/support/open_movie.h"
#include "tests/support/probe.h"

// Decodes a movie's sound in two ways for comparison: decodeSound drains the reader's stream block
// by block, and ffmpegPresentedSound captures ffmpeg's output. The first opens the movie, picks a
// sound track, starts the stream, requests blocks until the end and stops it, returning early
// without an open movie or sound track.
DecodedSound decodeSound(const std::string& path, size_t maxRequests) {
  DecodedSound decoded;
  OpenMovie movie(path);
  decoded.opened = movie.opened();
  if (!decoded.opened) return decoded;
  MovieReader& reader = movie.reader();
  reader.clearStatus();
  for (int32_t number = 1; size_t(number) <= reader.movieTracks().size(); ++number) {
    TrackInfo track;
    // Later matches overwrite earlier ones, so the last sound track wins.
    if (reader.readTrackInfo(track, number) == 0 && track.kind == SoundTrackKind) decoded.track = track;
  }
  if (decoded.track.kind != SoundTrackKind) return decoded;
  decoded.startResult = reader.startAudio(decoded.track.trackNumber);
  if (decoded.startResult == 0) {
    std::vector<uint8_t> block(QTPLUGIN_SOUND_BLOCK_BYTES_8BIT);
    for (size_t request = 0; request < maxRequests; ++request) {
      int32_t size = 0;
      int64_t position = 0;
      decoded.endResult = reader.nextAudioBlock(block.data(), &size, &position);
      if (decoded.endResult == 1) break;
      // Other failures add no data but still use up a request, so the loop stays bounded.
      if (decoded.endResult != 0) continue;
      decoded.pcm.insert(decoded.pcm.end(), block.begin(), block.begin() + size);
      decoded.blockSizes.push_back(size);
      decoded.blockFirstFrames.push_back(reader.lastSoundBlock().firstFrame);
    }
  }
  // Also reached when startAudio failed.
  reader.stopAudio();
  return decoded;
}

std::vector<uint8_t> ffmpegPresentedSound(const std::string& path) {
  const std::string text = probe::run("ffmpeg -nostdin -v error -i '" + path +
                                      "' -map 0:a:0 -af aresample=async=1:min_hard_comp=0:first_pts=0 -f s16le - "
                                      "2>/dev/null");
  return {text.begin(), text.end()};
}
