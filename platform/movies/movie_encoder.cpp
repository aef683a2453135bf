/*
 * Writes a movie file through FFmpeg from 32-bit BGRA pictures and interleaved 16-bit sound.
 * Create picks the container, opens an encoder for each stream wanted and writes the header;
 * AddFrame and AddAudio then convert their input to the encoder's format and pass it to Encode,
 * which moves finished packets into the container. Finish drains what the encoders still hold and
 * writes the trailer, so it comes last. Timestamps come from running counts of frames and samples,
 * not from the caller.
 */
#include "platform/movies/movie_encoder.h"

#include <algorithm>
#include <vector>

#include "platform/movies/ffmpeg_library.h"

namespace kve::platform {
namespace {

std::string Text(int code) {
  char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
  Ffmpeg().av_strerror(code, buffer, sizeof buffer);
  return buffer;
}

// Owns the FFmpeg objects it allocates, except the two streams, which belong to format_ and go
// with it. Create can stop halfway: members not reached stay null, which the FFmpeg free calls in
// the destructor accept.
class FfmpegMovieEncoder final : public MovieEncoder {
 public:
  ~FfmpegMovieEncoder() override {
    Ffmpeg().avcodec_free_context(&video_);
    Ffmpeg().avcodec_free_context(&audio_);
    Ffmpeg().av_frame_free(&picture_);
    Ffmpeg().av_frame_free(&sound_);
    Ffmpeg().av_packet_free(&packet_);
    Ffmpeg().sws_freeContext(scale_);
    Ffmpeg().swr_free(&resample_);
    if (format_ != nullptr) {
      // Closed before the context is freed, because pb is a field of that context. The trailer is
      // not written here; that takes Finish.
      if (opened_file_) Ffmpeg().avio_closep(&format_->pb);
      Ffmpeg().avformat_free_context(format_);
    }
  }

  bool Create(const MovieEncoderSettings& settings, std::string& error) {
    // The log level is global to the library, so this silences FFmpeg for its other users in the
    // process too. Failures are reported through error instead.
    Ffmpeg().av_log_set_level(AV_LOG_QUIET);
    settings_ = settings;
    // With no format named, FFmpeg chooses the container from the path's file name, in practice
    // its extension.
    if (Ffmpeg().avformat_alloc_output_context2(&format_, nullptr, nullptr, settings.path.c_str()) <
            0 ||
        format_ == nullptr) {
      error = "no container for " + settings.path;
      return false;
    }
    packet_ = Ffmpeg().av_packet_alloc();
    if (packet_ == nullptr) return Fail(error, "out of memory");
    // A width or sample rate of 0 leaves that stream out. Both streams must exist before the
    // header is written, since the header describes them.
    if (settings.width > 0 && !OpenVideo(error)) return false;
    if (settings.sample_rate > 0 && !OpenAudio(error)) return false;
    // Containers flagged AVFMT_NOFILE do their own input and output, so there is no file to open
    // or, later, to close.
    if ((format_->oformat->flags & AVFMT_NOFILE) == 0) {
      const int opened = Ffmpeg().avio_open(&format_->pb, settings.path.c_str(), AVIO_FLAG_WRITE);
      if (opened < 0) return Fail(error, "cannot write " + settings.path + ": " + Text(opened));
      opened_file_ = true;
    }
    const int header = Ffmpeg().avformat_write_header(format_, nullptr);
    if (header < 0) return Fail(error, "cannot write the header: " + Text(header));
    return true;
  }

  // pixels points at the top row and pitch is the step to the next row down. The picture must have
  // the width and height from the settings, since the converter was built for that size.
  bool AddFrame(const std::uint8_t* pixels, int pitch, std::string& error) override {
    if (video_ == nullptr) return Fail(error, "the movie has no video");
    // The encoder may still hold a reference to the previous picture; this gives picture_ a buffer
    // of its own again, so writing the new one doesn't alter a frame waiting to be encoded.
    if (Ffmpeg().av_frame_make_writable(picture_) < 0) return Fail(error, "out of memory");
    const std::uint8_t* planes[1] = {pixels};
    const int pitches[1] = {pitch};
    Ffmpeg().sws_scale(scale_, planes, pitches, 0, settings_.height, picture_->data,
                       picture_->linesize);
    // The time base is one frame, so the frame number is the timestamp: at 25 frames a second,
    // frame 50 is shown at 2 s.
    picture_->pts = frames_++;
    return Encode(video_, video_stream_, picture_, error);
  }

