#include "quicktime/image/image_sequence.h"

#include <algorithm>
#include <new>

#include "quicktime/core/result_codes.h"

namespace qt {

OSErr ImageSequence::begin(const uint8_t* description, size_t size, std::unique_ptr<ImageSequence>& out) {
  out.reset();
  DecompressionSetup setup;
  if (!readDecompressionSetup(description, size, setup)) return badImageDescription;
  std::unique_ptr<ImageSequence> sequence(new (std::nothrow) ImageSequence);
  if (!sequence) return memFullErr;
  if (const OSErr error = codecs::VideoDecoder::open(setup.decoder, sequence->decoder_); error != noErr) return error;
  sequence->aperture_ = setup.cleanAperture;
  out = std::move(sequence);
  return noErr;
}

void ImageSequence::restart() {
  decoder_->reset();
  pictures_.clear();
}

const codecs::DecodedFrame* ImageSequence::picture(int64_t tag) {
  while (!pictures_.empty() && pictures_.front().tag() < tag) pictures_.pop_front();
  const auto found = std::find_if(pictures_.begin(), pictures_.end(),
                                  [tag](const codecs::DecodedFrame& p) { return p.tag() == tag; });
  return found == pictures_.end() ? nullptr : &*found;
}

bool ImageSequence::passed(int64_t tag) const {
  return std::any_of(pictures_.begin(), pictures_.end(),
                     [tag](const codecs::DecodedFrame& p) { return p.tag() > tag; });
}

OSErr ImageSequence::draw(const codecs::DecodedFrame& picture, const PictureOrientation& orientation,
                          const codecs::PictureTarget& target) {
  return drawer_.draw(picture.view(), aperture_, orientation, target);
}

}  // namespace qt
