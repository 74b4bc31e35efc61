/*
 * Checks parse_cli_args and render_cli_help. The parser takes the program name and the words and
 * returns a CliParseResult holding parsed CliArgs, a CliHelp with the help text, or a CliFailure
 * with a full message. Words are read left to right, and the first help flag or error met decides
 * the result. Accepted cases trace value syntax and ranges, rejected cases the first line of each
 * message. Further tests cover whole messages, suggestions, hidden aliases, the usage line and the
 * help text, which must also appear in the README.
 */
#include "cli/cli.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

namespace corvane {
namespace {

using ::testing::HasSubstr;

// Prepends the program name, which the parser shows in the usage line.
CliParseResult parse(std::vector<std::string> words) {
  words.insert(words.begin(), "corvane");
  return parse_cli_args(words);
}

// On failure or help this records a test failure and returns a default CliArgs, so the following
// checks fail against defaults instead of throwing from std::get.
CliArgs parse_ok(const std::vector<std::string>& words) {
  CliParseResult result = parse(words);
  if (auto* failure = std::get_if<CliFailure>(&result)) {
    ADD_FAILURE() << "unexpected failure: " << failure->message;
    return {};
  }
  if (std::holds_alternative<CliHelp>(result)) {
    ADD_FAILURE() << "unexpected help";
    return {};
  }
  return std::get<CliArgs>(std::move(result));
}

// When parsing does not fail, records a test failure and returns an empty message.
std::string parse_failure(const std::vector<std::string>& words) {
  CliParseResult result = parse(words);
  if (auto* failure = std::get_if<CliFailure>(&result)) return failure->message;
  ADD_FAILURE() << "expected a failure";
  return {};
}

// Options without a default stay unset: the output folders, the year limits and the six weights,
// whose unset state leaves the tariff profile's values in force.
TEST(CliArgs, DefaultsWithoutArguments) {
  const CliArgs args = parse_ok({});
  EXPECT_EQ(args.input_dir, ".");
  EXPECT_FALSE(args.output_dir);
  EXPECT_FALSE(args.safe_export_dir);
  EXPECT_EQ(args.disclosure_min_cell, 5u);
  EXPECT_FALSE(args.skip_disclosure_check);
  EXPECT_EQ(args.top_n_atc, 12u);
  EXPECT_FALSE(args.min_year);
  EXPECT_FALSE(args.max_year);
  EXPECT_EQ(args.primary_max_age_dx, 5);
  EXPECT_EQ(args.expanded_max_age_dx, 17);
  EXPECT_EQ(args.exposure_start_year, 2001);
  EXPECT_EQ(args.exposure_end_year, 2024);
  EXPECT_EQ(args.cumulative_entry_end_year, 2014);
  EXPECT_EQ(args.follow_up_years, 10);
  EXPECT_EQ(args.match_caliper_days, 31);
  EXPECT_EQ(args.match_ratios, (std::vector<std::uint64_t>{4, 3, 2}));
  EXPECT_EQ(args.bootstrap_iter, 200u);
  EXPECT_EQ(args.bootstrap_seed, 42u);
  EXPECT_EQ(args.discount_rates, (std::vector<double>{0, 0.03, 0.05}));
  EXPECT_EQ(args.tariff_profile, TariffProfile::DkkProxyV1);
  EXPECT_FALSE(args.lpr_episode_weight);
  EXPECT_FALSE(args.lpr_contact_weight);
  EXPECT_FALSE(args.lmdb_dispense_weight);
  EXPECT_FALSE(args.lmdb_package_weight);
  EXPECT_FALSE(args.primary_contact_weight);
  EXPECT_FALSE(args.primary_service_weight);
}

// A word list and the checks to run on what it parses to.
struct AcceptedCase {
  std::vector<std::string> words;
  std::function<void(const CliArgs&)> check;
};

TEST(CliArgs, AcceptedArgumentLists) {
  // A value may follow as the next word or after =, which splits only at the first =, so
  // --input-dir=data=1 gives data=1. A lone - counts as a value, and integers may carry a leading
  // + or leading zeros.
  const std::vector<AcceptedCase> cases = {
      {{"--match-ratios", "2"},
       [](const CliArgs& a) { EXPECT_EQ(a.match_ratios, (std::vector<std::uint64_t>{2})); }},
      {{"--discount-rates", "0.035"},
       [](const CliArgs& a) { EXPECT_EQ(a.discount_rates, (std::vector<double>{0.035})); }},
      {{"--match-ratios", "4,3", "--match-ratios", "2"},
       [](const CliArgs& a) {
         // Repeats of a list option append their values in order.
         EXPECT_EQ(a.match_ratios, (std::vector<std::uint64_t>{4, 3, 2}));
       }},
      {{"--match-ratios=2,4,2,3"},
       [](const CliArgs& a) {
         // The parser keeps order and duplicates; sorting and deduplication happen later in
         // build_run_config.
         EXPECT_EQ(a.match_ratios, (std::vector<std::uint64_t>{2, 4, 2, 3}));
       }},
      {{"--input_dir", "data"}, [](const CliArgs& a) { EXPECT_EQ(a.input_dir, "data"); }},
      {{"--input-dir=data=1"}, [](const CliArgs& a) { EXPECT_EQ(a.input_dir, "data=1"); }},
      {{"--input-dir", "-"}, [](const CliArgs& a) { EXPECT_EQ(a.input_dir, "-"); }},
      {{"--output_dir", "out", "--safe_export_dir", "safe"},
       [](const CliArgs& a) {
         // The underscore spellings act as aliases of the hyphenated folder options.
         EXPECT_EQ(a.output_dir, std::filesystem::path("out"));
         EXPECT_EQ(a.safe_export_dir, std::filesystem::path("safe"));
       }},
      {{"--disclosure_min_cell", "0", "--top_n_atc", "+7", "--min_year=1990", "--max_year", "2000"},
       [](const CliArgs& a) {
         // Zero is accepted for the minimum cell and for the count options.
         EXPECT_EQ(a.disclosure_min_cell, 0u);
         EXPECT_EQ(a.top_n_atc, 7u);
         // Negative years need the = form; the full int32 range is accepted.
         EXPECT_EQ(a.min_year, 1990);
         EXPECT_EQ(a.max_year, 2000);
       }},
      {{"--min-year=-5"}, [](const CliArgs& a) { EXPECT_EQ(a.min_year, -5); }},
      {{"--max-year", "2147483647"}, [](const CliArgs& a) { EXPECT_EQ(a.max_year, 2147483647); }},
      {{"--max-year=-2147483648"},
       [](const CliArgs& a) { EXPECT_EQ(a.max_year, std::numeric_limits<std::int32_t>::min()); }},
      {{"--follow-up-years", "007"}, [](const CliArgs& a) { EXPECT_EQ(a.follow_up_years, 7); }},
      {{"--bootstrap-seed", "18446744073709551615"},
       [](const CliArgs& a) { EXPECT_EQ(a.bootstrap_seed, 18446744073709551615u); }},
      {{"--bootstrap-iter", "0", "--top-n-atc", "0"},
       [](const CliArgs& a) {
         EXPECT_EQ(a.bootstrap_iter, 0u);
         EXPECT_EQ(a.top_n_atc, 0u);
       }},
      {{"--lpr-episode-weight", "0", "--lpr-contact-weight=-2.5E1", "--lmdb-dispense-weight=1e-400",
        "--lmdb-package-weight", "1.7e308", "--primary-contact-weight", ".5",
        "--primary-service-weight", "5."},
       [](const CliArgs& a) {
         // 1e-400 underflows to 0 and passes as finite, while 1e400 is rejected below; a bare
         // leading or trailing point is allowed.
         EXPECT_EQ(*a.lpr_episode_weight, 0.0);
         EXPECT_EQ(*a.lpr_contact_weight, -25.0);
         EXPECT_EQ(*a.lmdb_dispense_weight, 0.0);
         EXPECT_EQ(*a.lmdb_package_weight, 1.7e308);
         EXPECT_EQ(*a.primary_contact_weight, 0.5);
         EXPECT_EQ(*a.primary_service_weight, 5.0);
       }},
      {{"--discount-rates", "1e-2,+2.5E-1,-0"},
       [](const CliArgs& a) {
         // -0 keeps its sign bit, which an equality check alone would miss since -0 == 0.
         ASSERT_EQ(a.discount_rates.size(), 3u);
         EXPECT_EQ(a.discount_rates[0], 0.01);
         EXPECT_EQ(a.discount_rates[1], 0.25);
         EXPECT_TRUE(std::signbit(a.discount_rates[2]));
       }},
      {{"--discount-rates", "0.1000000000000000055511151231257827"},  // nearest double
       [](const CliArgs& a) { EXPECT_EQ(a.discount_rates[0], 0.1); }},
      {{"--discount-rates=1,-0.999999,1e-300,-1e-400"},  // the ends of (-1, 1]; -1e-400 is -0
       [](const CliArgs& a) {
         // 1 is the largest rate allowed and -0.999999 lies just above -1; -1e-400 turns into -0,
         // which compares equal to 0.0.
         EXPECT_EQ(a.discount_rates, (std::vector<double>{1.0, -0.999999, 1e-300, 0.0}));
       }},
      {{"--tariff-profile", "unit"},
       [](const CliArgs& a) { EXPECT_EQ(a.tariff_profile, TariffProfile::Unit); }},
      {{"--skip-disclosure-check"}, [](const CliArgs& a) { EXPECT_TRUE(a.skip_disclosure_check); }},
      {{"--min-year", "2030", "--max-year", "2000", "--match-ratios", "0"},
       [](const CliArgs& a) {  // no cross-checks here
         EXPECT_EQ(a.min_year, 2030);
         EXPECT_EQ(a.max_year, 2000);
         EXPECT_EQ(a.match_ratios, (std::vector<std::uint64_t>{0}));
       }},
      {{"--input-dir", std::string("d\xff\xfe", 3)},  // paths keep any bytes
       [](const CliArgs& a) { EXPECT_EQ(a.input_dir.native(), std::string("d\xff\xfe", 3)); }},
  };
  // Traces each case by its words, so a failing check names its input.
  for (const AcceptedCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    c.check(parse_ok(c.words));
  }
}

// Only the first line is compared, since the tips and usage lines that follow depend on the kind
// of error.
struct RejectedCase {
  std::vector<std::string> words;
  std::string expected_first_line;
};

TEST(CliArgs, RejectedArgumentLists) {
  // Integers are read as 64-bit values first and range-checked after: 2147483648 gets the range
  // message, while twenty nines exceed 64 bits. An empty value is an empty-text error for numbers
  // but a missing-value error for folders and the profile. A following word of - plus more
  // characters is never taken as a value. Options are case-sensitive, never matched by prefix, and
  // a repeat fails even through an alias. 1.0000000000000002 is the double just above 1.
  const std::vector<RejectedCase> cases = {
      {{"--match-ratios", "4,,2"},
       "error: invalid value '' for '--match-ratios <MATCH_RATIOS>': cannot parse an integer from "
       "an empty text"},
      {{"--match-ratios", "4,"},
       "error: invalid value '' for '--match-ratios <MATCH_RATIOS>': cannot parse an integer from "
       "an empty text"},
      {{"--match-ratios", "4, 3"},
       "error: invalid value ' 3' for '--match-ratios <MATCH_RATIOS>': invalid digit found in "
       "text"},
      {{"--match-ratios", "4", "3"}, "error: unexpected argument '3' found"},
      {{"--discount-rates", "0.01,"},
       "error: invalid value '' for '--discount-rates <DISCOUNT_RATES>': cannot parse a number "
       "from an empty text"},
      // Costs are divided by (1 + rate) to a power: -1 divides by zero, below it the
      // sign flips, and nan, inf or a huge rate spoil every discounted cost.
      {{"--discount-rates", "nan"},
       "error: invalid value 'nan' for '--discount-rates <DISCOUNT_RATES>': a discount rate must "
       "be a finite number above -1 and at most 1"},
      {{"--discount-rates", "0,inf"},
       "error: invalid value 'inf' for '--discount-rates <DISCOUNT_RATES>': a discount rate must "
       "be a finite number above -1 and at most 1"},
      {{"--discount-rates=-1"},
       "error: invalid value '-1' for '--discount-rates <DISCOUNT_RATES>': a discount rate must "
       "be a finite number above -1 and at most 1"},
      {{"--discount-rates=-2"},
       "error: invalid value '-2' for '--discount-rates <DISCOUNT_RATES>': a discount rate must "
       "be a finite number above -1 and at most 1"},
      {{"--discount-rates", "1e308"},
       "error: invalid value '1e308' for '--discount-rates <DISCOUNT_RATES>': a discount rate "
       "must be a finite number above -1 and at most 1"},
      {{"--discount-rates", "1.0000000000000002"},
       "error: invalid value '1.0000000000000002' for '--discount-rates <DISCOUNT_RATES>': a "
       "discount rate must be a finite number above -1 and at most 1"},
      {{"--discount-rates=-INFINITY"},
       "error: invalid value '-INFINITY' for '--discount-rates <DISCOUNT_RATES>': a discount rate "
       "must be a finite number above -1 and at most 1"},
      {{"--input-dir", "a", "--input_dir", "b"},
       "error: the argument '--input-dir <INPUT_DIR>' cannot be used multiple times"},
      {{"--min-year", "1", "--min-year", "2"},
       "error: the argument '--min-year <MIN_YEAR>' cannot be used multiple times"},
      {{"--follow_up_years", "5"}, "error: unexpected argument '--follow_up_years' found"},
      {{"--min-year", "-5"}, "error: unexpected argument '-5' found"},
      {{"--min-year", "--max-year", "2020"},
       "error: a value is required for '--min-year <MIN_YEAR>' but none was supplied"},
      {{"--min-year"},
       "error: a value is required for '--min-year <MIN_YEAR>' but none was supplied"},
      {{"--min-year", "--help"},
       "error: a value is required for '--min-year <MIN_YEAR>' but none was supplied"},
      {{"--max-year", "2147483648"},
       "error: invalid value '2147483648' for '--max-year <MAX_YEAR>': 2147483648 is not in the "
       "range -2147483648 to 2147483647"},
      {{"--max-year=-2147483649"},
       "error: invalid value '-2147483649' for '--max-year <MAX_YEAR>': -2147483649 is not in the "
       "range -2147483648 to 2147483647"},
      {{"--max-year", "99999999999999999999"},
       "error: invalid value '99999999999999999999' for '--max-year <MAX_YEAR>': number too large "
       "for a 64-bit signed integer"},
      {{"--max-year", "1e3"},
       "error: invalid value '1e3' for '--max-year <MAX_YEAR>': invalid digit found in text"},
      {{"--max-year", "2020.0"},
       "error: invalid value '2020.0' for '--max-year <MAX_YEAR>': invalid digit found in text"},
      {{"--max-year", " 2020"},
       "error: invalid value ' 2020' for '--max-year <MAX_YEAR>': invalid digit found in text"},
      {{"--max-year="},
       "error: invalid value '' for '--max-year <MAX_YEAR>': cannot parse an integer from an empty "
       "text"},
      {{"--bootstrap-seed", "18446744073709551616"},
       "error: invalid value '18446744073709551616' for '--bootstrap-seed <BOOTSTRAP_SEED>': "
       "number "
       "too large for a 64-bit unsigned integer"},
      {{"--bootstrap-seed=-1"},
       "error: invalid value '-1' for '--bootstrap-seed <BOOTSTRAP_SEED>': invalid digit found in "
       "text"},
      {{"--top-n-atc", "++7"},
       "error: invalid value '++7' for '--top-n-atc <TOP_N_ATC>': invalid digit found in text"},
      {{"--lpr-episode-weight", "1,5"},
       "error: invalid value '1,5' for '--lpr-episode-weight <LPR_EPISODE_WEIGHT>': invalid "
       "number"},
      {{"--lpr-episode-weight", "0x10"},
       "error: invalid value '0x10' for '--lpr-episode-weight <LPR_EPISODE_WEIGHT>': invalid "
       "number"},
      {{"--lpr-episode-weight", "."},
       "error: invalid value '.' for '--lpr-episode-weight <LPR_EPISODE_WEIGHT>': invalid number"},
      {{"--lpr-episode-weight", "1e"},
       "error: invalid value '1e' for '--lpr-episode-weight <LPR_EPISODE_WEIGHT>': invalid number"},
      {{"--lpr-episode-weight", "nan(1)"},
       "error: invalid value 'nan(1)' for '--lpr-episode-weight <LPR_EPISODE_WEIGHT>': invalid "
       "number"},
      // A weight multiplies every priced count: nan or inf would spoil every cost.
      {{"--lpr-episode-weight", "nan"},
       "error: invalid value 'nan' for '--lpr-episode-weight <LPR_EPISODE_WEIGHT>': a weight "
       "must be a finite number"},
      {{"--lpr-contact-weight", "INF"},
       "error: invalid value 'INF' for '--lpr-contact-weight <LPR_CONTACT_WEIGHT>': a weight "
       "must be a finite number"},
      {{"--lmdb-dispense-weight=-Infinity"},
       "error: invalid value '-Infinity' for '--lmdb-dispense-weight <LMDB_DISPENSE_WEIGHT>': a "
       "weight must be a finite number"},
      {{"--lmdb-package-weight", "1e400"},
       "error: invalid value '1e400' for '--lmdb-package-weight <LMDB_PACKAGE_WEIGHT>': a weight "
       "must be a finite number"},
      {{"--primary-contact-weight=-nan"},
       "error: invalid value '-nan' for '--primary-contact-weight <PRIMARY_CONTACT_WEIGHT>': a "
       "weight must be a finite number"},
      {{"--primary-service-weight", "infinity"},
       "error: invalid value 'infinity' for '--primary-service-weight <PRIMARY_SERVICE_WEIGHT>': a "
       "weight must be a finite number"},
      {{"--tariff-profile", "Unit"},
       "error: invalid value 'Unit' for '--tariff-profile <TARIFF_PROFILE>'"},
      {{"--tariff-profile", "dkk_proxy_v1"},
       "error: invalid value 'dkk_proxy_v1' for '--tariff-profile <TARIFF_PROFILE>'"},
      {{"--tariff-profile="},
       "error: a value is required for '--tariff-profile <TARIFF_PROFILE>' but none was supplied"},
      {{"--tariff-profile"},
       "error: a value is required for '--tariff-profile <TARIFF_PROFILE>' but none was supplied"},
      {{"--skip-disclosure-check", "--skip-disclosure-check"},
       "error: the argument '--skip-disclosure-check' cannot be used multiple times"},
      {{"--skip-disclosure-check=true"},
       "error: unexpected value 'true' for '--skip-disclosure-check' found; no more were expected"},
      {{"--help=yes"}, "error: unexpected value 'yes' for '--help' found; no more were expected"},
      {{"--input-dir="},
       "error: a value is required for '--input-dir <INPUT_DIR>' but none was supplied"},
      {{"--output-dir", ""},
       "error: a value is required for '--output-dir <OUTPUT_DIR>' but none was supplied"},
      {{"--version"}, "error: unexpected argument '--version' found"},
      {{"-V"}, "error: unexpected argument '-V' found"},
      {{"-hv"}, "error: unexpected argument '-hv' found"},
      {{"data"}, "error: unexpected argument 'data' found"},
      {{"--"}, "error: unexpected argument '--' found"},
      {{"-"}, "error: unexpected argument '-' found"},
      {{""}, "error: unexpected argument '' found"},
      {{"--INPUT-DIR", "x"}, "error: unexpected argument '--INPUT-DIR' found"},
      {{"--input", "x"}, "error: unexpected argument '--input' found"},
      {{"--min-year", "abc", "--help"},
       "error: invalid value 'abc' for '--min-year <MIN_YEAR>': invalid digit found in text"},
  };
  for (const RejectedCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    const std::string message = parse_failure(c.words);
    // Failure messages end with a newline, so their first line is the text before the first
    // newline.
    EXPECT_EQ(message.substr(0, message.find('\n')), c.expected_first_line);
    // Each failure kind, whatever its body, must close with the pointer to --help.
    EXPECT_TRUE(message.ends_with("For more information, try '--help'.\n")) << message;
  }
}

// The usage line appears for unknown arguments, repeats and unexpected values, but not for invalid
// or missing values; tariff messages add the possible values.
TEST(CliArgs, FailureMessagesInFull) {
  EXPECT_EQ(parse_failure({"--follow_up_years", "5"}),
            "error: unexpected argument '--follow_up_years' found\n"
            "\n"
            "  tip: a similar argument exists: '--follow-up-years'\n"
            "\n"
            "Usage: corvane [OPTIONS]\n"
            "\n"
            "For more information, try '--help'.\n");
  // The tip for a negative-looking value shows the = form that the parser accepts.
  EXPECT_EQ(parse_failure({"--min-year", "-5"}),
            "error: unexpected argument '-5' found\n"
            "\n"
            "  tip: to pass '-5' as a value, use '--min-year=-5'\n"
            "\n"
            "Usage: corvane [OPTIONS]\n"
            "\n"
            "For more information, try '--help'.\n");
  // The tip corrects the case: Unit suggests unit.
  EXPECT_EQ(parse_failure({"--tariff-profile", "Unit"}),
            "error: invalid value 'Unit' for '--tariff-profile <TARIFF_PROFILE>'\n"
            "  [possible values: dkk-proxy-v1, unit]\n"
            "\n"
            "  tip: a similar value exists: 'unit'\n"
            "\n"
            "For more information, try '--help'.\n");
  EXPECT_EQ(parse_failure({"--tariff-profile"}),
            "error: a value is required for '--tariff-profile <TARIFF_PROFILE>' but none was "
            "supplied\n"
            "  [possible values: dkk-proxy-v1, unit]\n"
            "\n"
            "For more information, try '--help'.\n");
  EXPECT_EQ(parse_failure({"--max-year", "x"}),
            "error: invalid value 'x' for '--max-year <MAX_YEAR>': invalid digit found in text\n"
            "\n"
            "For more information, try '--help'.\n");
  EXPECT_EQ(parse_failure({"--input-dir", "a", "--input_dir", "b"}),
            "error: the argument '--input-dir <INPUT_DIR>' cannot be used multiple times\n"
            "\n"
            "Usage: corvane [OPTIONS]\n"
            "\n"
            "For more information, try '--help'.\n");
  EXPECT_EQ(parse_failure({"--skip-disclosure-check=1"}),
            "error: unexpected value '1' for '--skip-disclosure-check' found; no more were "
            "expected\n"
            "\n"
            "Usage: corvane [OPTIONS]\n"
            "\n"
            "For more information, try '--help'.\n");
}

// The possible values are listed whether the value is wrong, empty, missing at the end or replaced
// by the next option.
TEST(CliArgs, TariffMessagesListPossibleValues) {
  for (const auto& words :
       std::vector<std::vector<std::string>>{{"--tariff-profile", "Unit"},
                                             {"--tariff-profile", "dkk_proxy_v1"},
                                             {"--tariff-profile="},
                                             {"--tariff-profile"},
                                             {"--tariff-profile", "--min-year", "1"}}) {
    EXPECT_THAT(parse_failure(words), HasSubstr("[possible values: dkk-proxy-v1, unit]"));
  }
}

// Tips appear only for names or values close to a known one; an underscore form without an alias
// is pointed to its hyphenated option.
TEST(CliArgs, SuggestsNearOptionNames) {
  EXPECT_THAT(parse_failure({"--tariff", "unit"}),
              HasSubstr("tip: a similar argument exists: '--tariff-profile'"));
  EXPECT_THAT(parse_failure({"--bootstrap-seeds=1"}),
              HasSubstr("tip: a similar argument exists: '--bootstrap-seed'"));
  EXPECT_THAT(parse_failure({"--primary_max_age_dx", "3"}),
              HasSubstr("tip: a similar argument exists: '--primary-max-age-dx'"));
  EXPECT_THAT(parse_failure({"--version"}), ::testing::Not(HasSubstr("tip:")));
  EXPECT_THAT(parse_failure({"--tariff-profile", "dkk_proxy_v1"}),
              HasSubstr("tip: a similar value exists: 'dkk-proxy-v1'"));
  EXPECT_THAT(parse_failure({"--tariff-profile", "zzzzzzzzzzzz"}),
              ::testing::Not(HasSubstr("tip:")));
}

// Once -h or --help is reached the result is the help text, unaffected by a later bad value or
// unknown option, as long as no earlier word failed.
TEST(CliArgs, HelpRequests) {
  for (const auto& words :
       std::vector<std::vector<std::string>>{{"-h"},
                                             {"--help"},
                                             {"--help", "--min-year", "abc"},
                                             {"--min-year", "1", "-h"},
                                             {"--match-ratios", "4", "--help", "--bogus"}}) {
    SCOPED_TRACE(::testing::PrintToString(words));
    const CliParseResult result = parse(words);
    ASSERT_TRUE(std::holds_alternative<CliHelp>(result));
    EXPECT_EQ(std::get<CliHelp>(result).text, render_cli_help("corvane"));
  }
}

// The usage line uses only the file name of the first word, dropping its folders.
TEST(CliArgs, UsageLineNamesTheProgramFile) {
  const std::vector<std::string> words = {"/opt/bin/corvane-1.2", "--bogus"};
  const auto result = parse_cli_args(words);
  EXPECT_THAT(std::get<CliFailure>(result).message, HasSubstr("Usage: corvane-1.2 [OPTIONS]\n"));
  const std::vector<std::string> help = {"./corvane", "-h"};
  EXPECT_THAT(std::get<CliHelp>(parse_cli_args(help)).text,
              HasSubstr("Usage: corvane [OPTIONS]\n"));
  // Without any word (a process started with an empty argument vector).
  EXPECT_TRUE(std::holds_alternative<CliArgs>(parse_cli_args({})));
}

// Pins the whole help: list defaults are shown separated by spaces, the tariff line names its
// possible values, and no underscore alias appears.
TEST(CliHelp, TextInFull) {
  EXPECT_EQ(render_cli_help("corvane"),
            R"(Run descriptive cohort analyses from Arrow/CSV pipeline outputs.

Usage: corvane [OPTIONS]

Options:
      --input-dir <INPUT_DIR>                                  [default: .]
      --output-dir <OUTPUT_DIR>
      --safe-export-dir <SAFE_EXPORT_DIR>
      --disclosure-min-cell <DISCLOSURE_MIN_CELL>              [default: 5]
      --skip-disclosure-check
      --top-n-atc <TOP_N_ATC>                                  [default: 12]
      --min-year <MIN_YEAR>
      --max-year <MAX_YEAR>
      --primary-max-age-dx <PRIMARY_MAX_AGE_DX>                [default: 5]
      --expanded-max-age-dx <EXPANDED_MAX_AGE_DX>              [default: 17]
      --exposure-start-year <EXPOSURE_START_YEAR>              [default: 2001]
      --exposure-end-year <EXPOSURE_END_YEAR>                  [default: 2024]
      --cumulative-entry-end-year <CUMULATIVE_ENTRY_END_YEAR>  [default: 2014]
      --follow-up-years <FOLLOW_UP_YEARS>                      [default: 10]
      --match-caliper-days <MATCH_CALIPER_DAYS>                [default: 31]
      --match-ratios <MATCH_RATIOS>                            [default: 4 3 2]
      --bootstrap-iter <BOOTSTRAP_ITER>                        [default: 200]
      --bootstrap-seed <BOOTSTRAP_SEED>                        [default: 42]
      --discount-rates <DISCOUNT_RATES>                        [default: 0 0.03 0.05]
      --tariff-profile <TARIFF_PROFILE>                        [default: dkk-proxy-v1] [possible values: dkk-proxy-v1, unit]
      --lpr-episode-weight <LPR_EPISODE_WEIGHT>
      --lpr-contact-weight <LPR_CONTACT_WEIGHT>
      --lmdb-dispense-weight <LMDB_DISPENSE_WEIGHT>
      --lmdb-package-weight <LMDB_PACKAGE_WEIGHT>
      --primary-contact-weight <PRIMARY_CONTACT_WEIGHT>
      --primary-service-weight <PRIMARY_SERVICE_WEIGHT>
  -h, --help                                                   Print help
)");
}

// Exactly seven options carry an alias, in the option table's order, and the help mentions none of
// them.
TEST(CliCommand, HiddenAliasesOnlyForTheSevenFolderAndCountOptions) {
  std::vector<std::string_view> aliases;
  for (const CliOption& option : define_cli_command().options) {
    if (!option.alias.empty()) aliases.push_back(option.alias);
  }
  EXPECT_EQ(aliases, (std::vector<std::string_view>{"input_dir", "output_dir", "safe_export_dir",
                                                    "disclosure_min_cell", "top_n_atc", "min_year",
                                                    "max_year"}));
  const std::string help = render_cli_help("corvane");
  for (std::string_view alias : aliases) {
    EXPECT_THAT(help, ::testing::Not(HasSubstr("--" + std::string(alias))));
  }
}

// Repeats of a list option have no limit: 5000 repeats of two values give 10000 ratios, none
// dropped as duplicates.
TEST(CliArgs, ManyRepeatsOfAListOption) {
  std::vector<std::string> words;
  for (int i = 0; i < 5000; ++i) {
    words.push_back("--match-ratios");
    words.push_back("1,2");
  }
  EXPECT_EQ(parse_ok(words).match_ratios.size(), 10000u);
}

// The README shows the help text; this keeps the two the same.
TEST(CliHelp, ReadmeShowsTheHelpText) {
  // CORVANE_SOURCE_DIR must be defined when this test is compiled. The help must sit in the README
  // as a fenced block with its final newline, so any change to an option also needs the README
  // updated.
  std::ifstream in(std::filesystem::path(CORVANE_SOURCE_DIR) / "README.md");
  std::ostringstream readme;
  readme << in.rdbuf();
  EXPECT_THAT(readme.str(), HasSubstr("```\n" + render_cli_help("corvane") + "```\n"));
}

}  // namespace
}  // namespace corvane