  // Takes any number of samples; what doesn't fill a whole encoder frame waits in pending_ for the
  // next call or for Finish.
  bool AddAudio(std::span<const std::int16_t> samples, std::string& error) override {
    if (audio_ == nullptr) return Fail(error, "the movie has no sound");
    pending_.insert(pending_.end(), samples.begin(), samples.end());
    return DrainAudio(false, error);
  }

  bool Finish(std::string& error) override {
    // Leftover sound goes in first, then a null frame tells each encoder to give up its delayed
    // packets. They must be in the container before the trailer closes it.
    if (audio_ != nullptr &&
        (!DrainAudio(true, error) || !Encode(audio_, audio_stream_, nullptr, error))) {
      return false;
    }
    if (video_ != nullptr && !Encode(video_, video_stream_, nullptr, error)) return false;
    const int trailer = Ffmpeg().av_write_trailer(format_);
    if (trailer < 0) return Fail(error, "cannot complete the file: " + Text(trailer));
    return true;
  }

  // Gives container, video encoder and sound encoder names, with "-" for a missing stream. Needs a
  // successful Create, as it reads format_ unchecked.
  std::string Describe() const override {
    return std::string(format_->oformat->name) + " " + (video_ ? video_->codec->name : "-") + " " +
           (audio_ ? audio_->codec->name : "-");
  }

 private:
  static bool Fail(std::string& error, std::string text) {
    error = std::move(text);
    return false;
  }

  // An empty name selects the container's default codec. On null, error is already set, so callers
  // add a message only when the codec is of the wrong type.
  const AVCodec* FindEncoder(const std::string& name, AVCodecID fallback, std::string& error) {
    const AVCodec* codec = name.empty() ? Ffmpeg().avcodec_find_encoder(fallback)
                                        : Ffmpeg().avcodec_find_encoder_by_name(name.c_str());
    if (codec == nullptr)
      error = "no encoder " + (name.empty() ? Ffmpeg().avcodec_get_name(fallback) : name);
    return codec;
  }

