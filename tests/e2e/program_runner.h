#pragma once
// Runs the real corvane binary in a chosen folder with a chosen environment
// and collects its standard output, standard error and exit status.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace corvane::testing {

struct ProgramRun {
  int exit_status = -1;  // 128 + signal number when a signal ended the process
  std::string out;
  std::string err;
};

struct ProgramOptions {
  std::filesystem::path cwd;
  // Variables to set (a value) or remove (none); KESTO_LOG and NO_COLOR are
  // removed unless given, so the test process's own settings do not leak in.
  std::map<std::string, std::optional<std::string>> env;
  // A command that runs the binary, with its arguments, its first word a path
  // (`/usr/bin/setpriv --reuid=...`); none: the binary is run itself.
  std::vector<std::string> command_prefix = {};
};

inline std::string read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// A started run of the binary; finish_program waits for it.
struct StartedProgram {
  pid_t pid = 0;
  std::string out_path;
  std::string err_path;
};

// `address_space_kib` limits the run's address space (the shell's ulimit -v), to
// make memory run out; none: no limit.
inline StartedProgram start_program(const std::vector<std::string>& args,
                                    const ProgramOptions& options,
                                    std::optional<std::uint64_t> address_space_kib = {}) {
  std::map<std::string, std::optional<std::string>> changes = {{"KESTO_LOG", std::nullopt},
                                                               {"NO_COLOR", std::nullopt}};
  for (const auto& [name, value] : options.env) changes[name] = value;
  std::vector<std::string> env_strings;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (!changes.contains(text.substr(0, text.find('=')))) env_strings.push_back(text);
  }
  for (const auto& [name, value] : changes) {
    if (value) env_strings.push_back(name + "=" + *value);
  }

  std::vector<std::string> argv_strings = options.command_prefix;
  if (address_space_kib) {
    argv_strings.insert(argv_strings.end(), {"/bin/sh", "-c",
                                             "ulimit -v " + std::to_string(*address_space_kib) +
                                                 " && exec \"$0\" \"$@\""});
  }
  argv_strings.push_back(CORVANE_BINARY);
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argv_strings) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : env_strings) envp.push_back(entry.data());
  envp.push_back(nullptr);

  // Output goes to files beside the working folder, so a child that writes a lot
  // cannot block on a full pipe.
  char out_template[] = "/tmp/corvane-run-out-XXXXXX";
  char err_template[] = "/tmp/corvane-run-err-XXXXXX";
  const int out_fd = ::mkstemp(out_template);
  const int err_fd = ::mkstemp(err_template);
  if (out_fd < 0 || err_fd < 0) throw std::runtime_error("mkstemp failed");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO);
  posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_fd);
  ::close(err_fd);
  if (spawned != 0) throw std::runtime_error("posix_spawn failed");
  return StartedProgram{pid, out_template, err_template};
}

inline ProgramRun finish_program(const StartedProgram& started) {
  int status = 0;
  while (::waitpid(started.pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  ProgramRun run;
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = read_whole_file(started.out_path);
  run.err = read_whole_file(started.err_path);
  std::filesystem::remove(started.out_path);
  std::filesystem::remove(started.err_path);
  return run;
}

// Whether a started run has not ended yet; it is left for finish_program to collect.
inline bool still_running(pid_t pid) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return false;
  }
  return info.si_pid == 0;
}

inline ProgramRun run_program(const std::vector<std::string>& args, const ProgramOptions& options,
                              std::optional<std::uint64_t> address_space_kib = {}) {
  return finish_program(start_program(args, options, address_space_kib));
}

// Every entry below `folder`, as paths relative to it, sorted. A link is named
// by its own path, not by where it leads.
inline std::vector<std::string> folder_entries(const std::filesystem::path& folder) {
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    entries.push_back(entry.path().lexically_relative(folder).string());
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

}  // namespace corvane::testing
