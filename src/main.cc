// The process entry: logging, command line, configuration, the run, and the
// exit status (0 success or help, 1 a PipelineError, 101 an internal fault or
// memory running out).

#include <csignal>
#include <exception>
#include <string>
#include <variant>
#include <vector>

#include "analysis_pipeline/run_pipeline.h"
#include "cli/build_run_config.h"
#include "cli/cli.h"
#include "common/console.h"
#include "common/huge_page_malloc.h"
#include "common/internal_fault.h"
#include "common/logging.h"
#include "common/openmp_passive_wait.h"
#include "common/path_text.h"
#include "common/pipeline_error.h"
#include "config/run_config.h"

namespace corvane {
namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;

// The run as the exit status sees it: success, a help request already shown,
// or the error that ends the process with status 1.
struct HelpShown {};
using MainOutcome = std::variant<std::monostate, HelpShown, PipelineError>;

MainOutcome run_main(std::vector<std::string> words) {
  init_logging();
  CliParseResult parsed = parse_cli_args(words);
  if (const auto* help = std::get_if<CliHelp>(&parsed)) {
    write_stdout(help->text);  // an unwritable standard output changes nothing here
    return HelpShown{};
  }
  if (const auto* failure = std::get_if<CliFailure>(&parsed)) {
    return PipelineError::invalid_argument(failure->message);
  }
  const RunConfig config = build_run_config(std::get<CliArgs>(std::move(parsed)));
  Status result = run_pipeline(config);
  if (!result) return std::move(result).error();
  write_stdout("Done. Outputs written to " + shown_path(config.folders.output_dir) + "\n");
  return std::monostate{};
}

int exit_status_of(const MainOutcome& outcome) {
  if (const auto* error = std::get_if<PipelineError>(&outcome)) {
    write_stderr("Error: " + pipeline_error_debug_fmt(*error) + "\n");  // failure ignored
    return kExitFailure;
  }
  return kExitSuccess;
}

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
  corvane::restart_with_passive_openmp_wait(argv, corvane::request_huge_page_malloc());
  corvane::install_internal_fault_handler();
  // A closed standard output gives write errors instead of ending the process silently.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    std::vector<std::string> words(argv, argv + argc);
    return corvane::exit_status_of(corvane::run_main(std::move(words)));
  } catch (...) {
    // Out of memory says so, with the stage that was running; anything else is a fault.
    corvane::fault_for_current_exception();
  }
}
