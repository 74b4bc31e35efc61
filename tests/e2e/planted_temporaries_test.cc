// What others put in the output folder's way during a run. Whatever lies under
// the hidden temporary name of a file the run writes, for the run's own pid (a
// link to a file outside, a link to nothing, a pipe, a folder, another user's
// file, a file put there after stage 1), is neither followed nor opened nor
// changed, and the run writes what a clean run writes. An output folder renamed
// away and replaced by a link during the run gets every later file where it now
// lies, and nothing goes where the link leads.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "e2e/example_run.h"
#include "e2e/expected_outputs.h"
#include "e2e/export_snapshot.h"
#include "e2e/program_runner.h"
#include "support/file_bytes.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::ExampleRunFolder;
using testing::ProgramOptions;
using testing::ProgramRun;
using testing::StartedProgram;

const std::vector<std::string> kQuick = {"--bootstrap-iter", "2"};

// The temporary names, but for the pid, of a table, the summary and the output
// folder's disclosure report.
const std::vector<std::string> kTemporaries = {".descriptive_annual_by_scd.csv.tmp-",
                                               ".protocol_analysis_summary.md.tmp-",
                                               ".disclosure_download_check.csv.tmp-"};

// Every file of a run's output but for the folder's hidden entries, with its bytes.
std::map<std::string, std::string> outputs_of(const fs::path& out) {
  auto files = testing::file_tree(out);
  std::erase_if(files, [](const auto& file) { return file.first.starts_with('.'); });
  return files;
}

void expect_same_outputs(const fs::path& actual, const fs::path& expected) {
  const auto actual_files = outputs_of(actual);
  const auto expected_files = outputs_of(expected);
  ASSERT_FALSE(expected_files.empty());
  EXPECT_EQ(testing::names_of(actual_files), testing::names_of(expected_files));
  for (const auto& [name, bytes] : expected_files) {
    const auto found = actual_files.find(name);
    if (found == actual_files.end()) continue;
    SCOPED_TRACE(name);
    EXPECT_EQ(found->second, bytes);
  }
}

// What lies under a name: its kind, a link's target, a file's owner and bytes.
std::string describe(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return "nothing";
  if (S_ISLNK(info.st_mode)) return "link to " + fs::read_symlink(path).string();
  if (S_ISFIFO(info.st_mode)) return "pipe";
  if (S_ISDIR(info.st_mode)) return "folder of " + testing::read_whole_file(path / "inner.txt");
  if (S_ISREG(info.st_mode)) {
    return "file of " + std::to_string(info.st_uid) + ": " + testing::read_whole_file(path);
  }
  return "other";
}

// Waits until the run has stopped itself (the seam CORVANE_TEST_STOP_CREATING);
// false when it ended instead.
bool wait_until_stopped(pid_t pid) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WEXITED | WNOWAIT) != 0) {
    if (errno != EINTR) return false;
  }
  return info.si_code == CLD_STOPPED;
}

// Waits for the run to end; a run that hangs (on a pipe it opened, say) is
// killed after a limit no working run comes near.
ProgramRun finish_or_kill(const StartedProgram& started) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (testing::still_running(started.pid) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (testing::still_running(started.pid)) {
    ::kill(started.pid, SIGKILL);
    ADD_FAILURE() << "the run hung";
  }
  return testing::finish_program(started);
}

// What is planted under each of the kTemporaries names for the run's pid.
struct Plant {
  std::string what;
  // A shell command run before the program, in the program's own process
  // (so that $$ is its pid), for each name "$T"; "true" for none.
  std::string shell;
  // Whether a file of the user that runs is put under each name while the
  // run is stopped before its first table: were it there at the start, stage 1
  // would take it for a killed run's temporary and remove it.
  bool file_after_stage_1 = false;
  std::string found;  // what lies under each name after the run
  bool needs_root = false;
};

