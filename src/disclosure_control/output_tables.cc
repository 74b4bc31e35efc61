#include "disclosure_control/output_tables.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/text/utf8.h"

namespace corvane {
namespace {

PipelineError listing_error(const std::error_code& error, const std::filesystem::path& dir) {
  return PipelineError::io(IoError::from_errno(error.value() != 0 ? error.value() : EIO, dir));
}

// A link is skipped even when it names a table: the export takes the run's own
// files, never what a link points to.
bool is_plain_table(const std::filesystem::directory_entry& entry) {
  std::error_code error;
  if (entry.is_symlink(error) || error) return false;
  const bool regular = entry.is_regular_file(error);
  return regular && !error && has_csv_extension(entry.path().filename().native());
}

}  // namespace

bool has_csv_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view extension = name.substr(dot + 1);
  return std::ranges::equal(extension, std::string_view("csv"), [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  });
}

Result<std::vector<std::filesystem::path>> list_output_tables(const std::filesystem::path& dir) {
  std::error_code error;
  std::filesystem::directory_iterator listing(dir, error);
  if (error) return fail(listing_error(error, dir));

  std::vector<std::filesystem::path> tables;
  const std::filesystem::directory_iterator end;
  while (listing != end) {
    if (is_plain_table(*listing)) tables.push_back(listing->path());
    listing.increment(error);
    // A failed step would otherwise end the scan early and report success on a
    // part of the folder.
    if (error) return fail(listing_error(error, dir));
  }
  std::ranges::sort(tables, [](const auto& a, const auto& b) { return a.native() < b.native(); });
  return tables;
}

std::string file_name_or_unknown(const std::filesystem::path& path) {
  const std::filesystem::path name = path.filename();
  if (name.empty()) return "unknown";
  return platform::utf8_lossy(name.native());
}

}  // namespace corvane