  bool OpenVideo(std::string& error) {
    const AVCodec* codec = FindEncoder(settings_.video_codec, format_->oformat->video_codec, error);
    if (codec == nullptr || codec->type != AVMEDIA_TYPE_VIDEO) {
      if (codec != nullptr) error = "not a video encoder: " + settings_.video_codec;
      return false;
    }
    video_ = Ffmpeg().avcodec_alloc_context3(codec);
    video_stream_ = Ffmpeg().avformat_new_stream(format_, nullptr);
    if (video_ == nullptr || video_stream_ == nullptr) return Fail(error, "out of memory");
    AVPixelFormat pixel = codec->pix_fmts != nullptr ? codec->pix_fmts[0] : AV_PIX_FMT_BGR24;
    // Prefers BGR24, then BGRA, then the encoder's first format. With YUV420P, BGRA, BGR24 listed,
    // the first pass picks BGR24 and the guard keeps the BGRA pass from replacing it; without
    // BGR24, BGRA wins.
    if (codec->pix_fmts != nullptr) {
      for (AVPixelFormat wanted : {AV_PIX_FMT_BGR24, AV_PIX_FMT_BGRA}) {
        for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f) {
          if (*f == wanted && pixel != AV_PIX_FMT_BGR24) pixel = wanted;
        }
      }
    }
    if (!settings_.pixel_format.empty()) {
      pixel = Ffmpeg().av_get_pix_fmt(settings_.pixel_format.c_str());
      if (pixel == AV_PIX_FMT_NONE) return Fail(error, "no pixel format " + settings_.pixel_format);
    }
    video_->width = settings_.width;
    video_->height = settings_.height;
    video_->pix_fmt = pixel;
    video_->time_base = AVRational{1, static_cast<int>(settings_.frame_rate)};
    video_->framerate = AVRational{static_cast<int>(settings_.frame_rate), 1};
    // Asks for a key frame at least once a second.
    video_->gop_size = static_cast<int>(settings_.frame_rate);
    if (settings_.interlaced) {
      video_->field_order = AV_FIELD_TT;
      video_->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
    }
    // Such containers keep codec headers in the file header rather than in the packets. The flag
    // must be set before avcodec_open2, which produces those headers for the parameter copy below.
    if ((format_->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
      video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    const int opened = Ffmpeg().avcodec_open2(video_, codec, nullptr);
    if (opened < 0)
      return Fail(error, std::string("cannot open ") + codec->name + ": " + Text(opened));
    if (Ffmpeg().avcodec_parameters_from_context(video_stream_->codecpar, video_) < 0) {
      return Fail(error, "out of memory");
    }
    // Only a request: writing the container header may change the stream's time base, which is why
    // Encode rescales each packet.
    video_stream_->time_base = video_->time_base;
    video_stream_->avg_frame_rate = video_->framerate;
    picture_ = Ffmpeg().av_frame_alloc();
    if (picture_ == nullptr) return Fail(error, "out of memory");
    picture_->format = pixel;
    picture_->width = settings_.width;
    picture_->height = settings_.height;
    if (settings_.interlaced) {
      picture_->interlaced_frame = 1;
      picture_->top_field_first = 1;
    }
    if (Ffmpeg().av_frame_get_buffer(picture_, 0) < 0) return Fail(error, "out of memory");
    // Source and target sizes are equal, so this converts the pixel format only and point sampling
    // loses nothing to scaling.
    scale_ =
        Ffmpeg().sws_getContext(settings_.width, settings_.height, AV_PIX_FMT_BGRA, settings_.width,
                                settings_.height, pixel, SWS_POINT, nullptr, nullptr, nullptr);
    if (scale_ == nullptr) return Fail(error, "cannot convert the pictures");
    return true;
  }

  bool OpenAudio(std::string& error) {
    const AVCodec* codec = FindEncoder(settings_.audio_codec, format_->oformat->audio_codec, error);
    if (codec == nullptr || codec->type != AVMEDIA_TYPE_AUDIO) {
      if (codec != nullptr) error = "not an audio encoder: " + settings_.audio_codec;
      return false;
    }
    audio_ = Ffmpeg().avcodec_alloc_context3(codec);
    audio_stream_ = Ffmpeg().avformat_new_stream(format_, nullptr);
    if (audio_ == nullptr || audio_stream_ == nullptr) return Fail(error, "out of memory");
    AVSampleFormat sample =
        codec->sample_fmts != nullptr ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    if (codec->sample_fmts != nullptr) {
      // Takes 16-bit interleaved wherever it stands in the list, as that matches the input and
      // needs no change of sample format.
      for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) {
        if (*f == AV_SAMPLE_FMT_S16) sample = AV_SAMPLE_FMT_S16;
      }
    }
    audio_->sample_fmt = sample;
    audio_->sample_rate = static_cast<int>(settings_.sample_rate);
    Ffmpeg().av_channel_layout_default(&audio_->ch_layout, static_cast<int>(settings_.channels));
    audio_->time_base = AVRational{1, audio_->sample_rate};
    // Lets encoders that FFmpeg marks as experimental open as well.
    audio_->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    if ((format_->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
      audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    const int opened = Ffmpeg().avcodec_open2(audio_, codec, nullptr);
    if (opened < 0)
      return Fail(error, std::string("cannot open ") + codec->name + ": " + Text(opened));
    if (Ffmpeg().avcodec_parameters_from_context(audio_stream_->codecpar, audio_) < 0) {
      return Fail(error, "out of memory");
    }
    audio_stream_->time_base = audio_->time_base;
    const bool variable = (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0;
    // Encoders with a fixed frame size must get exactly that many samples per channel; for the
    // rest, 1024 is used.
    frame_samples_ = (audio_->frame_size > 0 && !variable) ? audio_->frame_size : 1024;
    sound_ = Ffmpeg().av_frame_alloc();
    if (sound_ == nullptr) return Fail(error, "out of memory");
    // Rate and channel layout are the same on both sides, so only the sample format changes and
    // each call gives as many samples as it takes.
    if (Ffmpeg().swr_alloc_set_opts2(&resample_, &audio_->ch_layout, sample, audio_->sample_rate,
                                     &audio_->ch_layout, AV_SAMPLE_FMT_S16, audio_->sample_rate, 0,
                                     nullptr) < 0 ||
        Ffmpeg().swr_init(resample_) < 0) {
      return Fail(error, "cannot convert the sound");
    }
    return true;
  }

  // Cuts pending_ into encoder frames. With 2 channels and 1024 samples a frame, 5000 values make
  // two frames (4096 values) and 904 wait; with last set, those become a final frame of 452
  // samples per channel, or are padded to 1024 if the encoder refuses short frames.
  bool DrainAudio(bool last, std::string& error) {
    const std::size_t channels = settings_.channels;
    while (pending_.size() >= frame_samples_ * channels || (last && !pending_.empty())) {
      int count =
          static_cast<int>(std::min<std::size_t>(frame_samples_, pending_.size() / channels));
      // Fewer values than channels remain, not one whole sample; without this exit the last pass
      // would loop forever.
      if (count == 0) break;
      const bool small_last = (audio_->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0 ||
                              (audio_->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0;
      if (count < static_cast<int>(frame_samples_) && !small_last) {
        pending_.resize(frame_samples_ * channels, 0);  // pad the last frame with silence
        count = static_cast<int>(frame_samples_);
      }
      // Drops the previous buffer, which the encoder may still reference, and resets the frame's
      // fields, so format, rate, count and layout are set anew each round.
      Ffmpeg().av_frame_unref(sound_);
      sound_->format = audio_->sample_fmt;
      sound_->sample_rate = audio_->sample_rate;
      sound_->nb_samples = count;
      if (Ffmpeg().av_channel_layout_copy(&sound_->ch_layout, &audio_->ch_layout) < 0 ||
          Ffmpeg().av_frame_get_buffer(sound_, 0) < 0) {
        return Fail(error, "out of memory");
      }
      const auto* in = reinterpret_cast<const std::uint8_t*>(pending_.data());
      if (Ffmpeg().swr_convert(resample_, sound_->extended_data, count, &in, count) < 0) {
        return Fail(error, "cannot convert the sound");
      }
      // Counts samples per channel in a time base of 1/sample_rate: the third frame of 1024 starts
      // at 2048.
      sound_->pts = samples_;
      samples_ += count;
      pending_.erase(pending_.begin(),
                     pending_.begin() + static_cast<std::ptrdiff_t>(count * channels));
      if (!Encode(audio_, audio_stream_, sound_, error)) return false;
    }
    return true;
  }

  // Sends one frame, or null to flush, then takes packets until the encoder wants more input
  // (EAGAIN) or is drained (EOF). One frame may yield no packet or several.
  bool Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame, std::string& error) {
    const int sent = Ffmpeg().avcodec_send_frame(codec, frame);
    if (sent < 0 && sent != AVERROR_EOF) return Fail(error, "cannot encode: " + Text(sent));
    for (;;) {
      const int received = Ffmpeg().avcodec_receive_packet(codec, packet_);
      if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
      if (received < 0) return Fail(error, "cannot encode: " + Text(received));
      // Converts from encoder to stream units: 50 in 1/25 s becomes 2000 in 1/1000 s.
      Ffmpeg().av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
      packet_->stream_index = stream->index;
      // Interleaves the streams by time and takes over the packet's data, leaving packet_ blank
      // for the next round.
      const int written = Ffmpeg().av_interleaved_write_frame(format_, packet_);
      if (written < 0) return Fail(error, "cannot write: " + Text(written));
    }
  }

  MovieEncoderSettings settings_;
  AVFormatContext* format_ = nullptr;
  bool opened_file_ = false;
  AVCodecContext* video_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  AVStream* video_stream_ = nullptr;
  AVStream* audio_stream_ = nullptr;
  AVFrame* picture_ = nullptr;
  AVFrame* sound_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* scale_ = nullptr;
  SwrContext* resample_ = nullptr;
  // Interleaved input samples not yet encoded.
  std::vector<std::int16_t> pending_;
  // Samples per channel in one encoder frame.
  std::size_t frame_samples_ = 1024;
  std::int64_t frames_ = 0;
  std::int64_t samples_ = 0;
};

}  // namespace

// Loads the library first, because the encoder's methods and destructor all call through it. On
// failure the half-built encoder is destroyed and error holds the reason.
std::unique_ptr<MovieEncoder> MovieEncoder::Create(const MovieEncoderSettings& settings,
                                                   std::string& error) {
  if (LoadFfmpeg(error) == nullptr) return nullptr;
  auto encoder = std::make_unique<FfmpegMovieEncoder>();
  if (!encoder->Create(settings, error)) return nullptr;
  return encoder;
}

}  // namespace kve::platform
