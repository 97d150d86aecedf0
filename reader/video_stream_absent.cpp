// Until the video stream is built, a movie's video is not decoded: starting it fails.
#include "reader/movie_reader.h"

int32_t MovieReader::startVideo(const MovieInfo&) { return -1; }

int32_t MovieReader::nextVideoFrame(int32_t, uint8_t*, int32_t*, int32_t*, int32_t*) { return -1; }

int32_t MovieReader::stopVideo() { return 0; }
