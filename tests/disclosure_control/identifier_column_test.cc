#include "disclosure_control/identifier_column.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace corvane {
namespace {

TEST(IdentifierColumn, NamesInAnySpelling) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"person_id", true},
      {"Person_ID", true},
      {"CASE_ID", true},
      {"pair_id", true},
      {"mother_id", true},
      {"father_id", true},
      {"spouse_id", true},
      {"family_id", true},
      {"control_id", true},
      {"analysis_id", true},
      {"cohabiting_partner_id", true},
      // Padding and a byte-order mark do not hide an identifier.
      {" person_id", true},
      {"person_id\t", true},
      {"\xC2\xA0person_id\xE3\x80\x80", true},
      {"\xEF\xBB\xBFperson_id", true},
      {" \xEF\xBB\xBF person_id ", true},
      // Separators, run-together and camelCase spellings, invisible characters.
      {"PersonID", true},
      {"personid", true},
      {"person-id", true},
      {"person id", true},
      {"person.id", true},
      {"person__id", true},
      {"person_id\xE2\x80\x8B", true},  // zero-width space after it
      {"per\xE2\x80\x8Dson_id", true},  // zero-width joiner inside
      {"person\xE2\x80\x8C_id", true},  // zero-width non-joiner
      {"\xE2\x80\x8Fperson_id", true},  // right-to-left mark
      {"pers\xC2\xADon_id", true},      // soft hyphen
      {"person_id\xEF\xBB\xBF", true},  // byte-order mark after it
      {"Cohabiting-Partner ID", true},
      // National person numbers.
      {"pnr", true},
      {"PNR", true},
      {"cpr", true},
      {"cpr_nr", true},
      {"CPR-nr", true},
      // Other names stay.
      {"person", false},
      {"pnr_year", false},
      {"cprs", false},
      {"person\xE2\x80\x90id", false},  // a hyphen of another kind is a character
      {"person\xFFid", false},          // bytes that are no text are not dropped
      {"person_ids", false},
      {"id", false},
      {"my_person_id", false},
      {"persons", false},
      {"", false},
      {"p\xC3\xA9rson_id", false}};
  for (const auto& [header, identifier] : cases) {
    EXPECT_EQ(is_identifier_column(header), identifier) << '"' << header << '"';
  }
}

TEST(IdentifierColumn, ReasonListsTheHeadersAsWritten) {
  EXPECT_EQ(blocked_reason({"pair_id", "case_id", "control_id"}), "pair_id,case_id,control_id");
  EXPECT_EQ(blocked_reason({"year", "person_id", "cost", "family_id"}), "person_id,family_id");
  EXPECT_EQ(blocked_reason({" Person_ID", "cost"}), " Person_ID");
  EXPECT_EQ(blocked_reason({"year", "persons"}), std::nullopt);
  EXPECT_EQ(blocked_reason({}), std::nullopt);
}

}  // namespace
}  // namespace corvane
