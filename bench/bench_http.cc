// The board over HTTP on a 1920 × 1080 picture:
//  - the CPU of one served frame (the picture changes, is encoded once and
//    reaches a client over loopback) against one plain fill of the same
//    framebuffer in the same run;
//  - the CPU of a second of streaming at the 25 fps cap to 1, 8 and 32
//    clients, each against one client (sharing keeps 32 within 2×);
//  - the CPU of a second of a 25 Hz display loop with the server on and no
//    client, against the same loop with the server off.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "tests/outputs/http_test_support.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A board: flat colours with a changing block of digits, as a running
// clock changes it.
struct Board {
  Board() : surface(kWidth, kHeight), block(size_t{400} * 120) {
    std::vector<uint32_t> background(size_t{kWidth} * kHeight, 0x000040A0u);
    for (int y = 0; y < kHeight; y += 90)
      std::fill_n(background.begin() + static_cast<long>(y) * kWidth, kWidth * 4, 0x00FFFFFFu);
    surface.CopyBlock(KRect::FromSize(0, 0, kWidth, kHeight), background.data());
  }
  void Change() {
    ++tick;
    for (size_t i = 0; i < block.size(); ++i)
      block[i] = ((i / 7 + tick) % 5) == 0 ? 0x00FFFF00u : 0x000040A0u;
    surface.CopyBlock(KRect::FromSize(760, 480, 400, 120), block.data());
  }
  KMemorySurface surface;
  std::vector<uint32_t> block;
  uint32_t tick = 0;
};

struct Served {
  Served() : output(board.surface, host) {
    THttpSettings settings;
    settings.maxFps = 100;
    std::string error;
    if (!output.Start(settings, error)) std::fprintf(stderr, "bench_http: %s\n", error.c_str());
  }
  Board board;
  FakeHost host;
  THttpOutput output;
};

void BM_FrameFill(benchmark::State& state) {
  std::vector<uint32_t> frame(size_t{kWidth} * kHeight);
  uint32_t pixel = 0x000080;
  for (auto _ : state) {
    const double start = CpuSeconds();
    std::fill(frame.begin(), frame.end(), pixel++);
    benchmark::DoNotOptimize(frame.data());
    state.SetIterationTime(CpuSeconds() - start);
  }
  state.SetLabel("baseline:frame");
}
// Every case counts the process's CPU time, so a loaded machine's waits do
// not enter the ratios.
BENCHMARK(BM_FrameFill)->UseManualTime();

void BM_ServedFrame(benchmark::State& state) {
  Served served;
  Peer client(served.output.Server().Port());
  client.Send(Get("/board.mjpeg"));
  PumpUntil(served.output, {&client}, [&] { return client.received.size() > 1000; });
  for (auto _ : state) {
    const double start = CpuSeconds();
    const uint64_t before = served.output.Frames().FramesEncoded();
    served.board.Change();
    client.received.clear();
    PumpUntil(served.output, {&client}, [&] {
      return served.output.Frames().FramesEncoded() > before &&
             client.received.find("\r\n--telvaneframe\r\n") != std::string::npos;
    });
    state.SetIterationTime(CpuSeconds() - start);
  }
  state.SetLabel("family:frame");
}
BENCHMARK(BM_ServedFrame)->UseManualTime();

// A second of a 25 Hz changing board streamed to `clients` at the cap.
void BM_Clients(benchmark::State& state) {
  Served served;
  THttpSettings settings;
  settings.maxFps = 25;
  std::string error;
  served.output.Stop();
  served.output.Start(settings, error);
  std::vector<std::unique_ptr<Peer>> peers;
  std::vector<Peer*> all;
  for (int i = 0; i < state.range(0); ++i) {
    peers.push_back(std::make_unique<Peer>(served.output.Server().Port()));
    peers.back()->Send(Get("/board.mjpeg"));
    all.push_back(peers.back().get());
  }
  PumpUntil(served.output, all,
            [&] { return served.output.Server().FrameStreams() == state.range(0); });
  for (auto _ : state) {
    const double start = CpuSeconds();
    const int64_t end = KWaitSet::NowMs() + 1000;
    int64_t nextChange = KWaitSet::NowMs();
    PumpUntil(
        served.output, all,
        [&] {
          for (Peer* peer : all) peer->received.clear();
          if (KWaitSet::NowMs() >= nextChange) {
            served.board.Change();
            nextChange += 40;
          }
          return KWaitSet::NowMs() >= end;
        },
        2000);
    state.SetIterationTime(CpuSeconds() - start);
  }
  state.counters["frames"] = static_cast<double>(served.output.Frames().FramesEncoded());
  state.SetLabel(state.range(0) == 1 ? "baseline:clients" : "family:clients");
}
BENCHMARK(BM_Clients)
    ->Arg(1)
    ->Arg(8)
    ->Arg(32)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// A second of the program's loop with the display changing 25 times.
void IdleLoop(benchmark::State& state, bool serverOn) {
  Served served;
  if (!serverOn) served.output.Stop();
  for (auto _ : state) {
    const double start = CpuSeconds();
    const int64_t end = KWaitSet::NowMs() + 1000;
    int64_t nextChange = KWaitSet::NowMs();
    while (KWaitSet::NowMs() < end) {
      KWaitSet set;
      set.DueAt(nextChange);
      served.output.CollectWaits(set);
      std::vector<pollfd> fds = set.Descriptors();
      poll(fds.data(), fds.size(), set.TimeoutMs(KWaitSet::NowMs()));
      if (KWaitSet::NowMs() >= nextChange) {
        served.board.Change();
        nextChange += 40;
      }
      served.output.Poll();
    }
    state.SetIterationTime(CpuSeconds() - start);
  }
  state.counters["frames"] = static_cast<double>(served.output.Frames().FramesEncoded());
}

void BM_LoopServerOff(benchmark::State& state) {
  IdleLoop(state, false);
  state.SetLabel("baseline:idle");
}
BENCHMARK(BM_LoopServerOff)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_LoopServerOnNoClient(benchmark::State& state) {
  IdleLoop(state, true);
  state.SetLabel("family:idle");
}
BENCHMARK(BM_LoopServerOnNoClient)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
