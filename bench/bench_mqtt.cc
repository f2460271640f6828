// Fan-out through a real mosquitto on loopback (started here, stopped at
// the end).
//
// Latency: a packet written by the console reaches program A's source; A
// publishes it, and program B's source on "-4,...,PREFIX/Pool/+" applies it.
// The baseline is the packet's path into A alone, timed in the same loop
// for the same packets; the followers are the path on to B. The time of
// each is the median, and a second pair the 99th percentile, so the ratio
// says what the broker hop adds. Both programs run in this one process and
// one loop, as two programs on one machine share its cores.
//
// Throughput: one relay (the client telvane-cli relay uses) publishing
// 64-byte blocks at QoS 1 to one topic read by 1, 10 and 50 subscribers;
// the time is for every subscriber to have every message, and the ratio is
// to the one-subscriber run. TELVANE_BENCH_MESSAGES sets the count (2000).
#include <benchmark/benchmark.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/k_wait_set.h"
#include "config/k_default_settings.h"
#include "config/k_registry.h"
#include "ports/k_mqtt_client.h"
#include "ports/k_mqtt_port.h"
#include "ports/k_socket.h"
#include "sources/t_field_string_processor.h"
#include "sources/t_fields.h"
#include "sources/t_sources.h"
#include "tests/ports/loopback.h"
#include "tests/support/mosquitto_broker.h"
#include "tests/support/temp_home.h"

namespace {

using Clock = std::chrono::steady_clock;

MosquittoBroker& Broker() {
  static MosquittoBroker broker;
  return broker;
}

std::string BrokerText() {
  return "127.0.0.1," + std::to_string(Broker().Port());
}

// One program's sources, noting when each packet completes.
struct Program : TSources::PacketConsumer {
  Program(const std::string& home, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) root.Apply(KString(line.c_str()));
    sources = std::make_unique<TSources>(root, KString(home.c_str()), processor);
    sources->Prepare(false);
    sources->Create();
    sources->AddConsumer(this);
  }
  void PacketComplete(TSource&, TFields&) override {
    ++packets;
    last = Clock::now();
  }
  KRegistry root{KDefaultSettings::Table()};
  TFieldStringProcessor processor;
  std::unique_ptr<TSources> sources;
  int packets = 0;
  Clock::time_point last;
};

std::vector<std::string> SourceLines(const std::string& port, const std::string& prefix) {
  return {"\\Sources\\1\\:=",
          "\\Sources\\1\\Name:String=Pool",
          "\\Sources\\1\\Script:String=race.rss",
          "\\Sources\\1\\SerialPort:String=" + port,
          "\\Sources\\1\\CharMode:Int=0",
          "\\Sources\\1\\MqttBroker:String=" + BrokerText(),
          "\\Sources\\1\\MqttPrefix:String=" + prefix};
}

void RunLoop(const std::vector<Program*>& programs, const std::function<bool()>& done) {
  const auto giveUp = Clock::now() + std::chrono::seconds(20);
  while (!done() && Clock::now() < giveUp) {
    KWaitSet set;
    for (Program* program : programs) program->sources->CollectWaits(set);
    std::vector<pollfd> fds = set.Descriptors();
    int timeout = set.TimeoutMs(KWaitSet::NowMs());
    if (timeout < 0 || timeout > 50) timeout = 50;
    ::poll(fds.data(), fds.size(), timeout);
    for (Program* program : programs) program->sources->Poll();
  }
}

struct Latencies {
  std::vector<double> intoA;
  std::vector<double> intoB;
};

const Latencies& Measure() {
  static Latencies result = [] {
    Latencies out;
    KSocket::StartNetwork();
    TempHome home;
    std::ofstream(home.File("race.rss"))
        << ";;Result\nheader=\\02R,length=2\ntrailer=\\03,length=1\n"
           "textfield=Lane,length=1\ntextfield=Name,stop=\\2c\n";
    const int listener = Loopback::Listener(0);
    Program a(home.Path(),
              SourceLines("-1,127.0.0.1," + std::to_string(Loopback::PortOf(listener)), "benchA"));
    Program b(home.Path(), SourceLines("-4," + BrokerText() + ",benchA/Pool/+", "benchB"));
    int console = -1;
    RunLoop({&a, &b}, [&] {
      if (console < 0) console = Loopback::Accept(listener, std::chrono::milliseconds(0));
      return console >= 0 && a.sources->States()[0].running && b.sources->States()[0].running;
    });
    // Warm-up packet, then the measured ones, each alone on the wire.
    for (int i = 0; i <= 500; ++i) {
      const std::string packet =
          "\x02R" + std::to_string(i % 10) + "Lane " + std::to_string(i) + ",\x03";
      const int wantA = a.packets + 1;
      const int wantB = b.packets + 1;
      const auto start = Clock::now();
      Loopback::SendAll(console, packet);
      RunLoop({&a, &b}, [&] { return a.packets >= wantA && b.packets >= wantB; });
      if (i == 0) continue;
      out.intoA.push_back(std::chrono::duration<double>(a.last - start).count());
      out.intoB.push_back(std::chrono::duration<double>(b.last - start).count());
    }
    ::close(console);
    ::close(listener);
    return out;
  }();
  return result;
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1,
                         static_cast<size_t>(p * static_cast<double>(values.size())))];
}

