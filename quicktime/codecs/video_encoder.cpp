// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/codecs/video_encoder.h"

#include <algorithm>
#include <climits>
#include <cstring>

extern "C" {
#include <libavutil/log.h>
}

#include "quicktime/codecs/codec_threads.h"
#include "quicktime/codecs/ffmpeg_handles.h"
#include "quicktime/codecs/ffmpeg_libraries.h"
#include "quicktime/codecs/jpeg_encoder.h"
#include "quicktime/codecs/packed_422_planes.h"
#include "quicktime/codecs/quality_level.h"
#include "quicktime/codecs/svq3_encoder.h"
#include "quicktime/codecs/video_encoder_table.h"
#include "quicktime/codecs/video_encoders.h"
#include "quicktime/core/result_codes.h"

namespace qt::codecs {
namespace {

// Rows of 'raw ' pictures hold an even number of bytes.
int rawRowBytes(int width) { return (width * 3 + 1) & ~1; }

void appendBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(value >> (8 * i)));
}

// A descriptor of the MPEG-4 systems layer: tag, length in four 7-bit groups, body.
void appendDescriptor(std::vector<uint8_t>& out, uint8_t tag, const std::vector<uint8_t>& body) {
  out.push_back(tag);
  const uint32_t size = uint32_t(body.size());
  // The three upper groups carry the continuation bit even when zero, so the length field is four
  // bytes wide: a body of 200 bytes is written 80 80 81 48. Sizes must fit in 28 bits.
  for (int shift = 21; shift > 0; shift -= 7) out.push_back(uint8_t(0x80 | ((size >> shift) & 0x7F)));
  out.push_back(uint8_t(size & 0x7F));
  out.insert(out.end(), body.begin(), body.end());
}

// 'esds' carrying the encoder's configuration (VOS and VOL headers), as QuickTime and FFmpeg write it.
std::vector<uint8_t> esdsAtom(const uint8_t* config, size_t configSize) {
  std::vector<uint8_t> decoderConfig = {0x20, 0x11};  // MPEG-4 video, visual stream
  appendBigEndian(decoderConfig, 0, 3);               // buffer size
  appendBigEndian(decoderConfig, 0, 4);               // maximum bit rate
  appendBigEndian(decoderConfig, 0, 4);               // average bit rate
  // Descriptors nest, and each length counts what is inside it, so the inner ones must be complete
  // first: 0x05 goes into 0x04, which goes into 0x03.
  appendDescriptor(decoderConfig, 0x05, std::vector<uint8_t>(config, config + configSize));
  std::vector<uint8_t> elementary = {0x00, 0x01, 0x00};  // ES_ID 1, no flags
  appendDescriptor(elementary, 0x04, decoderConfig);
  appendDescriptor(elementary, 0x06, {0x02});  // SL config: predefined MP4
  std::vector<uint8_t> body = {0, 0, 0, 0};    // version and flags
  appendDescriptor(body, 0x03, elementary);
  std::vector<uint8_t> atom;
  // The atom's size counts its own eight bytes of size and type. A 40-byte configuration makes a
  // body of 81 bytes and an atom of 89.
  appendBigEndian(atom, uint32_t(body.size() + 8), 4);
  atom.insert(atom.end(), {'e', 's', 'd', 's'});
  atom.insert(atom.end(), body.begin(), body.end());
  return atom;
}

}  // namespace

struct VideoEncoder::Session {
  VideoEncoderSettings settings;
  const VideoEncoderRow* row = nullptr;
  CodecContextPtr context;  // null for 'raw ', which is only converted, 'SVQ3' and JPEG
  std::unique_ptr<svq3::Encoder> svq3;  // FFmpeg only decodes it: our own encoder
  std::unique_ptr<JpegEncoder> jpeg;    // libjpeg-turbo's, for 'jpeg', 'mjpa' and 'mjpb'
  FramePtr frame;
  PacketPtr packet;
  ScaleContextPtr scale;  // from the 4:2:2 planes to the encoder's input
  // libswscale reads and writes whole vectors past a row's last pixel: the
  // pictures it touches are FFmpeg's own frames, whose rows are padded for it.
  FramePtr planes;        // 4:2:2 planes, for the formats libswscale makes
  FramePtr rgb;           // 'raw ': the picture libswscale makes, copied into rawPicture
  std::vector<uint8_t> rawPicture;  // 'raw ': the picture itself; 'mjpa', 'mjpb': the picture in its field layout; 'SVQ3': the frame
  std::vector<uint8_t> extensions;  // 'esds' of MPEG-4, 'SMI ' of 'SVQ3'
  int64_t pts = 0;

