// Random and hostile argument lists: the reader and the program end with a
// result or a clean failure, never a crash.
#include <gtest/gtest.h>

#include <random>

#include "cli/cli.h"
#include "e2e/program_runner.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

// Pieces that argument lists are built from: option names in all their forms,
// near misses, and values of every kind the readers meet.
const std::vector<std::string>& vocabulary() {
  // C++ builds this vector only once, on the first call to vocabulary(), and every later call
  // returns the same object.
  static const std::vector<std::string> words = [] {
    std::vector<std::string> out = {
        "--input-dir", "--output-dir", "--safe-export-dir", "--input_dir", "--disclosure-min-cell",
        "--disclosure_min_cell", "--skip-disclosure-check", "--top-n-atc", "--top_n_atc",
        "--min-year", "--max-year", "--min_year", "--primary-max-age-dx", "--expanded-max-age-dx",
        "--exposure-start-year", "--exposure-end-year", "--cumulative-entry-end-year",
        "--follow-up-years", "--match-caliper-days", "--match-ratios", "--bootstrap-iter",
        "--bootstrap-seed", "--discount-rates", "--tariff-profile", "--lpr-episode-weight",
        "--lpr-contact-weight", "--lmdb-dispense-weight", "--lmdb-package-weight",
        "--primary-contact-weight", "--primary-service-weight", "--follow_up_years", "--version",
        "--", "-", "-h", "--help", "--help=1", "-x", "--=", "--min-year=", "--match-ratios=",
        "--skip-disclosure-check=", "--tariff-profile=unit", "--min-year=-2147483648",
        // values
        "", " ", ",", ",,", "0", "+0", "-0", "1", "+7", "-5", "007", "2147483647", "2147483648",
        "-2147483649", "18446744073709551615", "18446744073709551616",
        "99999999999999999999999999999999999999999999", "-99999999999999999999999", "1e400",
        "-1e-400", "nan", "-NaN", "inf", "Infinity", "0x10", "1,2,3", "4,,2", "4,", ",4", "1 2",
        "0.05,0,0.05", "dkk-proxy-v1", "unit", "Unit", "dkk_proxy_v1", "out", "a=b",
        std::string("\xff\xfe", 2), std::string("\xc0\xaf", 2), std::string("\xe2\x82", 2), "日本",
        "e\xcc\x81", std::string(5000, '9'), std::string(3000, ','), std::string(2000, '-')};
    return out;
  }();
  return words;
}

// Builds a list of between 0 and max_length arguments, both ends included, so an empty list can
// occur. Each argument is drawn uniformly from the vocabulary.
std::vector<std::string> random_arguments(std::mt19937_64& random, std::size_t max_length) {
  const auto& words = vocabulary();
  std::uniform_int_distribution<std::size_t> length(0, max_length);
  // The vocabulary is never empty, so subtracting one cannot wrap round to the largest size_t.
  std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
  std::vector<std::string> args(length(random));
  for (std::string& arg : args) {
    arg = words[pick(random)];
    // About one argument in eight gets a second word joined to it. For example, "--min-year" and
    // "007" give "--min-year=007", while "," and "--help" give ",=--help".
    if (random() % 8 == 0) arg += "=" + words[pick(random)];  // joined forms of anything
  }
  return args;
}

TEST(HostileArguments, ReaderAlwaysGivesAnOutcome) {
  // A fixed seed makes the 3000 lists the same on every run, so a failing list can be replayed.
  std::mt19937_64 random(20240601);
  for (int i = 0; i < 3000; ++i) {
    std::vector<std::string> words = random_arguments(random, 12);
    // The program name goes first. Every 50th list, starting with the first, uses a five-byte name
    // in place of "corvane", so no outcome may depend on that name.
    words.insert(words.begin(), i % 50 == 0 ? std::string("\xff/x\xfe", 5) : "corvane");
    const CliParseResult result = parse_cli_args(words);
    // The result holds either arguments or a failure. When arguments come back, the ratio list,
    // the rate list and the input folder must all be filled, from defaults or from values.
    if (const auto* args = std::get_if<CliArgs>(&result)) {
      EXPECT_FALSE(args->match_ratios.empty());
      EXPECT_FALSE(args->discount_rates.empty());
      EXPECT_FALSE(args->input_dir.empty());
    } else if (const auto* failure = std::get_if<CliFailure>(&result)) {
      // Whatever argument caused it, a failure must keep this opening and this closing.
      EXPECT_TRUE(failure->message.starts_with("error: "));
      EXPECT_TRUE(failure->message.ends_with("For more information, try '--help'.\n"));
    }
  }
}

