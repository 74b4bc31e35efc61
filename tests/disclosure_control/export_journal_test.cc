#include "disclosure_control/export_journal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

TEST(ExportJournal, NamesOfAnyBytesComeBackAsWritten) {
  const std::vector<JournalEntry> entries = {{"table.csv", 17},
                                             {"t\xFF\n \\.csv", 18446744073709551615u},
                                             {"disclosure_download_check.csv", 1}};
  const auto back = parse_journal(journal_text(entries));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ((*back)[i].name, entries[i].name);
    EXPECT_EQ((*back)[i].new_inode, entries[i].new_inode);
  }
  EXPECT_TRUE(parse_journal(journal_text({})));
}

// A journal that is not whole, or names anything but one entry of the folder,
// is none: the folder is never changed by it.
TEST(ExportJournal, AnythingButAWholeJournalOfPlainNamesIsRefused) {
  const std::string head = "corvane export journal 1\n";
  const std::vector<std::string> refused = {
      "",
      head,                                      // cut before its end
      head + "5 61\n",                           // cut before its end
      "corvane export journal 2\n5 61\nend\n",   // another kind
      head + "end\n5 61\n",                      // something after the end
      head + "end",                              // the last line not ended
      head + "5 2f6574632f706173737764\nend\n",  // "/etc/passwd"
      head + "5 2e2e\nend\n",                    // ".."
      head + "5 2e\nend\n",                      // "."
      head + "5 \nend\n",                        // no name
      head + "5 610\nend\n",                     // half a byte
      head + "5 zz\nend\n",                      // not hex
      head + "5 610061\nend\n",                  // a NUL byte
      head + "x 61\nend\n",                      // no inode
      head + "561\nend\n",                       // no space
  };
  for (const std::string& text : refused) {
    EXPECT_FALSE(parse_journal(text)) << text;
  }
}

class OpenFolder {
 public:
  explicit OpenFolder(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY)) {}
  ~OpenFolder() { ::close(fd_); }
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

ino_t inode_of(const fs::path& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_ino;
}

// A run killed while it put its files in place: one file replaced (its old one
// kept aside), one new file with no old one, one not reached yet, and a file
// another process put under a journal's name. Undone, the folder holds its old
// export and everything else as it was, and the run's own names are gone.
TEST(ExportJournal, AnUnfinishedExportIsPutBackAsTheJournalSays) {
  const testing::TempDir dir;
  const fs::path safe = dir.path() / "safe";
  const fs::path staging = safe / std::string(kExportStagingName);
  fs::create_directories(staging / "new");
  fs::create_directories(staging / "old");
  testing::write_bytes(safe / "replaced.csv", "new\n");
  testing::write_bytes(staging / "old/replaced.csv", "old\n");
  testing::write_bytes(safe / "added.csv", "new\n");
  testing::write_bytes(safe / "not_reached.csv", "old\n");
  testing::write_bytes(staging / "new/not_reached.csv", "new\n");
  testing::write_bytes(safe / "other.csv", "someone else's\n");
  testing::write_bytes(safe / "notes.txt", "the user's\n");
  const std::vector<JournalEntry> entries = {
      {"replaced.csv", inode_of(safe / "replaced.csv")},
      {"added.csv", inode_of(safe / "added.csv")},
      {"not_reached.csv", inode_of(staging / "new/not_reached.csv")},
      {"other.csv", inode_of(safe / "other.csv") + 1},
      {"never_there.csv", 1}};
  testing::write_bytes(safe / std::string(kExportJournalName), journal_text(entries));

  const OpenFolder folder(safe);
  ASSERT_TRUE(undo_unfinished_export(folder.fd(), safe));
  EXPECT_EQ(testing::file_bytes(safe / "replaced.csv"), "old\n");
  EXPECT_FALSE(fs::exists(safe / "added.csv"));
  EXPECT_EQ(testing::file_bytes(safe / "not_reached.csv"), "old\n");
  EXPECT_EQ(testing::file_bytes(safe / "other.csv"), "someone else's\n");
  EXPECT_EQ(testing::file_bytes(safe / "notes.txt"), "the user's\n");
  EXPECT_FALSE(fs::exists(safe / std::string(kExportJournalName)));
  EXPECT_FALSE(fs::exists(staging));

  // Nothing left to undo: nothing changes.
  ASSERT_TRUE(undo_unfinished_export(folder.fd(), safe));
  EXPECT_EQ(testing::file_bytes(safe / "replaced.csv"), "old\n");
}

// A file under the journal's name that this program did not write changes
// nothing and says what to do.
TEST(ExportJournal, AFileThatIsNoJournalChangesNothing) {
  const testing::TempDir dir;
  const fs::path safe = dir.path() / "safe";
  fs::create_directories(safe / std::string(kExportStagingName) / "old");
  testing::write_bytes(safe / std::string(kExportStagingName) / "old/t.csv", "old\n");
  testing::write_bytes(safe / "t.csv", "new\n");
  testing::write_bytes(safe / std::string(kExportJournalName), "my own notes\n");
  const OpenFolder folder(safe);
  const auto undone = undo_unfinished_export(folder.fd(), safe);
  ASSERT_FALSE(undone);
  EXPECT_EQ(pipeline_error_display_fmt(undone.error()),
            "io error: " + (safe / std::string(kExportJournalName)).string() +
                " is no journal of this program's, so the safe-export folder cannot be put back "
                "as it was; move it out of the folder");
  EXPECT_EQ(testing::file_bytes(safe / "t.csv"), "new\n");
  EXPECT_TRUE(fs::exists(safe / std::string(kExportStagingName) / "old/t.csv"));
}

}  // namespace
}  // namespace corvane