  bool planarYuv420() const { return row->input == AV_PIX_FMT_YUV420P; }
  OSErr openCodec();
  OSErr openScaler(AVPixelFormat target);
  OSErr scale422(const uint8_t* pixels, ptrdiff_t rowBytes, AVFrame& target);
  OSErr fillFrame(const uint8_t* pixels, ptrdiff_t rowBytes);
};

namespace {

// A frame of FFmpeg's own buffers, its rows aligned and padded as its
// libraries need. The padding is read along with the pixels: it starts zero.
FramePtr pictureFrame(AVPixelFormat format, int width, int height) {
  FramePtr frame(av_frame_alloc());
  if (!frame) return nullptr;
  frame->format = format;
  frame->width = width;
  frame->height = height;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
  for (AVBufferRef* buffer : frame->buf)
    if (buffer) std::memset(buffer->data, 0, buffer->size);
  return frame;
}

}  // namespace

OSErr VideoEncoder::Session::openScaler(AVPixelFormat target) {
  if (!loadFfmpeg(FfmpegLibrary::swscale)) return noCodecErr;
  planes = pictureFrame(AV_PIX_FMT_YUV422P, settings.width, settings.height);
  if (!planes) return memFullErr;
  scale.reset(sws_getContext(settings.width, settings.height, AV_PIX_FMT_YUV422P, settings.width, settings.height,
                             target, SWS_BICUBIC, nullptr, nullptr, nullptr));
  return scale ? noErr : codecErr;
}

// Splits the picture into the 4:2:2 planes and has libswscale make `target` of them.
OSErr VideoEncoder::Session::scale422(const uint8_t* pixels, ptrdiff_t rowBytes, AVFrame& target) {
  const Planes in{planes->data[0], planes->data[1], planes->data[2], planes->linesize[0], planes->linesize[1]};
  splitPacked422(pixels, rowBytes, settings.width, settings.height, in, ChromaRows::every, Range::video);
  return sws_scale(scale.get(), planes->data, planes->linesize, 0, settings.height, target.data, target.linesize) ==
                 settings.height
             ? noErr
             : codecErr;
}

OSErr VideoEncoder::Session::openCodec() {
  if (!loadFfmpeg(FfmpegLibrary::avcodec)) return noCodecErr;
  const AVCodec* codec = avcodec_find_encoder(row->codec);
  if (!codec) return noCodecErr;
  context.reset(allocateQuietContext(codec));
  packet.reset(av_packet_alloc());
  if (!context || !packet) return memFullErr;
  AVCodecContext& c = *context;
  c.width = settings.width;
  c.height = settings.height;
  c.pix_fmt = row->input;
  c.time_base = {1, 25};  // the movie keeps the timing; the stream only needs a valid one
  c.max_b_frames = 0;
  c.gop_size = settings.keyFrameRate == 1 ? 1 : settings.keyFrameRate > 1 ? settings.keyFrameRate : 600;
  c.thread_count = row->sliceThreads ? codecThreadCount() : 1;
  c.thread_type = FF_THREAD_SLICE;
  if (row->qualityScale) {
    c.flags |= AV_CODEC_FLAG_QSCALE;
    c.global_quality = quantiserScale(settings.quality) * FF_QP2LAMBDA;
    c.qmin = 1;
  }
  if (row->codec == AV_CODEC_ID_MPEG4) c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(&c, codec, nullptr) < 0) return codecErr;
  if (row->codec == AV_CODEC_ID_MPEG4 && c.extradata_size > 0)
    extensions = esdsAtom(c.extradata, size_t(c.extradata_size));
  frame = pictureFrame(row->input, settings.width, settings.height);
  if (!frame) return memFullErr;
  return planarYuv420() ? noErr : openScaler(row->input);
}

OSErr VideoEncoder::Session::fillFrame(const uint8_t* pixels, ptrdiff_t rowBytes) {
  if (av_frame_make_writable(frame.get()) < 0) return memFullErr;
  if (planarYuv420()) {
    const Planes out{frame->data[0], frame->data[1], frame->data[2], frame->linesize[0], frame->linesize[1]};
    splitPacked422(pixels, rowBytes, settings.width, settings.height, out, ChromaRows::even, Range::video);
    return noErr;
  }
  return scale422(pixels, rowBytes, *frame);
}

