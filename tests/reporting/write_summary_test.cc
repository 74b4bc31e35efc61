/*
 * Tests write_summary, which writes protocol_analysis_summary.md into an open output folder. The
 * file holds exactly the text analysis_summary_text builds from the same settings, persons,
 * stage-6 result, models and disclosure rows. An earlier file is replaced whole. A directory of
 * that name gives an Io error and is left as it was, and so does a removed output folder.
 */
#include "reporting/write_summary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "reporting/analysis_summary_text.h"
#include "reporting/summary_inputs.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

using testing::SummaryInputs;
using testing::TempDir;

// Passes the same SummaryInputs fields that the expected text is built from, so the file and the
// expectation cannot drift apart.
Status write(const SummaryInputs& in, const OpenFolder& output_dir) {
  return write_summary(in.settings(), output_dir, in.persons, in.matched, in.models,
                       in.disclosure_rows);
}

TEST(WriteSummary, WritesTheTextAndReplacesAnEarlierFileWhole) {
  const TempDir folder;
  const std::filesystem::path file = folder.path() / "protocol_analysis_summary.md";
  // 20000 filler bytes, far longer than the summary: if the file were overwritten without
  // truncation, the tail would still be there, and the find below would catch it.
  testing::write_bytes(file, std::string(20000, '\x07'));

  SummaryInputs in;
  in.config.folders.output_dir = folder.path();
  // Three persons; only the first is an eligible case.
  in.add_persons(3, 1);
  ASSERT_TRUE(write(in, folder.folder()));
  const std::string text = testing::file_bytes(file);
  EXPECT_EQ(text, analysis_summary_text(in.settings(), in.persons, in.matched, in.models,
                                        in.disclosure_rows));
  // The input directory `in` comes from FolderSettings::for_input in SummaryInputs.
  EXPECT_TRUE(text.starts_with("# Study Protocol Analysis Summary\n\n- Input directory: `in`\n"));
  EXPECT_EQ(text.find('\x07'), std::string::npos);
}

// Unlike the CSV writers, which report Csv, the summary writer reports a blocked path as an Io
// error.
TEST(WriteSummary, FolderOfThatNameFailsWithIoAndStaysAsItWas) {
  const TempDir folder;
  const std::filesystem::path blocker = folder.path() / "protocol_analysis_summary.md";
  std::filesystem::create_directory(blocker);
  testing::write_bytes(blocker / "inside.txt", "kept");

  SummaryInputs in;
  in.config.folders.output_dir = folder.path();
  const Status result = write(in, folder.folder());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), PipelineError::Kind::Io);
  // The display text is "io error: ", the full path, then the operating system's message and code.
  EXPECT_EQ(pipeline_error_display_fmt(result.error()),
            "io error: " + blocker.string() + ": Is a directory (os error 21)");
  // The blocking directory and its file are untouched.
  EXPECT_TRUE(std::filesystem::is_directory(blocker));
  EXPECT_EQ(testing::file_bytes(blocker / "inside.txt"), "kept");
}

// The held-then-removed folder makes the write fail with Io, and nothing appears at the old path.
TEST(WriteSummary, RemovedOutputFolderFailsWithIoAndCreatesNothing) {
  const TempDir folder;
  SummaryInputs in;
  in.config.folders.output_dir = folder.path() / "gone";
  const testing::RemovedFolder gone(in.config.folders.output_dir);
  const Status result = write(in, gone.folder());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), PipelineError::Kind::Io);
  EXPECT_FALSE(std::filesystem::exists(in.config.folders.output_dir));
}

}  // namespace
}  // namespace corvane