TEST(HostileArguments, ThousandsOfRepeats) {
  std::vector<std::string> words = {"corvane"};
  // Each repeat adds its value to the list rather than replacing it, so the result holds 20000
  // entries.
  for (int i = 0; i < 20000; ++i) words.push_back("--discount-rates=0.01");
  EXPECT_EQ(std::get<CliArgs>(parse_cli_args(words)).discount_rates.size(), 20000u);
  // A single-valued option given twice makes the whole list fail, even after 20000 accepted
  // repeats.
  words.push_back("--min-year=1");
  words.push_back("--min-year=1");
  EXPECT_TRUE(std::holds_alternative<CliFailure>(parse_cli_args(words)));
}

TEST(HostileArguments, BinaryExitsWithZeroOrOne) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 150; ++i) {
    const testing::TempDir dir;
    dir.write_file("in/cohort_base.arrow");
    // Only cohort_base.arrow is always present. scd_results.arrow exists only for even i, so half
    // the runs go without it.
    if (i % 2 == 0) dir.write_file("in/scd_results.arrow");
    // The folders come first, so a random folder option can only repeat one (a
    // failure) and the run never writes outside its temporary folder.
    std::vector<std::string> args = {"--input-dir",       "in",  "--output-dir", "out",
                                     "--safe-export-dir", "safe"};
    const std::vector<std::string> extra = random_arguments(random, 10);
    args.insert(args.end(), extra.begin(), extra.end());
    SCOPED_TRACE(::testing::PrintToString(args));
    const testing::ProgramRun run =
        testing::run_program(args, testing::ProgramOptions{dir.path(), {{"NO_COLOR", "1"}}});
    // Any other status, such as death by a signal, stops the test at the first bad list. The
    // scoped trace prints that list's arguments.
    ASSERT_TRUE(run.exit_status == 0 || run.exit_status == 1) << run.err;
    if (run.exit_status == 1) {
      EXPECT_TRUE(run.err.starts_with("Error: "));
      // A failed run writes exactly one line to standard error.
      EXPECT_EQ(std::ranges::count(run.err, '\n'), 1);
    } else {
      // A run that succeeds writes nothing to standard error.
      EXPECT_EQ(run.err, "");
    }
  }
}

TEST(HostileArguments, BinaryWithHugeArgumentLists) {
  const testing::TempDir dir;
  std::vector<std::string> many_lists = {"--input-dir", "in"};
  // i % 7 cycles through ratios 0 to 6, giving 10000 list values in all.
  for (int i = 0; i < 10000; ++i) many_lists.push_back("--match-ratios=" + std::to_string(i % 7));
  std::vector<std::string> many_repeats = many_lists;
  many_repeats.push_back("--top-n-atc=1");
  many_repeats.push_back("--top-n-atc=2");
  // The four lists cover many list values, the same values followed by a repeated single-valued
  // option, a 100000-digit seed, and one 100000-character argument.
  for (const auto& args : {many_lists, many_repeats,
                           std::vector<std::string>{"--bootstrap-seed", std::string(100000, '9')},
                           std::vector<std::string>{std::string(100000, 'x')}}) {
    const testing::ProgramRun run =
        testing::run_program(args, testing::ProgramOptions{dir.path(), {}});
    // Every case must end with status 1, because "in" holds no input files or because the
    // arguments fail.
    EXPECT_EQ(run.exit_status, 1) << run.err.substr(0, 200);  // "in" has no inputs, or a failure
    EXPECT_TRUE(run.err.starts_with("Error: "));
  }
}

}  // namespace
}  // namespace corvane