VideoEncoder::VideoEncoder(std::unique_ptr<Session> session) : session_(std::move(session)) {}

VideoEncoder::~VideoEncoder() = default;

std::unique_ptr<VideoEncoder> VideoEncoder::open(const VideoEncoderSettings& settings, OSErr& error) {
  error = checkVideoSize(settings.codecType, settings.width, settings.height);
  if (error != noErr) return nullptr;
  auto session = std::make_unique<Session>();
  session->settings = settings;
  session->row = findVideoEncoder(settings.codecType);
  if (session->row->codec == AV_CODEC_ID_SVQ3) {
    session->svq3 = std::make_unique<svq3::Encoder>(settings.width, settings.height,
                                                    svq3::quantiserFor(settings.quality), settings.keyFrameRate);
    session->extensions = session->svq3->descriptionAtom();
  } else if (session->row->codec == AV_CODEC_ID_MJPEG) {
    // FFmpeg's DCT makes the coefficients.
    if (!loadFfmpeg(FfmpegLibrary::avcodec)) {
      error = noCodecErr;
      return nullptr;
    }
    session->jpeg = JpegEncoder::open(settings.width, settings.height, settings.quality);
    error = session->jpeg ? noErr : memFullErr;
  } else if (session->row->codec == AV_CODEC_ID_RAWVIDEO) {
    session->rawPicture.assign(size_t(rawRowBytes(settings.width)) * size_t(settings.height), 0);
    session->rgb = pictureFrame(AV_PIX_FMT_RGB24, settings.width, settings.height);
    error = session->rgb ? session->openScaler(AV_PIX_FMT_RGB24) : memFullErr;
  } else {
    error = session->openCodec();
  }
  if (error != noErr) return nullptr;
  return std::unique_ptr<VideoEncoder>(new VideoEncoder(std::move(session)));
}

OSErr VideoEncoder::encode(const uint8_t* pixels, ptrdiff_t rowBytes, EncodedFrame& out) {
  Session& s = *session_;
  if (!pixels) return paramErr;
  if (s.svq3) {
    bool keyFrame = true;
    s.svq3->encode(pixels, rowBytes, s.rawPicture, keyFrame);
    out = {s.rawPicture.data(), s.rawPicture.size(), keyFrame};
    return noErr;
  }
  if (s.jpeg) {
    if (const OSErr error = s.jpeg->encode(pixels, rowBytes); error != noErr) return error;
    out = {s.jpeg->data(), s.jpeg->size(), true};
    if (s.row->repack) {
      s.row->repack(out.data, out.size, s.rawPicture);
      out = {s.rawPicture.data(), s.rawPicture.size(), true};
    }
    return noErr;
  }
  if (!s.context) {
    if (const OSErr error = s.scale422(pixels, rowBytes, *s.rgb); error != noErr) return error;
    const size_t rowSize = size_t(s.settings.width) * 3, rawRow = size_t(rawRowBytes(s.settings.width));
    for (int y = 0; y < s.settings.height; ++y)
      std::memcpy(s.rawPicture.data() + size_t(y) * rawRow, s.rgb->data[0] + ptrdiff_t(y) * s.rgb->linesize[0],
                  rowSize);
    out = {s.rawPicture.data(), s.rawPicture.size(), true};
    return noErr;
  }
  if (const OSErr error = s.fillFrame(pixels, rowBytes); error != noErr) return error;
  s.frame->pts = s.pts++;
  s.frame->quality = s.context->global_quality;
  av_packet_unref(s.packet.get());
  if (avcodec_send_frame(s.context.get(), s.frame.get()) < 0 ||
      avcodec_receive_packet(s.context.get(), s.packet.get()) < 0)
    return codecErr;
  out = {s.packet->data, size_t(s.packet->size), (s.packet->flags & AV_PKT_FLAG_KEY) != 0};
  return noErr;
}

const VideoEncoderSettings& VideoEncoder::settings() const { return session_->settings; }

size_t VideoEncoder::maxFrameSize() const {
  const Session& s = *session_;
  if (s.svq3) return s.svq3->maxFrameSize();
  if (!s.context && !s.jpeg) return s.rawPicture.size();
  // Even at the finest quantiser a frame stays well below four bytes a pixel.
  return size_t(s.settings.width) * size_t(s.settings.height) * 4 + 65536;
}

const std::vector<uint8_t>& VideoEncoder::descriptionExtensions() const { return session_->extensions; }

const char* VideoEncoder::compressorName() const { return session_->row->name; }

}  // namespace qt::codecs
