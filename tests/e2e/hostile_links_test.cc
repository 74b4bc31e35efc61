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

// Every input read from a file in its own place, in each of its forms.
const std::vector<Input>& all_inputs() {
  static const std::string cohort = "[3/14] load core cohort data";
  static const std::string components = "[5/14] load and prepare components";
  static const std::string matching = "[6/14] matching and panel expansion";
  static const std::string auxiliary = "[11/14] write auxiliary outputs";
  static const std::vector<Input> inputs = {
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
  return inputs;
}

// Puts `make(in / file)` in the place of the input `file` of `in`, the only
// form of its table.
template <typename Make>
void replace_input(const fs::path& in, const std::string& file, const Make& make) {
  // A JSON table is read only when the CSV of its stem is absent.
  fs::remove(fs::path(in / file).replace_extension(".csv"));
  fs::remove(in / file);
  make(in / file);
}

TEST(HostileLinks, ALinkThatLeadsNowhereEndsTheRunNamingIt) {
  for (const Input& input : all_inputs()) {
    const std::vector<Link> links = {
        {"missing target", "gone/" + input.file, "whose target does not exist"},
        {"chain to a missing target", "../hop", "whose target does not exist"},
        {"loop", input.file, "that leads round a loop of links"},
    };
    for (const Link& link : links) {
      for (const std::string threads : {"1", "8"}) {
        SCOPED_TRACE(input.file + ", " + link.kind + ", threads " + threads);
        const ExampleRunFolder folder;
        replace_input(folder.path("in"), input.file,
                      [&](const fs::path& place) { fs::create_symlink(link.target, place); });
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

// A folder in an input's place is refused as the system words it; a link to a
// folder used to be refused in the same words, with no word of the link. It
// says that it is a link, and where it leads, in the variant each form gives a
// folder: Csv for a CSV file, Io for a JSON or an Arrow file.
TEST(HostileLinks, ALinkToAFolderInAnInputsPlaceSaysWhereItLeads) {
  struct Place {
    std::string kind;
    std::string target;  // what the link says; empty: a plain folder, no link
  };
  const std::vector<Place> places = {
      {"plain folder", ""},
      {"link to a folder", "../data"},
      {"chain of links to a folder", "../hop"},
  };
  for (const Input& input : all_inputs()) {
    for (const Place& place : places) {
      SCOPED_TRACE(input.file + ", " + place.kind);
      const ExampleRunFolder folder;
      fs::create_directory(folder.path("data"));
      fs::create_symlink("data", folder.path("hop"));
      replace_input(folder.path("in"), input.file, [&](const fs::path& file) {
        if (place.target.empty()) {
          fs::create_directory(file);
        } else {
          fs::create_symlink(place.target, file);
        }
      });

      const ProgramRun run = folder.run("in", "out");
      const std::string path = "in/" + input.file;
      std::string io_debug;
      std::string reason;
      if (place.target.empty()) {
        io_debug = "Os { code: 21, kind: IsADirectory, message: \"Is a directory\"";
        reason = "Is a directory (os error 21)";
      } else {
        io_debug = "Custom { kind: IsADirectory, error: \"symbolic link to \\\"" + place.target +
                   "\\\" whose target is a folder\"";
        reason = "symbolic link to \"" + place.target + "\" whose target is a folder";
      }
      const bool csv = input.form == Form::kCsv;
      EXPECT_EQ(run.exit_status, 1);
      EXPECT_EQ(run.err, csv ? "Error: Csv(Error(Io(" + io_debug + " }), path: \"" + path + "\"))\n"
                             : "Error: Io(" + io_debug + ", path: \"" + path + "\" })\n");
      EXPECT_EQ(testing::failure_line(run),
                testing::expected_failure_line(
                    input.stage, (csv ? "csv error: " : "io error: ") + path + ": " + reason));
    }
  }
}

// An input folder that is a link to nothing is said to be one, where it leads
// and why, as an input file's link is, in the variant of a missing input
// folder; nothing is created.
TEST(HostileLinks, AnInputFolderThatIsALinkToNothingSaysWhereItLeads) {
  struct Case {
    std::string input;                                       // as --input-dir names it
    std::vector<std::pair<std::string, std::string>> links;  // link -> target
    std::string problem;
  };
  const std::vector<Case> cases = {
      {"in1", {{"in1", "gone"}}, "is a symbolic link to \\\"gone\\\" whose target does not exist"},
      {"in1/", {{"in1", "gone"}}, "is a symbolic link to \\\"gone\\\" whose target does not exist"},
      {"in1",
       {{"in1", "hop"}, {"hop", "old/in"}},
       "is a symbolic link to \\\"hop\\\" whose target does not exist"},
      {"in1",
       {{"in1", "back"}, {"back", "in1"}},
       "is a symbolic link to \\\"back\\\" that leads round a loop of links"},
      {"in1",
       {{"in1", "in/cohort_base.arrow/x"}},
       "is a symbolic link to \\\"in/cohort_base.arrow/x\\\" that cannot be followed: Not a "
       "directory"},
      // What is no link says what it said before.
      {"in1", {}, "does not exist"},
      {"in1/in", {{"in1", "gone"}}, "does not exist"},
      {"in1", {{"in1", "in/cohort_base.arrow"}}, "is not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input + " " + c.problem);
    const ExampleRunFolder folder;
    for (const auto& [link, target] : c.links) fs::create_symlink(target, folder.path(link));
    const ProgramRun run = folder.run(c.input, "out");
    const std::string tried = c.input + (c.input.ends_with('/') ? "" : "/") + "cohort_base.arrow";
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, "Error: MissingInput(\"Tried: " + tried + " (the input folder " + c.input +
                           " " + c.problem + ")\")\n");
    EXPECT_FALSE(fs::exists(folder.path("out")));
    EXPECT_FALSE(fs::is_symlink(folder.path("out")));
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
