/*
 * Decodes movies with FFmpeg into RGB frames and 16-bit interleaved audio, both timed in 100 ns
 * units from the movie's start. OpenWith loads FFmpeg, then Open picks a demuxer and prepares at
 * most one video and one audio stream. After that Next pulls units: it empties the decoders first
 * and reads another packet when neither has output. Seek flushes the decoders and sets a time
 * before which units are decoded but dropped. Audio and video share one decoded frame, so a unit
 * is copied out before the next one is received.
 */
#include "platform/movies/movie_decoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/files/path.h"
#include "platform/movies/ffmpeg_library.h"
#include "platform/system/debug_output.h"
#include "platform/system/text.h"

namespace kve::platform {
namespace {

constexpr int kIoBufferBytes = 64 * 1024;
// Audio with more channels than this is mixed down to stereo.
constexpr std::uint32_t kMaxChannels = 8;

// Rounds to the nearest unit: 3003 ticks of 1/90000 s become 333667.
std::int64_t To100ns(std::int64_t value, AVRational base) {
  return Ffmpeg().av_rescale_q(value, base, AVRational{1, 10000000});
}

// FFmpeg's close function wants the address of the pointer so it can null it; the by-value
// parameter serves as that variable, here and in the deleters below that pass an address. An I/O
// context marked as custom is left alone and freed by its own owner.
struct FormatDeleter {
  void operator()(AVFormatContext* c) const { Ffmpeg().avformat_close_input(&c); }
};
struct CodecDeleter {
  void operator()(AVCodecContext* c) const { Ffmpeg().avcodec_free_context(&c); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const { Ffmpeg().av_frame_free(&f); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { Ffmpeg().av_packet_free(&p); }
};
// Freeing the context does not free its buffer, so the buffer goes first. It is taken from the
// context because FFmpeg may have replaced the one that Open allocated.
struct IoDeleter {
  void operator()(AVIOContext* io) const {
    Ffmpeg().av_freep(&io->buffer);
    Ffmpeg().avio_context_free(&io);
  }
};
struct ScaleDeleter {
  void operator()(SwsContext* s) const { Ffmpeg().sws_freeContext(s); }
};
struct ResampleDeleter {
  void operator()(SwrContext* s) const { Ffmpeg().swr_free(&s); }
};
struct GraphDeleter {
  void operator()(AVFilterGraph* g) const { Ffmpeg().avfilter_graph_free(&g); }
};

// One elementary stream and its decoder. The defaults describe an absent stream: done is true, so
// Next does not wait for it, and index -1 matches no packet.
struct StreamDecoder {
  std::unique_ptr<AVCodecContext, CodecDeleter> codec;
  AVStream* stream = nullptr;
  int index = -1;
  bool done = true;
};

// Pull decoder behind the MovieDecoder interface. FFmpeg holds its address as the callback
// argument when it reads from a byte source, so an object must stay where it was made; OpenWith
// keeps it on the heap.
class FfmpegMovieDecoder final : public MovieDecoder {
 public:
  ~FfmpegMovieDecoder() override {
    format_.reset();  // before the I/O context it reads through
  }

  // Sets up the byte source if there is one, opens the container, chooses the streams, opens their
  // decoders and fills info_. A failure part way leaves the object partly built; OpenWith then
  // destroys it.
  MovieOpenStatus Open(const char* url, MovieByteSource* source,
                       std::span<const std::string> demuxers) {
    if (source != nullptr) {
      source_ = std::move(*source);
      auto* buffer = static_cast<std::uint8_t*>(Ffmpeg().av_malloc(kIoBufferBytes));
      if (buffer == nullptr) return MovieOpenStatus::kUnsupported;
      // The 0 makes the context read-only. Without a seek callback FFmpeg treats the input as a
      // plain stream, which later makes can_seek false.
      io_.reset(Ffmpeg().avio_alloc_context(buffer, kIoBufferBytes, 0, this, &ReadSource, nullptr,
                                            source_.seek ? &SeekSource : nullptr));
      if (!io_) {
        // The context was not made, so the buffer still belongs to this function.
        Ffmpeg().av_free(buffer);
        return MovieOpenStatus::kUnsupported;
      }
    }
    bool opened = false;
    // Stands when none of the given demuxer names is known, and leads to kUnsupported below.
    int last_error = AVERROR_INVALIDDATA;
    // Makes one attempt with a fresh context, because a failed avformat_open_input frees the one
    // it was given. A null format lets FFmpeg probe for it.
    auto try_open = [&](const AVInputFormat* format) {
      AVFormatContext* context = Ffmpeg().avformat_alloc_context();
      if (context == nullptr) return false;
      // Nested inputs a hostile file might name: plain files for a file, none for a source.
      context->protocol_whitelist = Ffmpeg().av_strdup(io_ ? "none" : "file");
      if (io_) {
        context->pb = io_.get();
        context->flags |= AVFMT_FLAG_CUSTOM_IO;
        // An earlier attempt may have consumed bytes, so the source and the I/O context both go
        // back to the start before the next demuxer looks at them.
        if (source_.seek) source_.seek(0);
        Ffmpeg().avio_seek(io_.get(), 0, SEEK_SET);
      }
      last_error = Ffmpeg().avformat_open_input(&context, url, format, nullptr);
      if (last_error < 0) return false;  // the context is freed on failure
      format_.reset(context);
      return true;
    };
    if (demuxers.empty()) {
      opened = try_open(nullptr);
    } else {
      // The caller's order decides: the first demuxer that accepts the input wins, and names
      // FFmpeg does not know are passed over.
      for (const std::string& name : demuxers) {
        const AVInputFormat* format = Ffmpeg().av_find_input_format(name.c_str());
        if (format != nullptr && try_open(format)) {
          opened = true;
          break;
        }
      }
    }
    if (!opened) {
      // Reflects the last attempt made, not the first.
      return last_error == AVERROR(ENOENT) ? MovieOpenStatus::kNotFound
                                           : MovieOpenStatus::kUnsupported;
    }
    // Reads ahead in the input to fill in parameters that the container header may lack, such as
    // the picture size or frame rate, which the steps below rely on.
    if (Ffmpeg().avformat_find_stream_info(format_.get(), nullptr) < 0)
      return MovieOpenStatus::kUnsupported;
    const int video =
        Ffmpeg().av_find_best_stream(format_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audio =
        Ffmpeg().av_find_best_stream(format_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // A negative index means there is no such stream. One of the two is enough to play, but a
    // stream that was found must also open.
    if (video < 0 && audio < 0) return MovieOpenStatus::kNoAudioOrVideo;
    if (video >= 0 && !OpenStream(video_, video)) return MovieOpenStatus::kUnsupported;
    if (audio >= 0 && !OpenStream(audio_, audio)) return MovieOpenStatus::kUnsupported;
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
      const int n = static_cast<int>(i);
      // Packets of the other streams are dropped by the demuxer and do not reach Next.
      format_->streams[i]->discard = (n == video || n == audio) ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    if (video >= 0 && !PrepareVideo()) return MovieOpenStatus::kUnsupported;
    if (audio >= 0 && !PrepareAudio()) return MovieOpenStatus::kUnsupported;
    if (format_->duration != AV_NOPTS_VALUE && format_->duration >= 0) {
      // FFmpeg counts container times in microseconds, so 2500000 (2.5 s) becomes 25000000. An
      // unknown duration leaves the default in info_.
      info_.duration = format_->duration * 10;
    }
    info_.can_seek = format_->pb != nullptr && (format_->pb->seekable & AVIO_SEEKABLE_NORMAL) != 0;
    // Containers may start at a time other than zero. This offset is taken off timestamps on the
    // way out and added back in Seek, so callers see times counted from 0.
    start_ = format_->start_time != AV_NOPTS_VALUE ? format_->start_time * 10 : 0;
    frame_.reset(Ffmpeg().av_frame_alloc());
    filtered_.reset(Ffmpeg().av_frame_alloc());
    packet_.reset(Ffmpeg().av_packet_alloc());
    if (!frame_ || !filtered_ || !packet_) return MovieOpenStatus::kUnsupported;
    return MovieOpenStatus::kOk;
  }

  const MovieStreamInfo& Info() const override { return info_; }

  // Loops until a unit is ready or both streams are done. Video is asked first, so when both have
  // output the frame comes out before the audio chunk; units are not sorted by time.
  MovieUnit Next(MovieVideoFrame& frame, MovieAudioChunk& chunk) override {
    for (;;) {
      if (TakeVideo(frame)) return MovieUnit::kVideo;
      if (TakeAudio(chunk)) return MovieUnit::kAudio;
      if (video_.done && audio_.done) return MovieUnit::kEnd;
      if (end_of_input_) {
        // Decoders that were sent the end and gave nothing more are finished.
        continue;
      }
      const int read = Ffmpeg().av_read_frame(format_.get(), packet_.get());
      // A read error ends the input just as the real end does, and what was decoded so far still
      // comes out.
      if (read < 0) {
        end_of_input_ = true;
        for (StreamDecoder* d : {&video_, &audio_}) {
          // A null packet tells the decoder to drain: it hands out the frames it held back for
          // reordering and then reports the end, which sets done.
          if (!d->done) Ffmpeg().avcodec_send_packet(d->codec.get(), nullptr);
        }
        continue;
      }
      for (StreamDecoder* d : {&video_, &audio_}) {
        // A damaged packet is skipped: the decoder carries on with the next one.
        if (!d->done && packet_->stream_index == d->index) {
          // Both decoders have just reported that they need input, or are done, so there is room
          // for this packet.
          Ffmpeg().avcodec_send_packet(d->codec.get(), packet_.get());
        }
      }
      // The packet object is reused for the next read, so its data must be released here.
      Ffmpeg().av_packet_unref(packet_.get());
    }
  }

  // Lands on a key frame at or before the target and leaves the rest to the Take methods, which
  // drop units that end by the given time. A failure returns before the decoders or the filter are
  // touched.
  bool Seek(std::int64_t time) override {
    if (!info_.can_seek) return false;
    // Back to the container's microseconds: time 20000000 with a start of 5000000 gives 2500000.
    // Stream -1 in the next call selects that unit.
    const std::int64_t target = (time + start_) / 10;
    if (Ffmpeg().av_seek_frame(format_.get(), -1, target, AVSEEK_FLAG_BACKWARD) < 0) return false;
    for (StreamDecoder* d : {&video_, &audio_}) {
      // Also revives a stream that had reached its end. An absent stream has no codec and stays
      // done.
      if (d->codec) {
        Ffmpeg().avcodec_flush_buffers(d->codec.get());
        d->done = false;
      }
    }
    // The deinterlacer still holds pictures from the old position. ReceivePicture builds a new
    // graph when the next interlaced frame arrives.
    if (graph_) ResetFilter();
    end_of_input_ = false;
    skip_until_ = time;
    return true;
  }

  // The decoder itself skips the other frames, which saves the work of decoding them. Without
  // video the call does nothing.
  void SetKeyFramesOnly(bool on) override {
    if (video_.codec) video_.codec->skip_frame = on ? AVDISCARD_NONKEY : AVDISCARD_DEFAULT;
  }

  void SetRgbPassThrough(bool on) override { pass_through_ = on; }

  // PassedKind leaves the kind as it is for a format it does not pass, so the answer is then
  // kRgb32, which is what Convert produces by scaling.
  MovieFrameKind GetStreamFrameKind() const override {
    MovieFrameKind kind = MovieFrameKind::kRgb32;
    if (pass_through_ && video_.codec) PassedKind(video_.codec->pix_fmt, &kind);
    return kind;
  }

 private:
  // FFmpeg expects an error code at the end of the data rather than 0, so the source's 0 becomes
  // AVERROR_EOF and a negative result an I/O error.
  static int ReadSource(void* opaque, std::uint8_t* buffer, int bytes) {
    auto* self = static_cast<FfmpegMovieDecoder*>(opaque);
    const std::int64_t read = self->source_.read(buffer, bytes);
    if (read < 0) return AVERROR(EIO);
    if (read == 0) return AVERROR_EOF;
    return static_cast<int>(std::min<std::int64_t>(read, bytes));
  }

  // Follows FFmpeg's seek contract: AVSEEK_SIZE asks for the length without moving, and
  // AVSEEK_FORCE is a flag to be masked off first. The source takes absolute offsets, so SEEK_END
  // needs a known size: offset -100 in 1000 bytes seeks to 900.
  static std::int64_t SeekSource(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<FfmpegMovieDecoder*>(opaque);
    const std::int64_t size = self->source_.size ? self->source_.size() : -1;
    switch (whence & ~AVSEEK_FORCE) {
      case AVSEEK_SIZE:
        return size >= 0 ? size : AVERROR(ENOSYS);
      case SEEK_SET:
        break;
      case SEEK_END:
        if (size < 0) return AVERROR(ENOSYS);
        offset += size;
        break;
      default:
        return AVERROR(EINVAL);  // the I/O layer resolves SEEK_CUR itself
    }
    const std::int64_t result = self->source_.seek(offset);
    return result < 0 ? AVERROR(EIO) : result;
  }

  // Fills the index and clears done as the last step, so a stream that fails to open still counts
  // as absent.
  bool OpenStream(StreamDecoder& d, int index) {
    AVStream* stream = format_->streams[index];
    const AVCodec* codec = Ffmpeg().avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr) return false;
    d.codec.reset(Ffmpeg().avcodec_alloc_context3(codec));
    if (!d.codec || Ffmpeg().avcodec_parameters_to_context(d.codec.get(), stream->codecpar) < 0) {
      return false;
    }
    d.codec->thread_count = 0;  // as many threads as the decoder likes
    // Tells the decoder the unit of the packet timestamps it will be given.
    d.codec->pkt_timebase = stream->time_base;
    if (Ffmpeg().avcodec_open2(d.codec.get(), codec, nullptr) < 0) return false;
    d.stream = stream;
    d.index = index;
    d.done = false;
    return true;
  }

  // The size recorded here is the output size for the whole movie; Convert scales frames that
  // differ from it.
  bool PrepareVideo() {
    const AVCodecParameters* p = video_.stream->codecpar;
    if (p->width <= 0 || p->height <= 0) return false;
    info_.has_video = true;
    info_.width = p->width;
    info_.height = p->height;
    AVRational rate = video_.stream->avg_frame_rate;
    // The average rate is preferred; the stream's base rate is the fallback. With neither, the
    // frame duration stays 0 unless the frame brings its own.
    if (rate.num <= 0 || rate.den <= 0) rate = video_.stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) {
      info_.frame_rate_numerator = static_cast<std::uint32_t>(rate.num);
      info_.frame_rate_denominator = static_cast<std::uint32_t>(rate.den);
      // 30000/1001 frames a second give 10000000 * 1001 / 30000, rounded to 333667.
      frame_duration_ = Ffmpeg().av_rescale(10000000, rate.den, rate.num);
    }
    // Marks the whole stream as interlaced. Where the container says nothing, ReceivePicture still
    // goes by the flag on the decoded frame.
    interlaced_ = p->field_order == AV_FIELD_TT || p->field_order == AV_FIELD_BB ||
                  p->field_order == AV_FIELD_TB || p->field_order == AV_FIELD_BT;
    return true;
  }

  bool PrepareAudio() {
    AVCodecContext* c = audio_.codec.get();
    const int channels = c->ch_layout.nb_channels;
    if (channels <= 0 || c->sample_rate <= 0) return false;
    info_.has_audio = true;
    info_.sample_rate = static_cast<std::uint32_t>(c->sample_rate);
    // Six channels stay six, ten become two. ConvertAudio produces this count for the chunks it
    // returns.
    info_.channels = channels > static_cast<int>(kMaxChannels) ? 2 : channels;
    info_.audio_unchanged = c->sample_fmt == AV_SAMPLE_FMT_S16 && channels <= 8;
    return true;
  }

  // The filter graph that deinterlaces frames of this format.
  bool MakeFilter(const AVFrame* frame) {
    // Builds the chain buffer, bwdif, buffersink. The source is described by the first frame's
    // size and format. The send_frame mode gives one picture per frame rather than one per field,
    // so the frame rate does not double. On failure ReceivePicture clears the half-built graph.
    graph_.reset(Ffmpeg().avfilter_graph_alloc());
    if (!graph_) return false;
    char args[256];
    const AVRational base = video_.stream->time_base;
    std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=1/1",
                  frame->width, frame->height, frame->format, base.num, base.den);
    if (Ffmpeg().avfilter_graph_create_filter(&filter_in_, Ffmpeg().avfilter_get_by_name("buffer"),
                                              "in", args, nullptr, graph_.get()) < 0 ||
        Ffmpeg().avfilter_graph_create_filter(&filter_out_,
                                              Ffmpeg().avfilter_get_by_name("buffersink"), "out",
                                              nullptr, nullptr, graph_.get()) < 0) {
      return false;
    }
    AVFilterContext* bwdif = nullptr;
    if (Ffmpeg().avfilter_graph_create_filter(
            &bwdif, Ffmpeg().avfilter_get_by_name("bwdif"), "deinterlace",
            "mode=send_frame:parity=auto:deint=all", nullptr, graph_.get()) < 0 ||
        Ffmpeg().avfilter_link(filter_in_, 0, bwdif, 0) < 0 ||
        Ffmpeg().avfilter_link(bwdif, 0, filter_out_, 0) < 0 ||
        Ffmpeg().avfilter_graph_config(graph_.get(), nullptr) < 0) {
      return false;
    }
    return true;
  }

  void ResetFilter() {
    // The graph owns both end contexts, so the pointers to them are cleared along with it.
    graph_.reset();
    filter_in_ = filter_out_ = nullptr;
    filter_draining_ = false;
  }

  // A decoded frame, through the deinterlacer when the picture is interlaced.
  bool ReceivePicture(AVFrame*& out) {
    // Offers filter output before asking the decoder for more, since the deinterlacer may need
    // several frames before it gives one back. The result points at frame_ or filtered_ and holds
    // until the next receive. False means that the decoder needs a packet or, with done set, that
    // the stream is over.
    AVCodecContext* c = video_.codec.get();
    for (;;) {
      if (graph_) {
        Ffmpeg().av_frame_unref(filtered_.get());
        const int got = Ffmpeg().av_buffersink_get_frame(filter_out_, filtered_.get());
        if (got >= 0) {
          out = filtered_.get();
          return true;
        }
        // Follows the drain started below: the last filtered picture is out, so the stream is
        // finished.
        if (got == AVERROR_EOF) {
          video_.done = true;
          return false;
        }
      }
      Ffmpeg().av_frame_unref(frame_.get());
      const int received = Ffmpeg().avcodec_receive_frame(c, frame_.get());
      if (received == AVERROR(EAGAIN)) return false;
      if (received < 0) {
        // The decoder has ended but the filter may still hold pictures. A null frame, sent once,
        // makes it release them, and the loop then collects them from the sink.
        if (graph_ && !filter_draining_) {
          filter_draining_ = true;
          if (Ffmpeg().av_buffersrc_add_frame(filter_in_, nullptr) >= 0) continue;
        }
        video_.done = true;
        return false;
      }
      const bool interlaced = interlaced_ || frame_->interlaced_frame != 0;
      // Once a graph exists, progressive frames go through it too; bypassing it would let them
      // overtake pictures still held inside.
      if (!interlaced && !graph_) {
        out = frame_.get();
        return true;
      }
      if (!graph_ && !MakeFilter(frame_.get())) {
        // Without a working deinterlacer the picture is shown as decoded rather than lost.
        ResetFilter();
        out = frame_.get();
        return true;
      }
      // With this flag the filter takes a reference of its own, so frame_ keeps its picture and
      // can be returned if the call fails.
      if (Ffmpeg().av_buffersrc_add_frame_flags(filter_in_, frame_.get(),
                                                AV_BUFFERSRC_FLAG_KEEP_REF) < 0) {
        out = frame_.get();
        return true;
      }
    }
  }

  // Gives the next picture that converts and does not lie wholly before the seek target.
  bool TakeVideo(MovieVideoFrame& out) {
    while (!video_.done) {
      AVFrame* picture = nullptr;
      if (!ReceivePicture(picture)) return false;
      std::int64_t pts = picture->best_effort_timestamp;
      if (pts == AV_NOPTS_VALUE) pts = picture->pts;
      // A frame without a timestamp is placed where the previous one ended.
      const std::int64_t time = pts == AV_NOPTS_VALUE
                                    ? next_video_time_
                                    : To100ns(pts, video_.stream->time_base) - start_;
      std::int64_t duration = frame_duration_;
      // The frame's own duration takes precedence over the one derived from the frame rate.
      if (picture->pkt_duration > 0)
        duration = To100ns(picture->pkt_duration, video_.stream->time_base);
      next_video_time_ = time + duration;
      // With a target of 10000000 and a duration of 333667, a frame at 9600000 ends at 9933667 and
      // is dropped; the next one ends at 10267334 and is returned. So the first picture after a
      // seek is the one on screen at the target. It is tested before Convert to save that work.
      if (time + duration <= skip_until_ && skip_until_ > 0) continue;
      if (!Convert(picture, out)) continue;
      out.time = time;
      out.duration = duration;
      out.key_frame = picture->key_frame != 0;
      return true;
    }
    return false;
  }

  // The kind of frames of the format that pass unchanged; false for the others.
  static bool PassedKind(int format, MovieFrameKind* kind) {
    switch (format) {
      case AV_PIX_FMT_BGR0:
      case AV_PIX_FMT_BGRA:
        *kind = MovieFrameKind::kRgb32;
        return true;
      case AV_PIX_FMT_BGR24:
        *kind = MovieFrameKind::kRgb24;
        return true;
      case AV_PIX_FMT_RGB555LE:
        *kind = MovieFrameKind::kRgb555;
        return true;
      case AV_PIX_FMT_RGB565LE:
        *kind = MovieFrameKind::kRgb565;
        return true;
      default:
        return false;
    }
  }

  // The rows of an RGB frame as they are stored, each rounded up to 4 bytes.
  static bool CopyStored(const AVFrame* picture, MovieFrameKind kind, MovieVideoFrame& out) {
    // Bytes per pixel, indexed by the kind's value, so the order must follow MovieFrameKind.
    static constexpr int kBytes[] = {4, 3, 2, 2};
    // A 24-bit row of 5 pixels has 15 bytes and takes 16 here.
    const int row = (picture->width * kBytes[static_cast<int>(kind)] + 3) & ~3;
    const int stride = picture->linesize[0];
    // The stored rows may lack the padding, which is up to 3 bytes; a stride shorter than that
    // allows is refused, and TakeVideo skips the frame.
    if (std::abs(stride) < row - 3) return false;
    const int height = picture->height;
    out.pixels.resize(static_cast<std::size_t>(row) * height);
    // Memory order: a negative stride stores the bottom row first.
    const std::uint8_t* first =
        stride >= 0 ? picture->data[0]
                    : picture->data[0] + static_cast<std::ptrdiff_t>(height - 1) * stride;
    const int step = std::abs(stride);
    // Limits the copy to what a stored row has. Bytes missing from the padding are zeroed below,
    // so a reused buffer does not show old contents there.
    const int copied = std::min(row, step);
    for (int y = 0; y < height; ++y) {
      std::uint8_t* target = out.pixels.data() + static_cast<std::ptrdiff_t>(y) * row;
      std::memcpy(target, first + static_cast<std::ptrdiff_t>(y) * step,
                  static_cast<std::size_t>(copied));
      if (copied < row) std::memset(target + copied, 0, static_cast<std::size_t>(row - copied));
    }
    out.kind = kind;
    // The sign tells the reader that the first row in memory is the bottom one.
    out.pitch = stride >= 0 ? row : -row;
    out.width = picture->width;
    out.height = height;
    return true;
  }

  // Has two paths: a frame in a passed format and of the movie's own size is copied as stored when
  // pass-through is on, and the others are scaled to top-down 32-bit rows of that size.
  bool Convert(const AVFrame* picture, MovieVideoFrame& out) {
    if (picture->width <= 0 || picture->height <= 0) return false;
    MovieFrameKind kind = MovieFrameKind::kRgb32;
    if (pass_through_ && picture->width == info_.width && picture->height == info_.height &&
        PassedKind(picture->format, &kind)) {
      return CopyStored(picture, kind, out);
    }
    // FFmpeg returns the old context if it still fits, or frees it and makes a new one. Ownership
    // is therefore released to the call and the result taken back; keeping the old pointer would
    // free it twice.
    scale_.reset(Ffmpeg().sws_getCachedContext(scale_.release(), picture->width, picture->height,
                                               static_cast<AVPixelFormat>(picture->format),
                                               info_.width, info_.height, AV_PIX_FMT_BGR0,
                                               SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scale_) return false;
    out.width = info_.width;
    out.height = info_.height;
    out.kind = MovieFrameKind::kRgb32;
    out.pitch = out.width * 4;
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    std::uint8_t* planes[4] = {out.pixels.data(), nullptr, nullptr, nullptr};
    int pitches[4] = {out.width * 4, 0, 0, 0};
    return Ffmpeg().sws_scale(scale_.get(), picture->data, picture->linesize, 0, picture->height,
                              planes, pitches) > 0;
  }

  // Mirrors TakeVideo without a filter step. It reuses frame_, which is possible because TakeVideo
  // has already copied its picture out.
  bool TakeAudio(MovieAudioChunk& out) {
    AVCodecContext* c = audio_.codec.get();
    while (!audio_.done) {
      Ffmpeg().av_frame_unref(frame_.get());
      const int received = Ffmpeg().avcodec_receive_frame(c, frame_.get());
      if (received == AVERROR(EAGAIN)) return false;
      if (received < 0) {
        audio_.done = true;
        return false;
      }
      AVFrame* f = frame_.get();
      const std::int64_t pts = f->best_effort_timestamp;
      const std::int64_t time = pts == AV_NOPTS_VALUE
                                    ? next_audio_time_
                                    : To100ns(pts, audio_.stream->time_base) - start_;
      // 1024 samples at 48000 Hz last 213333 units.
      const std::int64_t length = Ffmpeg().av_rescale(f->nb_samples, 10000000, f->sample_rate);
      next_audio_time_ = time + length;
      // A chunk that reaches past the seek target is returned whole, so its time may lie before
      // the target.
      if (time + length <= skip_until_ && skip_until_ > 0) continue;
      if (!ConvertAudio(f, out)) continue;
      out.time = time;
      return true;
    }
    return false;
  }

  bool ConvertAudio(AVFrame* f, MovieAudioChunk& out) {
    const int channels = static_cast<int>(info_.channels);
    if (f->ch_layout.nb_channels <= 0 || f->nb_samples <= 0) return false;
    // Samples that are already 16-bit, interleaved and of the right channel count are copied
    // directly.
    if (f->format == AV_SAMPLE_FMT_S16 && f->ch_layout.nb_channels == channels) {
      const auto* samples = reinterpret_cast<const std::int16_t*>(f->data[0]);
      out.samples.assign(samples, samples + static_cast<std::size_t>(f->nb_samples) * channels);
      return true;
    }
    // The resampler is kept from chunk to chunk and made again when the sample format or rate
    // changes.
    if (!resample_ || resample_format_ != f->format || resample_rate_ != f->sample_rate) {
      AVChannelLayout layout{};
      Ffmpeg().av_channel_layout_default(&layout, channels);
      SwrContext* context = nullptr;
      // Input and output rates are the same, so this converts sample format and channel layout
      // without changing the length.
      const int made = Ffmpeg().swr_alloc_set_opts2(
          &context, &layout, AV_SAMPLE_FMT_S16, f->sample_rate, &f->ch_layout,
          static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
      Ffmpeg().av_channel_layout_uninit(&layout);
      // Taken over before the check, so a context that fails to initialise is freed as well.
      resample_.reset(context);
      if (made < 0 || Ffmpeg().swr_init(context) < 0) {
        resample_.reset();
        return false;
      }
      resample_format_ = f->format;
      resample_rate_ = f->sample_rate;
    }
    // An upper bound for the output, used to size the buffer; it is cut to the converted count
    // afterwards.
    const int capacity = Ffmpeg().swr_get_out_samples(resample_.get(), f->nb_samples);
    if (capacity <= 0) return false;
    out.samples.resize(static_cast<std::size_t>(capacity) * channels);
    std::uint8_t* planes[1] = {reinterpret_cast<std::uint8_t*>(out.samples.data())};
    const int converted =
        Ffmpeg().swr_convert(resample_.get(), planes, capacity,
                             const_cast<const std::uint8_t**>(f->extended_data), f->nb_samples);
    if (converted <= 0) return false;
    out.samples.resize(static_cast<std::size_t>(converted) * channels);
    return true;
  }

  // Declared ahead of io_ and format_, and so destroyed after them, because their callbacks read
  // through it.
  MovieByteSource source_;
  std::unique_ptr<AVIOContext, IoDeleter> io_;
  std::unique_ptr<AVFormatContext, FormatDeleter> format_;
  StreamDecoder video_;
  StreamDecoder audio_;
  std::unique_ptr<AVFrame, FrameDeleter> frame_;
  // The deinterlaced picture, kept apart from frame_, which holds the filter's input.
  std::unique_ptr<AVFrame, FrameDeleter> filtered_;
  std::unique_ptr<AVPacket, PacketDeleter> packet_;
  std::unique_ptr<SwsContext, ScaleDeleter> scale_;
  std::unique_ptr<SwrContext, ResampleDeleter> resample_;
  int resample_format_ = -1;
  bool pass_through_ = false;
  int resample_rate_ = 0;
  std::unique_ptr<AVFilterGraph, GraphDeleter> graph_;
  AVFilterContext* filter_in_ = nullptr;
  AVFilterContext* filter_out_ = nullptr;
  // Set once the filter has been told the input is over, so that it is told once per graph.
  bool filter_draining_ = false;
  bool interlaced_ = false;
  MovieStreamInfo info_;
  std::int64_t start_ = 0;
  std::int64_t frame_duration_ = 0;
  std::int64_t next_video_time_ = 0;
  std::int64_t next_audio_time_ = 0;
  // Units that end at or before this time are dropped; 0 drops nothing.
  std::int64_t skip_until_ = 0;
  bool end_of_input_ = false;
};

std::unique_ptr<MovieDecoder> OpenWith(const char* url, MovieByteSource* source,
                                       std::span<const std::string> demuxers,
                                       MovieOpenStatus& status) {
  std::string error;
  // Must come before the decoder is made: its methods and deleters call through the table this
  // provides.
  if (LoadFfmpeg(error) == nullptr) {
    WriteDebugOutput(ToUtf16Lossy(CodePage::kUtf8, "movies cannot be played: " + error + "\n"));
    status = MovieOpenStatus::kUnsupported;
    return nullptr;
  }
  // This level is global to the FFmpeg libraries, not specific to this movie.
  Ffmpeg().av_log_set_level(AV_LOG_QUIET);
  auto decoder = std::make_unique<FfmpegMovieDecoder>();
  status = decoder->Open(url, source, demuxers);
  if (status != MovieOpenStatus::kOk) return nullptr;
  return decoder;
}

}  // namespace

// Resolves an engine path to a system path first; one that does not resolve is reported as not
// found without loading FFmpeg.
std::unique_ptr<MovieDecoder> MovieDecoder::OpenFile(const std::string& path,
                                                     std::span<const std::string> demuxers,
                                                     MovieOpenStatus& status) {
  FileResult<std::string> resolved = ResolveEnginePath(path);
  if (!resolved) {
    status = MovieOpenStatus::kNotFound;
    return nullptr;
  }
  return OpenPosixFile(*resolved, demuxers, status);
}

std::unique_ptr<MovieDecoder> MovieDecoder::OpenPosixFile(const std::string& path,
                                                          std::span<const std::string> demuxers,
                                                          MovieOpenStatus& status) {
  // Only a plain file: FFmpeg would otherwise take the name as a URL of one of its protocols.
  return OpenWith(("file:" + path).c_str(), nullptr, demuxers, status);
}

std::unique_ptr<MovieDecoder> MovieDecoder::OpenSource(MovieByteSource source,
                                                       std::string_view hint,
                                                       std::span<const std::string> demuxers,
                                                       MovieOpenStatus& status) {
  // The copy gives the hint a terminating null, which a string_view does not promise. FFmpeg
  // receives it as the name of the input, while the bytes come from the source, which Open moves
  // into the decoder.
  const std::string url(hint);
  return OpenWith(url.c_str(), &source, demuxers, status);
}

}  // namespace kve::platform
