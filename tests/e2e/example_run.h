#pragma once
// A temporary working folder with copies of examples/input in it, and runs of the
// binary there: `--input-dir <input> --output-dir <output>`, uncoloured log at the
// default filter.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "e2e/program_runner.h"
#include "support/temp_dir.h"

namespace corvane::testing {

class ExampleRunFolder {
 public:
  // Starts with one copy of the example input named "in".
  ExampleRunFolder() { add_input("in"); }

  // Another copy of the example input, to change before a run.
  std::filesystem::path add_input(const std::string& name) const {
    return dir_.copy_example_input(name);
  }

  std::filesystem::path path(const std::string& relative) const { return dir_.path() / relative; }

  ProgramRun run(const std::string& input, const std::string& output,
                 const std::vector<std::string>& extra_args = {}) const {
    return run_with_env(input, output, {}, extra_args);
  }

  // As run, with environment variables set (a value) or removed (none) as well.
  ProgramRun run_with_env(const std::string& input, const std::string& output,
                          const std::map<std::string, std::optional<std::string>>& env,
                          const std::vector<std::string>& extra_args = {}) const {
    std::vector<std::string> args = {"--input-dir", input, "--output-dir", output};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    ProgramOptions options{dir_.path(), {{"NO_COLOR", "1"}}};
    for (const auto& [name, value] : env) options.env[name] = value;
    return run_program(args, options);
  }

 private:
  TempDir dir_;
};

}  // namespace corvane::testing
