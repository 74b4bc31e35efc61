// Runs started together, in every pairing of folder roles, with their folder
// locks delayed through a test seam so that they meet between making a folder
// and locking it: each run either works alone in its folders or is refused as
// "in use by another run", a refused run leaves nothing behind, and the tables
// in a folder are always one run's.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "e2e/example_run.h"
#include "e2e/expected_outputs.h"
#include "e2e/export_snapshot.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::ExampleRunFolder;
using ::testing::IsEmpty;
using testing::ProgramOptions;
using testing::ProgramRun;

std::map<std::string, std::string> tables_of(const fs::path& folder) {
  std::map<std::string, std::string> tables;
  if (!fs::is_directory(folder)) return tables;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".csv") && entry.is_regular_file()) {
      tables[name] = testing::read_whole_file(entry.path());
    }
  }
  return tables;
}

// Starts every run at once and collects them. With a delay, every mkdir and
// every lock waits that long first, so that the runs meet between finding a
// folder missing, making it and locking it.
std::vector<ProgramRun> run_together(const std::vector<std::vector<std::string>>& runs,
                                     const fs::path& cwd, int delay_ms) {
  ProgramOptions options{cwd, {{"NO_COLOR", "1"}}};
  if (delay_ms > 0) {
    const std::string delay = std::to_string(delay_ms);
    options.env = testing::with_preload(
        {{"CORVANE_TEST_DELAY_FLOCK_MS", delay}, {"CORVANE_TEST_DELAY_MKDIR_MS", delay}});
    options.env["NO_COLOR"] = "1";
  }
  std::vector<testing::StartedProgram> started;
  for (const auto& args : runs) started.push_back(testing::start_program(args, options));
  std::vector<ProgramRun> finished;
  for (const auto& run : started) finished.push_back(testing::finish_program(run));
  return finished;
}

std::string busy(const std::string& role, const std::string& folder) {
  return "Error: Io(Custom { kind: ResourceBusy, error: \"the " + role + " " + folder +
         " is in use by another run\" })\n";
}

// Ten runs, each with its own bootstrap seed, into one output folder that does
// not exist yet: at least one completes, the others are refused as busy, and
// every table that depends on the seed, in the output folder and in its safe
// export, is the same one run's.
TEST(RunsStartedTogether, IntoOneNewOutputFolderEachTableIsOneRunsAlone) {
  const ExampleRunFolder folder;
  constexpr int kRuns = 10;
  // What each seed's run writes on its own, and the tables that tell seeds apart.
  std::vector<std::map<std::string, std::string>> own_tables;
  std::vector<std::map<std::string, std::string>> own_copies;
  for (int seed = 0; seed < kRuns; ++seed) {
    const std::string out = "alone-" + std::to_string(seed);
    ASSERT_EQ(
        folder.run("in", out, {"--bootstrap-iter", "2", "--bootstrap-seed", std::to_string(seed)})
            .exit_status,
        0);
    own_tables.push_back(tables_of(folder.path(out)));
    own_copies.push_back(tables_of(folder.path(out + "/safe_download")));
  }
  // The tables, and the copies, that tell the seeds apart.
  const auto seeded = [](const std::vector<std::map<std::string, std::string>>& by_seed) {
    std::set<std::string> names;
    for (const auto& [name, bytes] : by_seed[0]) {
      if (by_seed[1].at(name) != bytes) names.insert(name);
    }
    return names;
  };
  // Which seed's run wrote these tables, if one did.
  const auto writer_of = [&](const std::map<std::string, std::string>& tables,
                             const std::vector<std::map<std::string, std::string>>& by_seed) {
    const std::set<std::string> names = seeded(by_seed);
    EXPECT_FALSE(names.empty());
    for (int seed = 0; seed < kRuns; ++seed) {
      bool all = true;
      for (const std::string& name : names) {
        all = all && tables.contains(name) && tables.at(name) == by_seed[seed].at(name);
      }
      if (all) return seed;
    }
    return -1;
  };

  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    const std::string out = "together-" + std::to_string(round) + "/o";
    std::vector<std::vector<std::string>> runs;
    for (int seed = 0; seed < kRuns; ++seed) {
      runs.push_back({"--input-dir", "in", "--output-dir", out, "--bootstrap-iter", "2",
                      "--bootstrap-seed", std::to_string(seed)});
    }
    const auto finished = run_together(runs, folder.path(""), round % 3 == 0 ? 0 : 5 * round);
    std::set<int> completed;
    for (int seed = 0; seed < kRuns; ++seed) {
      const ProgramRun& run = finished[static_cast<std::size_t>(seed)];
      if (run.exit_status == 0) {
        completed.insert(seed);
        continue;
      }
      EXPECT_EQ(run.exit_status, 1);
      EXPECT_THAT(run.err, ::testing::AnyOf(busy("output folder", out),
                                            busy("safe-export folder", out + "/safe_download")));
    }
    ASSERT_FALSE(completed.empty());
    const int tables_by = writer_of(tables_of(folder.path(out)), own_tables);
    const int copies_by = writer_of(tables_of(folder.path(out + "/safe_download")), own_copies);
    EXPECT_TRUE(completed.contains(tables_by)) << tables_by;
    EXPECT_TRUE(completed.contains(copies_by)) << copies_by;
    EXPECT_THAT(testing::export_leftovers(folder.path(out + "/safe_download")), IsEmpty());
  }
}

