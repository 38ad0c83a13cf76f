// One B exchange over a pseudo-terminal whose register paces both directions
// at 115200 baud: the time it takes over the wire time of the bytes exchanged.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "link/serial.h"
#include "pty_register.h"

namespace {

constexpr unsigned baud = 115200;

void exchange_b_round_trip(benchmark::State& state) {
  sim::SimRegister reg;
  // One journal document of a full part: 600 bytes, 800 base64 characters.
  std::string document = "<DAT DI=\"1\"><C T=\"0\"><E N=\"1\" NO=\"1\"></E></C><TS>20161201103000</TS>";
  document += std::string(600 - document.size() - 24, 'x') + "</DAT><MAC DI=\"1\"></MAC>";
  reg.load_journal(document);
  sim::PtyRegister pty(reg, baud);
  if (open_port(pty.slave_path().c_str(), baud) != 1) {
    state.SkipWithError("cannot open the pseudo-terminal");
    return;
  }
  const std::size_t from_system = reg.received().size();
  const std::size_t from_register = pty.sent_count();
  std::chrono::duration<double> spent{};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int r = exchange_b(1, "1;1;0;", 0, 1);
    spent += std::chrono::steady_clock::now() - start;
    if (r <= 0) {
      state.SkipWithError("the exchange failed");
      break;
    }
  }
  close_port();
  const double bytes = static_cast<double>(reg.received().size() - from_system + pty.sent_count() - from_register);
  const double wire_seconds = bytes * 11 / baud;
  state.counters["bytes"] = benchmark::Counter(bytes, benchmark::Counter::kAvgIterations);
  state.counters["time_over_wire"] = wire_seconds > 0 ? spent.count() / wire_seconds : 0;
}

}  // namespace

BENCHMARK(exchange_b_round_trip)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
