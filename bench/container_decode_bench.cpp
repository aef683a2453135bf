// Decoding speed of the DSC and SDC containers against zlib's inflate, in bytes of output per
// second, on 16 MiB of mixed data (text, picture bytes and zeros). Afterwards prints each
// container's speed as a multiple of zlib's, and the compressed sizes.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/containers/dsc_container.h"
#include "foundation/containers/sdc_container.h"
#include "tests/support/sample_data.h"
#include "tools/dsc_encoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kDataSize = 16 << 20;

// Members initialise in declaration order, so data must stay ahead of dsc, which is encoded from
// it.
struct Inputs {
  Bytes data = kve::testing::MixedSampleData(kDataSize, 2024);
  Bytes dsc = kve::tools::DscEncode(data, 99);
  Bytes sdc;
  Bytes zlib;

  Inputs() {
    // Sized for the worst case first, then cut to the length the writer returns.
    sdc.resize(kve::SdcContainerBound(data.size()));
    sdc.resize(kve::WriteSdcContainer(sdc, data, 99));
    // size goes into compress as the buffer's capacity and comes back as the compressed length,
    // which the second resize applies.
    uLongf size = compressBound(data.size());
    zlib.resize(size);
    if (compress(zlib.data(), &size, data.data(), data.size()) != Z_OK) {
      throw std::runtime_error("zlib compress failed");
    }
    zlib.resize(size);
  }
};

// Built on the first call, which each benchmark makes before its timed loop, so compression is
// never part of a measurement.
const Inputs& GetInputs() {
  static const Inputs inputs;
  return inputs;
}

void Check(bool ok, benchmark::State& state) {
  if (!ok) state.SkipWithError("decoding failed");
}

void BM_DscDecode(benchmark::State& state) {
  const Inputs& in = GetInputs();
  Bytes out(in.data.size());
  for (auto _ : state) {
    Check(kve::DscDecompress(out, in.dsc) == in.data.size(), state);
    benchmark::DoNotOptimize(out.data());
  }
  // The full comparison stays outside the loop to keep it out of the timing; it sees only the last
  // pass's output, while the loop checks each pass's length.
  Check(out == in.data, state);
  // Counts decoded bytes, not compressed ones, so formats with different ratios stay comparable.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.data.size()));
}
BENCHMARK(BM_DscDecode)->Unit(benchmark::kMillisecond);

void BM_SdcRead(benchmark::State& state) {
  const Inputs& in = GetInputs();
  Bytes out(in.data.size());
  for (auto _ : state) {
    Check(kve::ReadSdcContainer(out, in.sdc) == in.data.size(), state);
    benchmark::DoNotOptimize(out.data());
  }
  Check(out == in.data, state);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.data.size()));
}
BENCHMARK(BM_SdcRead)->Unit(benchmark::kMillisecond);

void BM_ZlibInflate(benchmark::State& state) {
  const Inputs& in = GetInputs();
  Bytes out(in.data.size());
  for (auto _ : state) {
    // Reset on every pass, because uncompress reads it as the capacity and overwrites it with the
    // decoded length.
    uLongf size = out.size();
    Check(uncompress(out.data(), &size, in.zlib.data(), in.zlib.size()) == Z_OK, state);
    benchmark::DoNotOptimize(out.data());
  }
  Check(out == in.data, state);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.data.size()));
}
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's throughput for the closing comparison.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // With repetitions, the median and deviation rows would otherwise overwrite the mean under
      // the same key.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean") continue;
      const auto counter = run.counters.find("bytes_per_second");
      // Keyed by the bare function name, which main uses for its look-ups.
      if (counter != run.counters.end()) speeds[run.run_name.function_name] = counter->second.value;
    }
  }
  std::map<std::string, double> speeds;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const Inputs& in = GetInputs();
  std::printf("\n%-8s %12s %10s %10s\n", "format", "compressed", "MB/s", "vs zlib");
  // A benchmark left out by a filter has no entry, so operator[] yields 0 and the ratio column
  // falls back to 0.00.
  const double zlib = reporter.speeds["BM_ZlibInflate"];
  const std::pair<const char*, std::pair<const char*, std::size_t>> rows[] = {
      {"DSC", {"BM_DscDecode", in.dsc.size()}},
      {"SDC", {"BM_SdcRead", in.sdc.size()}},
      {"zlib", {"BM_ZlibInflate", in.zlib.size()}},
  };
  for (const auto& [format, entry] : rows) {
    const double speed = reporter.speeds[entry.first];
    // MB here is a million bytes: 500,000,000 bytes per second prints 500.0, and 2.00 against a
    // zlib speed of 250,000,000.
    std::printf("%-8s %12zu %10.1f %10.2f\n", format, entry.second, speed / 1e6,
                zlib > 0 ? speed / zlib : 0.0);
  }
  return 0;
}