struct Pairing {
  std::string name;
  std::vector<std::string> first;  // --output-dir, --safe-export-dir
  std::vector<std::string> second;
  bool both_complete;  // the two share no folder
};

// Two runs in each pairing of roles: the same folders, crossed roles, one's
// output folder inside the other's safe-export folder, and one's output folder
// as the other's safe-export folder. Runs that share a folder: one completes,
// the other is refused and has made nothing; runs that share none: both
// complete. Nothing is ever reported missing.
TEST(RunsStartedTogether, EveryPairingOfRolesWorksAloneOrIsRefused) {
  const ExampleRunFolder folder;
  const std::vector<Pairing> pairings = {
      {"same folders", {"o", "o/safe_download"}, {"o", "o/safe_download"}, false},
      {"crossed roles", {"o", "s"}, {"s", "o"}, false},
      {"output inside the other's export", {"a", "s"}, {"s/in", "s/in/safe_download"}, true},
      {"output as the other's export", {"a", "s"}, {"s", "b"}, false},
      {"one export, two outputs", {"a", "s"}, {"b", "s"}, false},
  };
  for (const Pairing& pairing : pairings) {
    for (int round = 0; round < 8; ++round) {
      SCOPED_TRACE(::testing::Message() << pairing.name << ", round " << round);
      const fs::path base =
          folder.path(fmt::format("pair-{}-{}", &pairing - pairings.data(), round));
      fs::create_directories(base);
      fs::copy(folder.path("in"), base / "in", fs::copy_options::recursive);
      std::vector<std::vector<std::string>> runs;
      for (const auto* roles : {&pairing.first, &pairing.second}) {
        runs.push_back({"--input-dir", "in", "--output-dir", (*roles)[0], "--safe-export-dir",
                        (*roles)[1], "--bootstrap-iter", "2"});
      }
      const auto finished = run_together(runs, base, round % 2 == 0 ? 0 : 25);
      int completed = 0;
      std::set<std::string> expected_top = {"in"};
      for (std::size_t i = 0; i < finished.size(); ++i) {
        const ProgramRun& run = finished[i];
        const auto& roles = i == 0 ? pairing.first : pairing.second;
        if (run.exit_status == 0) {
          ++completed;
          for (const std::string& made : roles) {
            expected_top.insert(fs::path(made).begin()->string());
          }
          continue;
        }
        EXPECT_EQ(run.exit_status, 1) << run.err;
        EXPECT_THAT(run.err, ::testing::HasSubstr("is in use by another run")) << run.err;
      }
      if (pairing.both_complete) {
        EXPECT_EQ(completed, 2);
      } else {
        EXPECT_EQ(completed, 1);
      }
      // A refused run made nothing that stays: only the completed runs' folders.
      std::set<std::string> top;
      for (const auto& entry : fs::directory_iterator(base)) {
        top.insert(entry.path().filename().string());
      }
      EXPECT_EQ(top, expected_top);
    }
  }
}

// Two runs with crossed roles that take their first two locks in step, each
// after the other: they go for the same folder first, so one of them gets both
// folders and completes. Were each to take its own output folder first, each
// would hold one and both would be refused.
TEST(RunsStartedTogether, CrossedRolesInStepOneRunGetsBothFolders) {
  const ExampleRunFolder folder;
  for (const bool made_before : {false, true}) {
    SCOPED_TRACE(made_before ? "folders there before" : "folders made by the runs");
    const fs::path base = folder.path(made_before ? "there" : "made");
    fs::create_directories(base / "steps");
    fs::copy(folder.path("in"), base / "in", fs::copy_options::recursive);
    if (made_before) {
      fs::create_directory(base / "o");
      fs::create_directory(base / "s");
    }
    ProgramOptions options{
        base, testing::with_preload({{"CORVANE_TEST_FLOCK_STEPS", (base / "steps").string()}})};
    options.env["NO_COLOR"] = "1";
    std::vector<testing::StartedProgram> started;
    for (const auto& [output, safe] : {std::pair{"o", "s"}, std::pair{"s", "o"}}) {
      started.push_back(testing::start_program({"--input-dir", "in", "--output-dir", output,
                                                "--safe-export-dir", safe, "--bootstrap-iter", "2"},
                                               options));
    }
    int completed = 0;
    for (const auto& run : started) {
      const ProgramRun finished = testing::finish_program(run);
      if (finished.exit_status == 0) {
        ++completed;
      } else {
        EXPECT_THAT(finished.err, ::testing::HasSubstr("is in use by another run"));
      }
    }
    EXPECT_EQ(completed, 1);
  }
}

}  // namespace
}  // namespace corvane
