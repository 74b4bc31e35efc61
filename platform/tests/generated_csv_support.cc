/*
 * Builds seeded CSV texts for testing readers that work block by block. generate_csv draws every
 * choice from one mt19937_64 seeded with the given seed, so a seed gives the same text whenever
 * recipe.cell is deterministic too. It writes a header, then records whose long column sometimes
 * holds a quoted field longer than a block, at times preceded by a padding record that puts that
 * field's opening quote next to a block boundary. At most one fault is applied, to the record at,
 * before or after one chosen long record, and a description records what was made.
 */
#include "platform/tests/generated_csv.h"

#include <algorithm>

#include <fmt/format.h>

namespace platform::testing {
namespace {

// Reduces one draw modulo count, which must not be zero; each call uses exactly one draw, so the
// order of calls fixes the text for a seed.
std::size_t pick(std::mt19937_64& random, std::size_t count) { return random() % count; }
bool one_in(std::mt19937_64& random, std::size_t count) { return pick(random, count) == 0; }

// kind must be 0, 1 or 2, for LF, CR LF and CR.
const char* line_break_of(std::size_t kind) {
  static const char* const kBreaks[] = {"\n", "\r\n", "\r"};
  return kBreaks[kind];
}

// A quoted field `bytes` long as written (at least 2): text, commas, line
// breaks of every kind and doubled quotes between its quotes.
std::string quoted(std::mt19937_64& random, std::size_t bytes) {
  std::string field = "\"";
  // end leaves one byte for the closing quote, and each step below adds at most left bytes, so the
  // result is exactly bytes long; with bytes 2 the loop never runs and the field is two quotes.
  const std::size_t end = bytes - 1;
  while (field.size() < end) {
    const std::size_t left = end - field.size();
    switch (pick(random, 8)) {
      case 0:
        field += '\n';
        break;
      case 1:
        // A CR LF or doubled quote takes two bytes; with one byte left an LF or a letter q takes
        // its place so the length stays exact.
        field += left >= 2 ? "\r\n" : "\n";
        break;
      case 2:
        field += '\r';
        break;
      case 3:
        field += left >= 2 ? "\"\"" : "q";
        break;
      case 4:
        field += ',';
        break;
      default:
        // A run of 1 to 12 copies of x, y or z, cut to the bytes left.
        field.append(std::min(left, 1 + pick(random, 12)),
                     static_cast<char>('x' + pick(random, 3)));
    }
  }
  return field + "\"";
}

std::string joined(const std::vector<std::string>& cells) {
  std::string record;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) record += ',';
    record += cells[i];
  }
  return record;
}

// Bytes of the cells before `column`, with their commas.
std::size_t bytes_before(const std::vector<std::string>& cells, std::size_t column) {
  std::size_t bytes = 0;
  // Each cell counts one comma after it, so the sum is the offset where column starts in the
  // joined record: for cells ab, empty and c, column 2 gives 3 + 1 = 4, the c in ab,,c.
  for (std::size_t i = 0; i < column; ++i) bytes += cells[i].size() + 1;
  return bytes;
}