void Latency(benchmark::State& state, bool throughBroker, double p, const char* label) {
  if (!Broker().Running()) {
    state.SkipWithError("mosquitto did not start");
    return;
  }
  const Latencies& measured = Measure();
  const double seconds = Percentile(throughBroker ? measured.intoB : measured.intoA, p);
  for (auto _ : state) state.SetIterationTime(seconds);
  state.counters["samples"] = static_cast<double>(measured.intoA.size());
  state.SetLabel(label);
}

BENCHMARK_CAPTURE(Latency, IntoA_median, false, 0.5, "baseline:latency-median")
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(Latency, OnToB_median, true, 0.5, "family:latency-median")
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(Latency, IntoA_p99, false, 0.99, "baseline:latency-p99")
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(Latency, OnToB_p99, true, 0.99, "family:latency-p99")
    ->UseManualTime()
    ->Iterations(1);

void Fanout(benchmark::State& state) {
  if (!Broker().Running()) {
    state.SkipWithError("mosquitto did not start");
    return;
  }
  KSocket::StartNetwork();
  const int readers = static_cast<int>(state.range(0));
  const char* count = std::getenv("TELVANE_BENCH_MESSAGES");
  const int messages = count && std::atoi(count) > 0 ? std::atoi(count) : 2000;
  const std::string topic = "bench/fanout/" + std::to_string(readers);
  const std::string block(64, 'x');
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::unique_ptr<KMqttPort>> ports;
    std::vector<size_t> got(static_cast<size_t>(readers));
    for (int i = 0; i < readers; ++i) {
      ports.push_back(std::make_unique<KMqttPort>());
      ports.back()->SetSpec(KString(("-4," + BrokerText() + "," + topic).c_str()));
    }
    KMqttClient::Options options;
    options.host = "127.0.0.1";
    options.port = Broker().Port();
    KMqttClient relay(options);
    const auto pump = [&](const std::function<bool()>& done) {
      const auto giveUp = Clock::now() + std::chrono::seconds(60);
      char buffer[65536];
      while (!done() && Clock::now() < giveUp) {
        KWaitSet set;
        relay.AddWaits(set);
        for (const auto& port : ports) port->AddWaits(set);
        std::vector<pollfd> fds = set.Descriptors();
        int timeout = set.TimeoutMs(KWaitSet::NowMs());
        if (timeout < 0 || timeout > 20) timeout = 20;
        ::poll(fds.data(), fds.size(), timeout);
        relay.Process();
        for (size_t i = 0; i < ports.size(); ++i) {
          ports[i]->Process();
          while (const int n = ports[i]->ReadAvailable(buffer, sizeof buffer)) got[i] += n;
        }
      }
    };
    pump([&] {
      for (const auto& port : ports)
        if (!port->IsOpen()) return false;
      return relay.Connected();
    });
    state.ResumeTiming();
    const size_t want = block.size() * static_cast<size_t>(messages);
    int sent = 0;
    pump([&] {
      // As fast as the broker acknowledges, never more than the client holds.
      while (sent < messages && relay.Pending() < KMqttClient::kMaxPending / 2) {
        relay.Publish(topic, block.data(), static_cast<int>(block.size()), 1, false);
        ++sent;
      }
      if (sent < messages) return false;
      for (const size_t bytes : got)
        if (bytes < want) return false;
      return true;
    });
    for (const size_t bytes : got)
      if (bytes != want) state.SkipWithError("a subscriber missed messages");
  }
  state.SetItemsProcessed(state.iterations() * messages);
  // What the broker delivered, summed over the subscribers.
  state.counters["deliveries"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * messages * readers, benchmark::Counter::kIsRate);
  state.SetLabel(readers == 1 ? "baseline:fanout" : "family:fanout");
}

BENCHMARK(Fanout)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
