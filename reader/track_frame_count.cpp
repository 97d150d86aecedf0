#include "reader/track_frame_count.h"

#include <limits>

int32_t trackFrameCount(Track track) {
  if (!track) return -1;
  int32_t count = 0;
  TimeValue time = 0;
  GetTrackNextInterestingTime(track, nextTimeMediaSample | nextTimeEdgeOK, time, kFixedOne, &time, nullptr);
  while (time >= 0 && count < std::numeric_limits<int32_t>::max()) {
    ++count;
    GetTrackNextInterestingTime(track, nextTimeStep, time, kFixedOne, &time, nullptr);
  }
  return count;
}
