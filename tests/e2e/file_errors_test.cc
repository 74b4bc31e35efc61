// Every error that comes from a file or folder names it, and the line for a CSV
// record, both on standard error and in the stage's failure line; the variant
// and the exit status stay what they were.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "e2e/example_run.h"
#include "support/lines.h"

namespace corvane {
namespace {

using testing::ExampleRunFolder;
using testing::ProgramRun;

void append(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

void replace_with_folder(const std::filesystem::path& path) {
  std::filesystem::remove(path);
  std::filesystem::create_directories(path / "inside");
}

// The run failed with `variant` (the debug form's name), naming `path`: in the
// debug form on standard error and in the stage's failure line on standard output.
void expect_error_names(const ProgramRun& run, const std::string& variant, const std::string& path,
                        const std::string& also = "") {
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_TRUE(run.err.starts_with("Error: " + variant + "(")) << run.err;
  EXPECT_EQ(testing::lines_of(run.err).size(), 1u) << run.err;
  // The facility errors name their path in a last field; the Arrow texts begin with it.
  const std::string named =
      variant == "Arrow" ? "Arrow(\"" + path + ": " : "path: \"" + path + "\"";
  EXPECT_NE(run.err.find(named), std::string::npos) << run.err;
  if (!also.empty()) {
    EXPECT_NE(run.err.find(also), std::string::npos) << run.err;
  }
  const auto lines = testing::lines_of(run.out);
  const auto failure = std::ranges::find_if(
      lines, [](const std::string& line) { return line.starts_with("ERROR ["); });
  ASSERT_NE(failure, lines.end()) << run.out;
  EXPECT_NE(failure->find(": " + path + ": "), std::string::npos) << *failure;
}

TEST(FileErrors, EachErrorNamesItsFile) {
  struct Case {
    const char* name;
    std::function<void(const ExampleRunFolder&)> damage;
    std::string variant;
    std::string path;  // as the run names it: relative to its working folder
    std::function<std::string(const ExampleRunFolder&)> also;  // e.g. the record's line
    std::string output = "out";
  };
  const auto ragged = [](const char* file) {
    return Case{file,
                [file](const ExampleRunFolder& folder) {
                  append(folder.path("in") / file,
                         "P0001,2014,1,2,3,4,5\n");  // more fields than any header
                },
                "Csv", std::string("in/") + file,
                [file](const ExampleRunFolder& folder) {
                  // The record was appended before this runs: it is on the last line.
                  const std::string bytes = testing::read_whole_file(folder.path("in") / file);
                  return "line: " + std::to_string(std::ranges::count(bytes, '\n'));
                }};
  };
  const auto bad_json = [](const char* stem) {
    return Case{stem,
                [stem](const ExampleRunFolder& folder) {
                  std::filesystem::remove(folder.path("in") / (std::string(stem) + ".csv"));
                  append(folder.path("in") / (std::string(stem) + ".json"), "[{\"person_id\":\n");
                },
                "Json", std::string("in/") + stem + ".json",
                [](const ExampleRunFolder&) { return std::string("line: 2"); }};
  };
  const Case cases[] = {
      {"output folder is a file",
       [](const ExampleRunFolder& folder) { append(folder.path("plain"), "x"); }, "Io", "plain",
       nullptr, "plain"},
      {"output folder below a file",
       [](const ExampleRunFolder& folder) { append(folder.path("plain"), "x"); }, "Io", "plain/out",
       nullptr, "plain/out"},
      {"output table is a folder",
       [](const ExampleRunFolder& folder) {
         std::filesystem::create_directories(folder.path("out/descriptive_annual_by_scd.csv"));
       },
       "Csv", "out/descriptive_annual_by_scd.csv", nullptr},
      {"required Arrow input is a folder",
       [](const ExampleRunFolder& folder) {
         replace_with_folder(folder.path("in/cohort_base.arrow"));
       },
       "Io", "in/cohort_base.arrow", nullptr},
      {"optional Arrow input is a folder",
       [](const ExampleRunFolder& folder) {
         replace_with_folder(folder.path("in/lmdb_usage.arrow"));
       },
       "Io", "in/lmdb_usage.arrow", nullptr},
      {"optional CSV input is a folder",
       [](const ExampleRunFolder& folder) {
         replace_with_folder(folder.path("in/dod_deaths.csv"));
       },
       "Csv", "in/dod_deaths.csv", nullptr},
      {"optional Arrow input cut short",
       [](const ExampleRunFolder& folder) {
         const auto path = folder.path("in/hospital_drug_atc.arrow");
         const std::string bytes = testing::read_whole_file(path);
         std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes.substr(0, 10);
       },
       "Arrow", "in/hospital_drug_atc.arrow", nullptr},
      ragged("primary_care_usage.csv"),
      ragged("vnds_person_summary.csv"),
      ragged("dod_deaths.csv"),
      bad_json("vnds_person_summary"),
      bad_json("dod_deaths"),
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ExampleRunFolder folder;
    c.damage(folder);
    const ProgramRun run = folder.run("in", c.output);
    expect_error_names(run, c.variant, c.path, c.also ? c.also(folder) : "");
  }
}

TEST(FileErrors, UnreadableInputNamesItsFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads a file without read permission";
  const ExampleRunFolder folder;
  const auto path = folder.path("in/lpr_cost_placeholder.arrow");
  std::filesystem::permissions(path, std::filesystem::perms::none);
  const ProgramRun run = folder.run("in", "out");
  expect_error_names(run, "Io", "in/lpr_cost_placeholder.arrow", "PermissionDenied");
}

// A folder on a tmpfs of a few pages: some table of the run no longer fits.
TEST(FileErrors, FullDiskNamesTheFileBeingWritten) {
  const ExampleRunFolder folder;
  const std::filesystem::path mount_point = folder.path("small");
  std::filesystem::create_directories(mount_point);
  if (::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=16k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                 << "); run as root to test a full disk";
  }
  const ProgramRun run = folder.run("in", "small/out");
  ::umount2(mount_point.c_str(), MNT_DETACH);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.err.find("code: 28, kind: StorageFull"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("path: \"small/out/"), std::string::npos) << run.err;
  EXPECT_THAT(run.out, ::testing::ContainsRegex(R"(ERROR \[[0-9]+/14\] .*: small/out/[^:]+: )"
                                                R"(No space left on device \(os error 28\))"));
}

}  // namespace
}  // namespace corvane