TEST(PlantedTemporaries, WhatLiesAtARunsTemporaryNamesIsLeftAsItIs) {
  const ExampleRunFolder clean;
  ASSERT_EQ(clean.run("in", "out", kQuick).exit_status, 0);
  const std::string own_uid = std::to_string(::geteuid());

  const std::vector<Plant> plants = {
      {"a link to a file outside", R"(ln -s ../victim.txt "$T")", false, "link to ../victim.txt"},
      {"a link to nothing", R"(ln -s ../made-through-a-link "$T")", false,
       "link to ../made-through-a-link"},
      {"a pipe", R"(mkfifo "$T")", false, "pipe"},
      {"a folder", R"(mkdir "$T" && echo inner > "$T/inner.txt")", false, "folder of inner\n"},
      {"another user's file", R"(echo planted > "$T" && chown 65534:65534 "$T")", false,
       "file of 65534: planted\n", true},
      {"a file put there after stage 1", "true", true, "file of " + own_uid + ": planted\n"},
  };
  for (const Plant& plant : plants) {
    SCOPED_TRACE(plant.what);
    if (plant.needs_root && ::geteuid() != 0) continue;  // only root gives files away
    const ExampleRunFolder folder;
    fs::create_directory(folder.path("out"));
    testing::write_bytes(folder.path("victim.txt"), "precious\n");

    std::string plant_all = "for T in";
    for (const std::string& name : kTemporaries) plant_all += " out/" + name + "$$";
    plant_all += "; do " + plant.shell + " || exit 99; done";
    std::vector<std::string> args = {"--input-dir", "in", "--output-dir", "out"};
    args.insert(args.end(), kQuick.begin(), kQuick.end());
    ProgramOptions options{folder.path(""),
                           {{"NO_COLOR", "1"}},
                           {"/bin/sh", "-c", plant_all + " && exec \"$0\" \"$@\""}};
    if (plant.file_after_stage_1) {
      options.env = testing::with_preload(
          {{"CORVANE_TEST_STOP_CREATING", ".descriptive_annual_by_scd.csv.tmp-"}});
      options.env["NO_COLOR"] = "1";
    }
    const StartedProgram started = testing::start_program(args, options);
    if (plant.file_after_stage_1) {
      ASSERT_TRUE(wait_until_stopped(started.pid));
      for (const std::string& name : kTemporaries) {
        testing::write_bytes(folder.path("out") / (name + std::to_string(started.pid)),
                             "planted\n");
      }
      ::kill(started.pid, SIGCONT);
    }
    const ProgramRun run = finish_or_kill(started);
    ASSERT_EQ(run.exit_status, 0) << run.out << run.err;

    for (const std::string& name : kTemporaries) {
      EXPECT_EQ(describe(folder.path("out") / (name + std::to_string(started.pid))), plant.found)
          << name;
    }
    // Nothing else hidden is left in the folder: no temporary of the run's own.
    std::vector<std::string> hidden;
    for (const std::string& entry : testing::folder_entries(folder.path("out"))) {
      if (entry.starts_with('.') && entry.find('/') == std::string::npos) hidden.push_back(entry);
    }
    EXPECT_EQ(hidden.size(), kTemporaries.size()) << ::testing::PrintToString(hidden);
    EXPECT_EQ(testing::read_whole_file(folder.path("victim.txt")), "precious\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder.path("made-through-a-link"))));
    expect_same_outputs(folder.path("out"), clean.path("out"));
  }
}

struct Swap {
  std::string what;
  std::vector<std::string> extra_args;
  int exit_status;
};

// The run stops itself before its first table; the output folder is then
// renamed away and a link to another folder put under its name. Every later
// file lands in the renamed folder, the one the run locked, and stage 12 reads
// its tables from there. With the safe-export folder inside the output folder,
// stage 12 finds that folder replaced and fails, having written nothing.
TEST(PlantedTemporaries, AnOutputFolderRenamedAwayAndReplacedByALinkStillGetsEveryFile) {
  const std::vector<Swap> swaps = {
      {"safe-export folder beside the output folder", {"--safe-export-dir", "safe"}, 0},
      {"safe-export folder inside the output folder", {}, 1},
  };
  for (const Swap& swap : swaps) {
    SCOPED_TRACE(swap.what);
    std::vector<std::string> args = {"--input-dir", "in", "--output-dir", "out"};
    args.insert(args.end(), kQuick.begin(), kQuick.end());
    args.insert(args.end(), swap.extra_args.begin(), swap.extra_args.end());

    const ExampleRunFolder clean;
    ASSERT_EQ(
        testing::run_program(args, ProgramOptions{clean.path(""), {{"NO_COLOR", "1"}}}).exit_status,
        0);

    const ExampleRunFolder folder;
    fs::create_directory(folder.path("elsewhere"));
    ProgramOptions options{folder.path(""), testing::with_preload({{"CORVANE_TEST_STOP_CREATING",
                                                                    ".descriptive_annual_by_scd."
                                                                    "csv.tmp-"}})};
    options.env["NO_COLOR"] = "1";
    const StartedProgram started = testing::start_program(args, options);
    ASSERT_TRUE(wait_until_stopped(started.pid));
    fs::rename(folder.path("out"), folder.path("moved"));
    fs::create_directory_symlink("elsewhere", folder.path("out"));
    ::kill(started.pid, SIGCONT);
    const ProgramRun run = finish_or_kill(started);
    EXPECT_EQ(run.exit_status, swap.exit_status) << run.out << run.err;

    EXPECT_EQ(testing::folder_entries(folder.path("elsewhere")), std::vector<std::string>{});
    if (swap.exit_status == 0) {
      expect_same_outputs(folder.path("moved"), clean.path("out"));
      EXPECT_EQ(testing::file_tree(folder.path("safe")), testing::file_tree(clean.path("safe")));
    } else {
      EXPECT_NE(run.out.find("[12/14] apply disclosure controls failed"), std::string::npos)
          << run.out;
      // The tables of the stages before 12 are all there, as a clean run wrote them.
      auto before_stage_12 = outputs_of(clean.path("out"));
      std::erase_if(before_stage_12, [](const auto& file) {
        return file.first.starts_with("safe_download/") ||
               file.first.starts_with("download_bundle_") ||
               file.first == "disclosure_download_check.csv" ||
               file.first == "protocol_analysis_summary.md";
      });
      EXPECT_EQ(outputs_of(folder.path("moved")), before_stage_12);
    }
  }
}

}  // namespace
}  // namespace corvane
