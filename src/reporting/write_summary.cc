#include "reporting/write_summary.h"

#include <string>

#include "common/atomic_file.h"
#include "reporting/analysis_summary_text.h"
#include "tables/table_names.h"

namespace corvane {

Status write_summary(const SummarySettings& settings, const OpenFolder& output_dir,
                     const std::vector<PersonRecord>& persons, const MatchingStageOutput& matched,
                     const ModelingOutputs& models,
                     const std::vector<DisclosureCheckRow>& disclosure_rows) {
  const std::string text =
      analysis_summary_text(settings, persons, matched, models, disclosure_rows);
  // Replaced whole: a reader sees the old summary or the new one, never a part.
  return write_file_atomically(output_dir, table_names::kSummaryFile, text);
}

}  // namespace corvane
