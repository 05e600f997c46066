// The level editor's costs.
//
// BM_EditAndRedraw: one edit as the editor's loop makes it, on the 64 x 64 x
// 8 stress level: a piece placed or removed through the model, the level
// handed to the checker as its text and record (which the checker's thread
// then works on beside the loop, as in the game), and the editor's whole
// picture drawn into sparescreen. With the cursor on the top layer, and on
// layer 3, where the four layers above it are drawn faded over the scene.
// Target: under a frame (16.7 ms), median and worst.
//
// BM_Verdict: from an edit to the solver's verdict, on every level of the
// standard and the challenge pack, with the hint's limits (Coach::hintLimits,
// as the editor searches): the wall-clock time until the checker's report
// with the verdict is there, and the verdict.
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "edit/editfile.h"
#include "edit/editscreen.h"
#include "edit/model.h"
#include "edit/verdict.h"
#include "levelio/pack.h"
#include "levelio/record.h"
#include "resources/catalogue.h"
#include "support/bench_support.h"
#include "world/level.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double frameMs = 1000.0 / 60.0;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void medianAndWorst(benchmark::State &state, std::vector<double> samples, const char *name) {
  if (samples.empty()) return;
  std::sort(samples.begin(), samples.end());
  state.counters[std::string("median_") + name + "_ms"] = samples[samples.size() / 2];
  state.counters[std::string("worst_") + name + "_ms"] = samples.back();
}

std::unique_ptr<EditModel> modelOfRecord(const std::string &record, const std::string &name) {
  std::istringstream in(record);
  return EditModel::of(std::unique_ptr<LevelMap>(loadLevelFromStream(in, nullptr)), name, "");
}

void editAndRedraw(benchmark::State &state) {
  benchCatalogue(32);
  std::unique_ptr<EditModel> model = modelOfRecord(benchStressRecord(), "Stress");
  if (!model) {
    state.SkipWithError("the stress level does not open");
    return;
  }
  const int layer = static_cast<int>(state.range(0));
  while (model->cursor().z > layer) model->changeLayer(-1);
  while (model->cursor().z < layer) model->changeLayer(1);
  LevelChecker checker;
  EditorView view;
  view.verdict = "Checking...";
  std::vector<double> samples;
  long edits = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    // Along a row of the layer, a wall where the cell has room, else its
    // top object taken away: every key changes the level.
    model->setCursor(static_cast<int>(edits % 64), 20);
    model->takePiece(Piece::wall);
    if (!model->place().done && !model->remove().done) {
      state.SkipWithError("neither a place nor a remove was done");
      break;
    }
    checker.check(*model, "");
    drawEditor(sparescreen, *model, view);
    samples.push_back(ms(Clock::now() - start));
    edits++;
  }
  benchmark::DoNotOptimize(sparescreen->line[215][320]);
  medianAndWorst(state, samples, "edit");
  state.counters["frame_ms"] = frameMs;
}

// Every level of both packs, by pack and number.
struct PackLevelRef {
  std::string label, record, name;
};
std::vector<PackLevelRef> packLevels() {
  std::vector<PackLevelRef> out;
  for (const char *file : {"levels/standard.pck", "levels/challenge.pck"}) {
    LevelManager pack;
    if (pack.attachToLevelPack(file) != 0) continue;
    const std::string which = std::string(file).find("challenge") != std::string::npos ? "challenge" : "standard";
    for (int n = 1; n <= pack.levelCount; n++)
      out.push_back(PackLevelRef{which + "/" + benchLevelLabel(n, pack.levelNames[static_cast<size_t>(n - 1)]),
                                 levelRecordBytes(pack, n), pack.levelNames[static_cast<size_t>(n - 1)]});
  }
  return out;
}

std::vector<double> verdictSeconds;

void verdict(benchmark::State &state, const PackLevelRef &level) {
  benchCatalogue(32);
  std::unique_ptr<EditModel> model = modelOfRecord(level.record, level.name);
  if (!model) {
    state.SkipWithError("the level does not open");
    return;
  }
  for (auto _ : state) {
    LevelChecker checker;
    // An edit that leaves the level as it was: a wall placed and taken
    // back; the checker hears of the level after the undo.
    model->takePiece(Piece::wall);
    model->setCursor(0, 0);
    model->place();
    model->undo();
    const auto start = Clock::now();
    checker.check(*model, "");
    LevelChecker::Report report;
    while (!checker.take(&report) || report.verdict.state == Verdict::checking)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    verdictSeconds.push_back(seconds);
    state.counters["verdict_s"] = seconds;
    state.counters["moves"] = report.verdict.state == Verdict::solvable ? report.verdict.moves : -1;
    state.SetLabel(verdictLine(report.verdict));
  }
}

}  // namespace

int main(int argc, char **argv) {
  benchStart();
  benchmark::RegisterBenchmark("BM_EditAndRedraw/stress_64x64x8/top_layer", editAndRedraw)
      ->Arg(7)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_EditAndRedraw/stress_64x64x8/layer_3", editAndRedraw)
      ->Arg(3)
      ->Unit(benchmark::kMillisecond);
  for (const PackLevelRef &level : packLevels())
    benchmark::RegisterBenchmark(("BM_Verdict/" + level.label).c_str(),
                                 [level](benchmark::State &state) { verdict(state, level); })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (!verdictSeconds.empty()) {
    std::vector<double> s = verdictSeconds;
    std::sort(s.begin(), s.end());
    std::printf("verdicts of %zu levels: median %.3f s, worst %.3f s\n", s.size(), s[s.size() / 2], s.back());
  }
  benchmark::Shutdown();
  return 0;
}
