// A symbolic link in an input's place that leads to no file, or round a loop
// of links, names a file the run cannot reach. It used to count as an absent
// input, so an optional one was left out without a word. Every input, required
// or optional, in each of its forms, now ends the run naming the link, where
// it leads and why; a truly absent optional input is still skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "e2e/example_run.h"
#include "e2e/expected_outputs.h"
#include "e2e/program_runner.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::ExampleRunFolder;
using testing::ProgramRun;

enum class Form { kCsv, kJson, kArrow };

struct Input {
  std::string file;
  Form form;
  std::string stage;  // the failure line's stage
};

struct Link {
  std::string kind;
  std::string target;  // what the link in "in" says
  std::string why;     // how the error ends
};

// The error the run ends with, on standard error and in the failure line.
std::string debug_form(const Input& input, const std::string& description) {
  const std::string path = "in/" + input.file;
  const std::string quoted = std::regex_replace(description, std::regex("\""), "\\\"");
  const std::string kind = description.ends_with("loop of links") ? "FilesystemLoop" : "NotFound";
  switch (input.form) {
    case Form::kCsv:
      return "Error: Csv(Error(Io(Custom { kind: " + kind + ", error: \"" + quoted +
             "\" }), path: \"" + path + "\"))\n";
    case Form::kJson:
      return "Error: Io(Custom { kind: " + kind + ", error: \"" + quoted + "\", path: \"" + path +
             "\" })\n";
    case Form::kArrow:
      return "Error: Arrow(\"" + path + ": " + quoted + "\")\n";
  }
  return {};
}

std::string display_form(const Input& input, const std::string& description) {
  const char* prefix = input.form == Form::kCsv    ? "csv error: "
                       : input.form == Form::kJson ? "io error: "
                                                   : "arrow read error: ";
  return prefix + ("in/" + input.file) + ": " + description;
}

TEST(HostileLinks, ALinkThatLeadsNowhereEndsTheRunNamingIt) {
  const std::string cohort = "[3/14] load core cohort data";
  const std::string components = "[5/14] load and prepare components";
  const std::string matching = "[6/14] matching and panel expansion";
  const std::string auxiliary = "[11/14] write auxiliary outputs";
  const std::vector<Input> inputs = {
      {"cohort_base.arrow", Form::kArrow, cohort},
      {"scd_results.arrow", Form::kArrow, cohort},
      {"lpr_cost_placeholder.arrow", Form::kArrow, components},
      {"primary_care_usage.csv", Form::kCsv, components},
      {"cohort_analysis.arrow", Form::kArrow, matching},
      {"vnds_person_summary.csv", Form::kCsv, matching},
      {"dod_deaths.csv", Form::kCsv, matching},
      {"vnds_person_summary.json", Form::kJson, matching},
      {"dod_deaths.json", Form::kJson, matching},
      {"hospital_drug_atc.arrow", Form::kArrow, auxiliary},
      {"lmdb_atc_level1.arrow", Form::kArrow, auxiliary},
  };
  for (const Input& input : inputs) {
    const std::vector<Link> links = {
        {"missing target", "gone/" + input.file, "whose target does not exist"},
        {"chain to a missing target", "../hop", "whose target does not exist"},
        {"loop", input.file, "that leads round a loop of links"},
    };
    for (const Link& link : links) {
      for (const std::string threads : {"1", "8"}) {
        SCOPED_TRACE(input.file + ", " + link.kind + ", threads " + threads);
        const ExampleRunFolder folder;
        const fs::path in = folder.path("in");
        // A JSON table is read only when the CSV of its stem is absent.
        fs::remove(fs::path(in / input.file).replace_extension(".csv"));
        fs::remove(in / input.file);
        fs::create_symlink(link.target, in / input.file);
        fs::create_symlink("nowhere", folder.path("hop"));

        const ProgramRun run = folder.run_with_env("in", "out", {{"OMP_NUM_THREADS", threads}});
        const std::string description = "symbolic link to \"" + link.target + "\" " + link.why;
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.err, debug_form(input, description));
        EXPECT_EQ(testing::failure_line(run),
                  testing::expected_failure_line(input.stage, display_form(input, description)));
      }
    }
  }
}

// Truly absent optional inputs are still left out without an error.
TEST(HostileLinks, AbsentOptionalInputsAreStillSkipped) {
  const ExampleRunFolder folder;
  for (const char* file : {"primary_care_usage.csv", "dod_deaths.csv", "vnds_person_summary.csv",
                           "cohort_analysis.arrow", "hospital_drug_atc.arrow"}) {
    fs::remove(folder.path("in") / file);
  }
  const ProgramRun run = folder.run("in", "out");
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace corvane
