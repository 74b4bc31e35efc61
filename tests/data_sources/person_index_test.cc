/*
 * Checks that build_person_index maps each exact person_id to the address of its record inside the
 * given vector rather than to a copy. The tests also show that a later record with the same id
 * replaces an earlier one, and that an unknown id or a default-built index gives nullptr.
 */
#include "data_sources/person_index.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace corvane {
namespace {

PersonRecord person(std::string id, std::string sex) {
  PersonRecord record;
  record.person_id = std::move(id);
  record.sex = std::move(sex);
  return record;
}

TEST(PersonIndex, FindsRecordsInPlaceByExactId) {
  const std::vector<PersonRecord> persons = {person("P1", "female"), person("", "male"),
                                             person("a-longer-id-of-24-bytes!", "unknown")};
  const PersonIndex index = build_person_index(persons);
  EXPECT_EQ(index.size(), 3u);
  // Comparing addresses shows that find points into `persons`, so the vector must outlive the
  // index.
  EXPECT_EQ(index.find("P1"), &persons[0]);
  EXPECT_EQ(index.find(""), &persons[1]);  // an empty id is an id
  EXPECT_EQ(index.find(std::string("a-longer-id-of-24-bytes!")), &persons[2]);
  // These near misses (extra spaces, other case, a prefix, one changed last byte) show that
  // matching is byte-exact, with no trimming or case folding.
  for (const char* absent : {" P1", "p1", "P1 ", "P", "a-longer-id-of-24-bytes?"}) {
    EXPECT_EQ(index.find(absent), nullptr) << absent;
  }
  EXPECT_EQ(PersonIndex().find("P1"), nullptr);
}

TEST(PersonIndex, LaterRecordOfAnIdReplacesTheEarlier) {
  const std::vector<PersonRecord> persons = {person("A", "first"), person("B", "only"),
                                             person("A", "second"), person("A", "third")};
  const PersonIndex index = build_person_index(persons);
  EXPECT_EQ(index.size(), 2u);
  // "A" appears three times, so size is 2 and "A" resolves to persons[3], the last record with
  // that id.
  EXPECT_EQ(index.find("A"), &persons[3]);
  EXPECT_EQ(index.find("B")->sex, "only");
}

TEST(PersonIndex, ManyPersons) {
  std::vector<PersonRecord> persons;
  // i * 7919 gives 50000 distinct ids (0, 7919, 15838, …), and "1" is not among them.
  for (int i = 0; i < 50000; ++i) persons.push_back(person(std::to_string(i * 7919), ""));
  const PersonIndex index = build_person_index(persons);
  EXPECT_EQ(index.size(), persons.size());
  for (std::size_t i = 0; i < persons.size(); ++i) {
    ASSERT_EQ(index.find(persons[i].person_id), &persons[i]);
  }
  EXPECT_EQ(index.find("1"), nullptr);
}

}  // namespace
}  // namespace corvane
