// Feeds "kx  " files to the wave boxes. Each input is opened as a whole sound and as a stream by
// the box of its header's codec id (an unknown id by the PCM16 box, which refuses it), read
// through, faded in or rewound and read again; its two halves are also opened as an introduction
// and loop pair. Bit 0 of the header's reserved word chooses 24-bit Ogg Vorbis output. Whole
// sounds of any header are opened (the boxes bound them by their data); streams whose
// four-second ring would take more than a few megabytes are only opened as far as the header
// checks go, to keep each run small. Seeds in corpus/kx/: a short sound of
// each codec (PCM16 and Ogg Vorbis by tools/kx/kx_writer.h, the ADPCM codings by the encoders of
// tests/media/kx_fixtures.h), looping and not, mono and stereo.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/numeric/little_endian.h"
#include "foundation/storage/memory_storage.h"
#include "media/wavelib/src/stream_talven_wave_box_ogg_file_exchange.h"
#include "media/wavelib/src/wave_box_factory.h"

namespace {

using namespace kve;
using namespace kve::wavelib;

constexpr std::uint64_t kLargestRingBytes = 8u << 20;

std::unique_ptr<CStorageModel> StorageOf(const std::uint8_t* data, std::size_t size) {
  auto storage = std::make_unique<CMemoryStorage>(static_cast<std::uint32_t>(size));
  storage->SetAccess(kStorageReadable | kStorageWritable);
  if (size > 0) storage->Write(data, static_cast<std::uint32_t>(size));
  storage->Seek(0);
  return storage;
}

// The box of the codec; an unknown codec's goes to the PCM16 box, which refuses it.
std::unique_ptr<CTalvenWaveBoxModel> MakeBox(std::uint32_t codec_id, bool whole) {
  auto make = whole ? MakeWholeSoundBox : MakeStreamedBox;
  std::unique_ptr<CTalvenWaveBoxModel> box = make(codec_id);
  return box ? std::move(box) : make(kCodecPcm16);
}

// Reads up to frames frames in pieces of a few sizes: the frames read.
std::uint32_t ReadThrough(CWaveBoxModel& box, std::uint32_t frames) {
  const std::uint32_t block_align = box.GetFormat().block_align;
  std::vector<std::uint8_t> piece(static_cast<std::size_t>(4096 + 7) * block_align);
  std::uint32_t done = 0;
  for (std::uint32_t size : {1u, 7u, 4096u}) {
    while (done < frames) {
      const std::uint32_t got = box.Read(piece.data(), std::min(size, frames - done));
      if (got == 0) break;
      done += got;
      if (size != 4096) break;
    }
  }
  return done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (64u << 10)) return 0;
  std::uint32_t codec_id = kCodecPcm16;
  std::uint32_t use_24_bit = 0;
  std::uint64_t ring_bytes = 0;
  if (size >= kKxHeaderSize) {
    const KxHeader header =
        ParseKxHeader(std::span<const std::uint8_t, kKxHeaderSize>(data, kKxHeaderSize));
    codec_id = header.codec_id;
    use_24_bit = header.reserved & 1;
    const std::uint64_t block_align = 3ull * std::min(header.channels, 8u);
    ring_bytes = block_align * std::min(header.sample_rate, 400000u) * 4;
  }
  const std::uint32_t reserved = size >= 56 ? ReadU32Le(data + 52) : 0;

  std::unique_ptr<CTalvenWaveBoxModel> whole = MakeBox(codec_id, true);
  // A whole sound is bounded by its data, whatever its header claims.
  if (whole->Open(StorageOf(data, size), 1.0, &use_24_bit) == 0) {
    ReadThrough(*whole, whole->GetLength());
    whole->FadeIn(reserved >> 1 & 0xFFF);
    whole->Notify(kWaveNotifyRewind);
    ReadThrough(*whole, whole->GetLength());
  }

  std::unique_ptr<CTalvenWaveBoxModel> stream = MakeBox(codec_id, false);
  if (ring_bytes <= kLargestRingBytes &&
      stream->Open(StorageOf(data, size), 0.5, &use_24_bit) == 0) {
    ReadThrough(*stream, 200000);
    stream->Notify(kWaveNotifyRewind);
    ReadThrough(*stream, 5000);
  }

  const std::size_t half = size / 2;
  CStreamTalvenWaveBoxOGGFileExchange pair;
  pair.SetLoop(reserved & 2);
  if (ring_bytes <= kLargestRingBytes &&
      pair.OpenPair(StorageOf(data, half), StorageOf(data + half, size - half), 1.0, &use_24_bit) ==
          0) {
    ReadThrough(pair, 100000);
    pair.Notify(kWaveNotifyRewind);
    ReadThrough(pair, 5000);
  }
  return 0;
}