const char* fault_name(CsvFault fault) {
  switch (fault) {
    case CsvFault::kNone:
      return "no fault";
    case CsvFault::kOpenQuote:
      return "an open quote";
    case CsvFault::kRagged:
      return "a ragged record";
    case CsvFault::kBadUtf8:
      return "bad UTF-8";
    case CsvFault::kOverLimit:
      return "a record over the limit";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

const char* place_name(FaultPlace place) {
  switch (place) {
    case FaultPlace::kBefore:
      return "before";
    case FaultPlace::kInside:
      return "inside";
    case FaultPlace::kAfter:
      return "after";
  }
  return "?";
}

}  // namespace

// Each of the eight picks is equally likely; cases 3 and 4 both give a quoted field 2 to 11 bytes
// long, so a quoted cell comes one time in four.
std::string short_cell(std::mt19937_64& random) {
  switch (pick(random, 8)) {
    case 0:
      return "";
    case 1:
      // One letter repeated one to six times.
      return std::string(1 + pick(random, 6), static_cast<char>('a' + pick(random, 26)));
    case 2:
      return "a\"b";  // a quote inside an unquoted field is text
    case 3:
    case 4:
      return quoted(random, 2 + pick(random, 10));
    case 5:
      return "\xC3\x86r\xC3\xB8";  // "Ærø"
    case 6:
      return " x ";
    default:
      return "\"ab\"cd";  // text after the closing quote joins the field
  }
}

GeneratedCsv generate_csv(std::uint64_t seed, const CsvRecipe& recipe) {
  std::mt19937_64 random(seed);
  GeneratedCsv out;
  const std::size_t block = recipe.block_size;
  const std::size_t limit = recipe.max_record_bytes;
  // At least three records, so the target picked below always has a record before and after it.
  const std::size_t count = std::max<std::size_t>(recipe.records, 3);
  const std::size_t columns = recipe.header.size();
  const auto cell = [&](std::size_t column) {
    // Both sources draw from the same engine, so a recipe's cell function shifts every later
    // choice.
    return recipe.cell ? recipe.cell(random, column) : short_cell(random);
  };
  // Values 0 to 2 fix one break for the whole text; 3 picks a new break at each call.
  const std::size_t break_kind = pick(random, 4);  // one kind throughout, or mixed
  const auto line_break = [&] {
    return line_break_of(break_kind < 3 ? break_kind : pick(random, 3));
  };

  // The casts rely on CsvFault having five enumerators and FaultPlace three, in this order.
  out.fault = static_cast<CsvFault>(pick(random, 5));
  out.place = static_cast<FaultPlace>(pick(random, 3));
  std::vector<bool> long_field(count);
  for (std::size_t i = 0; i < count; ++i) long_field[i] = one_in(random, 3);
  // target lies in 1 to count - 2, so target - 1 and target + 1 are always valid record indexes;
  // with count 3 it is always 1.
  const std::size_t target = 1 + pick(random, count - 2);  // the fault is set by its long field
  long_field[target] = true;
  // Only this record gets the fault; before or after the target it has a long field of its own
  // only if the draws above gave it one.
  const std::size_t fault_record = out.place == FaultPlace::kBefore  ? target - 1
                                   : out.place == FaultPlace::kAfter ? target + 1
                                                                     : target;

  // One text in eight begins with three extra bytes before the header.
  std::string text = one_in(random, 8) ? "\xEF\xBB\xBF" : "";
  text += joined(recipe.header) + line_break();
  for (std::size_t r = 0; r < count; ++r) {
    const bool faulty = out.fault != CsvFault::kNone && r == fault_record;
    std::vector<std::string> cells(columns);
    for (std::size_t c = 0; c < columns; ++c) {
      // In a long record the long column stays empty for now, so the other cells can be measured
      // first.
      if (c != recipe.long_column || !long_field[r]) cells[c] = cell(c);
    }
    // Offset of the long column's first byte in the record, taken before any fault changes the
    // cells.
    const std::size_t prefix = bytes_before(cells, recipe.long_column);
    std::size_t cut_at = 0;  // an open quote inside the long field: the text ends there
    if (long_field[r]) {
      ++out.long_records;
      const std::size_t others = joined(cells).size();  // the long field empty
      // A long field is block + 1 to 3 × block bytes: 17 to 48 for a block of 16.
      std::size_t bytes = block + 1 + pick(random, 2 * block);
      if (faulty && out.fault == CsvFault::kOverLimit) {
        // Makes the record longer than limit: with limit 400, others 30 and block 16, bytes is 371
        // to 386 and the record 401 to 416; the min keeps the subtraction from going below zero
        // when others exceeds limit.
        bytes = limit + 1 + pick(random, block) - std::min(limit, others);
      } else if (one_in(random, 4) && limit > others + 2) {
        bytes = limit - others;  // the record exactly at the limit
      }
      // quoted needs at least 2 bytes, and the over-limit formula can give 1.
      cells[recipe.long_column] = quoted(random, std::max<std::size_t>(bytes, 2));
      if (faulty && out.fault == CsvFault::kOpenQuote) {
        // cut_at runs from the byte after the opening quote to the one before the closing quote,
        // so the text stops with the field still open.
        cut_at = prefix + 1 + pick(random, cells[recipe.long_column].size() - 1);
      }
      // Now and then a record before it, so that the long field's opening quote
      // stands a byte before, on or a byte after a block boundary.
      if (one_in(random, 2)) {
        std::vector<std::string> padding(columns);
        for (std::size_t c = 0; c < columns; ++c) {
          if (c != recipe.long_column) padding[c] = cell(c);
        }
        const std::string padding_break = line_break();
        const std::size_t unpadded =
            text.size() + joined(padding).size() + padding_break.size() + prefix;
        // The next multiple of block above unpadded, moved back one, kept or moved on one: with
        // block 16 and unpadded 37, wanted is 47, 48 or 49, the bytes that will precede the long
        // field's opening quote.
        std::size_t wanted = (unpadded / block + 1) * block + pick(random, 3) - 1;
        if (wanted < unpadded) wanted += block;
        // The padding record's long column is unquoted z's that fill the gap exactly; it may be
        // empty.
        padding[recipe.long_column] = std::string(wanted - unpadded, 'z');
        text += joined(padding) + padding_break;
      }
    } else if (faulty && out.fault == CsvFault::kOverLimit) {
      // The record's length with every comma but without the long column's cell.
      const std::size_t others = joined(cells).size() - cells[recipe.long_column].size();
      // When the other cells stay within limit, the plain w's bring the record 1 to block bytes
      // past it.
      cells[recipe.long_column] =
          std::string(limit + 1 + pick(random, block) - std::min(limit, others), 'w');
    }
    if (faulty) {
      const std::size_t at = pick(random, columns);
      switch (out.fault) {
        case CsvFault::kOpenQuote:
          // A long field gets its open quote through cut_at; any other record gets a cell that
          // opens a quote with one to five o's and never closes it.
          if (!long_field[r]) cells[at] = "\"" + std::string(1 + pick(random, 5), 'o');
          break;
        case CsvFault::kRagged:
          if (one_in(random, 2) && columns > 1) {
            // Drops one cell, moving past the long column so the long field survives; otherwise,
            // or with one column, a short cell is appended. Either way the field count differs
            // from the header's by one.
            cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(
                                            at == recipe.long_column ? (at + 1) % columns : at));
          } else {
            cells.push_back(short_cell(random));
          }
          break;
        case CsvFault::kBadUtf8:
          if (long_field[r]) {
            std::string& field = cells[recipe.long_column];
            // Offsets 1 to size - 1 put the byte after the opening quote and before the closing
            // one.
            field.insert(1 + pick(random, field.size() - 1), "\xFF");
          } else {
            // A short record gets a whole cell whose bytes are not valid UTF-8, unquoted or quoted
            // around a line break.
            cells[at] = one_in(random, 2) ? "a\xC3(b" : "\"\xFF\n\"";
          }
          break;
        case CsvFault::kNone:
        case CsvFault::kOverLimit:
          break;
      }
    }
    const std::string record = joined(cells);
    if (cut_at > 0) {
      text += record.substr(0, cut_at);
      // The text ends inside the open field: no line break and no later records.
      break;
    }
    text += record;
    // The last record ends with a line break only half the time.
    if (r + 1 < count || one_in(random, 2)) text += line_break();
    if (one_in(random, 10)) text += line_break();  // an empty line
  }
  out.text = std::move(text);
  // Record numbers in the description count from one.
  out.description = fmt::format(
      "seed {}: {} {} the long field of record {}, {} long records, {} bytes", seed,
      fault_name(out.fault), place_name(out.place), target + 1, out.long_records, out.text.size());
  return out;
}

}  // namespace platform::testing
