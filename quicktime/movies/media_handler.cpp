// SPDX-License-Identifier: LGPL-2.1-or-later
// Media handlers: one component per media type, each with the name it gives its media.
#include <algorithm>
#include <cstring>

#include "quicktime/core/four_char_code.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/movies/movie_model.h"

struct MediaHandlerComponent {
  OSType mediaType;
  const char* mediaName;
};

namespace {

// Searched from the top by media type; a type without a row here falls to kBaseHandler.
constexpr MediaHandlerComponent kHandlers[] = {
    {fourcc("vide"), "Video"},
    {fourcc("soun"), "Sound"},
    {fourcc("tmcd"), "Timecode"},
    {fourcc("text"), "Text"},
    {fourcc("sbtl"), "Subtitle"},
    {fourcc("clcp"), "Closed Caption"},
    {fourcc("sprt"), "Sprite"},
    {fourcc("mpeg"), "MPEG"},
    {fourcc("musi"), "Music"},
    {fourcc("strm"), "Streaming"},
    {fourcc("hint"), "Hint"},
    {fourcc("qtvr"), "QuickTime VR"},
};

// Handles media of every other type; it can give them no name.
constexpr MediaHandlerComponent kBaseHandler = {0, ""};

}  // namespace

// The handler points into static tables, so it stays valid for the life of the process and is not
// released. An unknown media type is no error; null comes back only for a null media.
MediaHandler GetMediaHandler(Media theMedia) {
  qt::setMoviesError(theMedia ? noErr : invalidMedia);
  if (!theMedia) return nullptr;
  const auto found = std::find_if(std::begin(kHandlers), std::end(kHandlers), [theMedia](const auto& handler) {
    return handler.mediaType == theMedia->mediaType;
  });
  return found != std::end(kHandlers) ? found : &kBaseHandler;
}

ComponentResult MediaGetName(MediaHandler mh, unsigned char* name, long /*requestedLanguage*/,
                             long* actualLanguage) {
  if (!mh || !name) return paramErr;
  const size_t length = std::strlen(mh->mediaName);
  // The name is a Pascal string, a length byte and then the characters with no terminator: "Video"
  // is stored as 5 and five letters. The longest name here, "Closed Caption", needs 15 bytes in
  // the caller's buffer, and the base handler writes just a 0.
  name[0] = uint8_t(length);
  std::memcpy(name + 1, mh->mediaName, length);
  if (actualLanguage) *actualLanguage = 0;
  return noErr;
}
