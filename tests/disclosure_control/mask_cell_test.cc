/*
 * Tests which cell texts the masking check treats as a count to hide under a given minimum, and
 * the text written in place of a hidden cell. The first test fixes the minimum at 5 and walks
 * through many spellings of numbers and non-numbers; the second varies the minimum.
 */
#include "disclosure_control/mask_cell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

// A cell is masked only when its text, trimmed of padding, reads as a finite number above zero and
// below the minimum: 4.999 is masked, 5.0 is not, and zero, negative zero, negatives, NaN and
// infinities are never masked.
TEST(MaskCell, SmallPositiveNumbersBelowTheMinimum) {
  // A number too large for a double (1e400) or one that rounds to zero (1e-400) stays, while a
  // tiny value that still reads as nonzero (5e-320) is masked. Thousands separators, hex, doubled
  // signs, trailing letters and an already masked "<5" are not numbers and stay.
  const std::vector<std::pair<std::string, bool>> cases = {{"3", true},
                                                           {" 3 ", true},
                                                           {"3.0", true},
                                                           {"4.999", true},
                                                           {"+2", true},
                                                           {"1e0", true},
                                                           {"0.5", true},
                                                           {".5", true},
                                                           {"4.", true},
                                                           {"4E-1", true},
                                                           {"\xC2\xA0"
                                                            "1\xE2\x80\x83",
                                                            true},
                                                           {"1", true},
                                                           {"5e-320", true},
                                                           {"5", false},
                                                           {"5.0", false},
                                                           {"0", false},
                                                           {"-0", false},
                                                           {"-1", false},
                                                           {"NaN", false},
                                                           {"nan", false},
                                                           {"inf", false},
                                                           {"-Infinity", false},
                                                           {"NA", false},
                                                           {"1,000", false},
                                                           {"", false},
                                                           {"   ", false},
                                                           {"1e400", false},
                                                           {"1e-400", false},
                                                           {"1e", false},
                                                           {".", false},
                                                           {"e1", false},
                                                           {"++1", false},
                                                           {"0x1", false},
                                                           {"nan(1)", false},
                                                           {"3 4", false},
                                                           {"3a", false},
                                                           {"<5", false},
                                                           {"1_000", false},
                                                           {"infinit", false},
                                                           {"50", false},
                                                           {"1000000", false}};
  for (const auto& [cell, masked] : cases) {
    // The cell is printed in quotes on failure, so that padded or empty cells can be told apart.
    EXPECT_EQ(cell_needs_masking(cell, 5), masked) << '"' << cell << '"';
  }
}

// The comparison is strict: a value equal to the minimum is kept, as 11 with a minimum of 11
// shows.
TEST(MaskCell, TheMinimumDecides) {
  EXPECT_FALSE(cell_needs_masking("0.5", 0));  // a minimum of 0 masks nothing
  EXPECT_FALSE(cell_needs_masking("3", 0));
  EXPECT_TRUE(cell_needs_masking("0.5", 1));  // 1 masks only values between 0 and 1
  EXPECT_FALSE(cell_needs_masking("1", 1));
  EXPECT_TRUE(cell_needs_masking("10", 11));
  EXPECT_FALSE(cell_needs_masking("11", 11));
  // The masked text is "<" followed by the minimum in decimal, whatever the minimum is, so a
  // minimum of 0 gives "<0".
  EXPECT_EQ(masked_cell_text(5), "<5");
  EXPECT_EQ(masked_cell_text(12345), "<12345");
  EXPECT_EQ(masked_cell_text(0), "<0");
}

}  // namespace
}  // namespace corvane
