// Core timings: download naming against a folder with many taken names, the
// origin test, and dispatching a bridge message.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "bridge/Server.hpp"
#include "platform/Absent.hpp"
#include "shell/Downloads.hpp"

namespace fs = std::filesystem;
using namespace velmora;

namespace {

// lstat does not follow links, so a dangling symbolic link also counts as a taken name.
bool lexists(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

// Fixed settings in which only the origin has a value, so the machine's own settings play no part.
struct Defaults final : platform::Defaults {
  std::optional<std::string> string(std::string_view k) const override {
    return k == "origin" ? std::optional<std::string>("http://127.0.0.1:8080") : std::nullopt;
  }
  bool boolean(std::string_view) const override { return false; }
};

}  // namespace

// report.pdf and report 2.pdf ... report N.pdf all taken: the search walks them all.
static void DownloadNameWithTakenNames(benchmark::State& state) {
  // An array and not a pointer to a literal, because g_mkdtemp writes the directory's name over
  // the X's.
  char tmpl[] = "/tmp/velmora-bench-XXXXXX";
  const fs::path dir = g_mkdtemp(tmpl);
  std::ofstream(dir / "report.pdf") << "x";
  // With an argument of 100 this makes 99 files beside report.pdf; with 1 it makes none. All of it
  // happens before the timed loop.
  for (int i = 2; i <= state.range(0); ++i)
    std::ofstream(dir / ("report " + std::to_string(i) + ".pdf")) << "x";
  for (auto _ : state) benchmark::DoNotOptimize(Downloads::destination(dir.string(), "report.pdf", lexists));
  fs::remove_all(dir);
}
BENCHMARK(DownloadNameWithTakenNames)->Arg(1)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

static void OriginTest(benchmark::State& state) {
  Defaults d;
  // The URL adds a path and a query to the origin in the settings.
  for (auto _ : state) benchmark::DoNotOptimize(Server::isOurs("http://127.0.0.1:8080/app/notes/42?x=1", d));
}
BENCHMARK(OriginTest);

static void DispatchRefusedAndUnknown(benchmark::State& state) {
  Defaults d;
  platform::NoBiometry biometry;
  platform::NoSecrets secrets;
  Biometric::Vault vault(biometry, secrets);
  const Server::Context context{d, vault, nullptr};
  // Each pass sends two messages, so the reported time is for the pair. The first comes from the
  // configured origin with an action named nothing; the second comes from localhost, which as an
  // origin differs from 127.0.0.1.
  for (auto _ : state) {
    Server::receive({"http://127.0.0.1:8080/app", "http://127.0.0.1:8080"},
                    R"({"action":"nothing","username":"ann"})", context,
                    [](Server::WireReply r) { benchmark::DoNotOptimize(r); });
    Server::receive({"http://localhost:8080/app", "http://localhost:8080"}, R"({"action":"bioHas"})", context,
                    [](Server::WireReply r) { benchmark::DoNotOptimize(r); });
  }
}
BENCHMARK(DispatchRefusedAndUnknown);

BENCHMARK_MAIN();
