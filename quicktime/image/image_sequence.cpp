// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/image/image_sequence.h"

#include <algorithm>
#include <deque>
#include <new>

#include "quicktime/codecs/video_decoder.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/image/decompression_setup.h"
#include "quicktime/image/held_picture.h"
#include "quicktime/image/picture_drawing.h"

namespace qt {

// Runs one decoder over a series of samples and queues its pictures by tag until they are drawn.
// begin reads the description and opens the decoder; each sample is then written to sampleBuffer
// before decompressFrame, which may add pictures to the queue, and drain adds those left at the
// end. hasPicture discards pictures older than the tag it is asked for, so tags have to be asked
// for in rising order. drawPicture leaves the picture in the queue and either shares it with the
// world or draws it into the pixels.
struct ImageSequence::State {
  std::unique_ptr<codecs::VideoDecoder> decoder;
  std::optional<CleanAperture> aperture;
  codecs::VideoDecoderSetup format;
  std::deque<codecs::DecodedFrame> pictures;
  PictureDrawer drawer;

  const codecs::DecodedFrame* find(int64_t tag) const {
    const auto found = std::find_if(pictures.begin(), pictures.end(),
                                    [tag](const codecs::DecodedFrame& p) { return p.tag() == tag; });
    return found == pictures.end() ? nullptr : &*found;
  }
};

ImageSequence::ImageSequence(std::unique_ptr<State> state) : state_(std::move(state)) {}
ImageSequence::~ImageSequence() = default;

OSErr ImageSequence::begin(const uint8_t* description, size_t size, std::unique_ptr<ImageSequence>& out) {
  out.reset();
  DecompressionSetup setup;
  if (!readDecompressionSetup(description, size, setup)) return badImageDescription;
  std::unique_ptr<State> state(new (std::nothrow) State);
  if (!state) return memFullErr;
  // The decoder opens from the setup before the next lines move the setup into the state; the
  // other way round it would open from a moved-from object.
  if (const OSErr error = codecs::VideoDecoder::open(setup.decoder, state->decoder); error != noErr) return error;
  state->aperture = setup.cleanAperture;
  state->format = std::move(setup.decoder);
  out.reset(new (std::nothrow) ImageSequence(std::move(state)));
  return out ? noErr : memFullErr;
}

uint8_t* ImageSequence::sampleBuffer(size_t size) { return state_->decoder->sampleBuffer(size); }

OSErr ImageSequence::decompressFrame(int64_t tag, bool sync) {
  return state_->decoder->decode(tag, sync, state_->pictures);
}

void ImageSequence::drain() { state_->decoder->drain(state_->pictures); }

void ImageSequence::restart() {
  // Both halves must be emptied: a picture left in the decoder or in the queue could answer to a
  // tag of the new run.
  state_->decoder->reset();
  state_->pictures.clear();
}

bool ImageSequence::hasPicture(int64_t tag) {
  // Stops at the first picture that is not older, relying on display order. With 100, 200 and 300
  // queued, asking for 250 drops 100 and 200 and returns false; passed(250) is then true because
  // of 300.
  std::deque<codecs::DecodedFrame>& pictures = state_->pictures;
  while (!pictures.empty() && pictures.front().tag() < tag) pictures.pop_front();
  return state_->find(tag) != nullptr;
}

bool ImageSequence::passed(int64_t tag) const {
  return std::any_of(state_->pictures.begin(), state_->pictures.end(),
                     [tag](const codecs::DecodedFrame& p) { return p.tag() > tag; });
}

uint8_t* ImageSequence::straightCopyTarget(const PictureOrientation& orientation, GWorldPtr world,
                                          const Rect& place, size_t sampleSize) const {
  PixMapHandle pixels = GetGWorldPixMap(world);
  if (!pixels || (*pixels)->pixelFormat != k2vuyPixelFormat || !orientation.identity() || state_->aperture)
    return nullptr;
  const PixMap& map = **pixels;
  const codecs::VideoDecoderSetup& format = state_->format;
  const int width = place.right - place.left, height = place.bottom - place.top;
  // The place may cover only some of the world's rows, but each in full and without padding, so
  // that a sample can be copied as one block: 720 × 480 needs a stride of 1440 and a sample of
  // 691200 bytes.
  const bool wholeRows = place.left == map.bounds.left && place.right == map.bounds.right &&
                         map.fullRowBytes == long(width) * 2;
  if (format.format != k2vuyPixelFormat || format.width != width || format.height != height || !wholeRows ||
      sampleSize != size_t(width) * 2 * size_t(height))
    return nullptr;
  // GetPixBaseAddr draws any held picture first; otherwise it would later be drawn over the copied
  // sample.
  return reinterpret_cast<uint8_t*>(GetPixBaseAddr(pixels)) + int64_t(place.top - map.bounds.top) * map.fullRowBytes;
}

OSErr ImageSequence::drawPicture(int64_t tag, const PictureOrientation& orientation, GWorldPtr world,
                                 const Rect& place) {
  const codecs::DecodedFrame* picture = state_->find(tag);
  PixMapHandle pixels = GetGWorldPixMap(world);
  if (!picture || !pixels || (*pixels)->pixelFormat != k2vuyPixelFormat) return paramErr;
  PixMap& map = **pixels;
  const int width = place.right - place.left, height = place.bottom - place.top;
  const codecs::PictureView coded = picture->view();
  const bool turned = orientation.swapsSides();
  // The aperture is chosen before turning, so the place's sides are swapped back for a quarter
  // turn: a place 480 wide and 640 high counts as 640 × 480.
  const std::optional<CleanAperture> aperture = shownAperture(
      state_->aperture, state_->format.format, coded.width, coded.height, turned ? height : width, turned ? width : height);
  // A picture that covers the whole world as it is stays with the decoder
  // until the world's pixels are needed.
  const bool wholeWorld = place.left == map.bounds.left && place.top == map.bounds.top &&
                          place.right == map.bounds.right && place.bottom == map.bounds.bottom;
  // The holder is there only after holdPicturesByReference. Pictures that are turned, or that
  // leave part of the world uncovered, must be drawn now.
  if (map.heldPicture && wholeWorld && orientation.identity()) {
    const codecs::PictureView shown = shownPicture(coded, aperture);
    if (HeldPicture::fits(shown, width, height))
      if (codecs::DecodedFrame shared = picture->share()) {
        // Replaces an older held picture without drawing it, which loses nothing because the new
        // one covers every pixel.
        map.heldPicture->hold(std::move(shared), shown);
        return noErr;
      }
  }
  // Fetching the address draws a held picture first, so that a picture covering only part of the
  // world lands on top of it.
  const codecs::PictureTarget target =
      worldTarget(reinterpret_cast<uint8_t*>(GetPixBaseAddr(pixels)), map.fullRowBytes, place.left - map.bounds.left,
                  place.top - map.bounds.top, width, height);
  return state_->drawer.draw(coded, aperture, orientation, target);
}

}  // namespace qt
