#pragma once
// The records of a bundle as the table writer writes them, header left out.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reporting/standardized_row.h"
#include "support/lines.h"
#include "support/temp_dir.h"
#include "tables/write_csv_table.h"

namespace corvane::testing {

inline std::vector<std::string> bundle_records(const std::vector<StandardizedRow>& bundle) {
  const TempDir folder;
  EXPECT_TRUE(write_csv_table(folder.folder(), "bundle", bundle));
  std::vector<std::string> lines = lines_of(folder.table("bundle"));
  if (!lines.empty()) lines.erase(lines.begin());
  return lines;
}

}  // namespace corvane::testing
