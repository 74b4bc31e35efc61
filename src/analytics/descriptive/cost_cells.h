#pragma once
// The cost cells of one list, collected from the panel rows on all threads.
//
// A cell keeps every row's cost for its median. The costs of all cells of a
// list lie in one buffer with exactly one entry per row, grouped by cell in key
// order and, within a cell, in row order. The buffers live in `CostCellBuffers`
// and the next list reuses them, so their memory is touched once per run
// instead of once per list and again at every growth step.
//
// Three passes over blocks of a fixed number of rows: on the OpenMP tasks, each
// block finds its rows' cells and counts them; on the tasks again, each block
// writes its rows' costs and panel id numbers to their places (a block's rows
// of a cell come after those of every earlier block, so a cell holds its rows
// in row order); then one pass in row order adds the sums whose order shows in
// the figures: the cells' totals and weights and the share denominators. So
// every figure is the same at any thread count.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include "analytics/descriptive/cell_keys.h"
#include "analytics/descriptive/cost_cell.h"
#include "analytics/descriptive/panel_id_numbers.h"
#include "analytics/panels/person_year_panel.h"
#include "common/parallel_first_touch.h"

namespace corvane {

namespace cost_cells_detail {

// Sizes `values` to `count` elements, keeping the memory of an earlier list
// when it is large enough; fresh memory is first touched on all threads
// (outside a parallel region; inside one, on the calling thread).
template <typename T>
void size_for_reuse(std::vector<T>& values, std::size_t count) {
  if (values.capacity() < count) {
    values = {};
    values = vector_touched_in_parallel<T>(count);
  }
  values.resize(count);
}

}  // namespace cost_cells_detail

// Scratch memory of the cost-cell lists, one entry per panel row each.
struct CostCellBuffers {
  std::vector<std::uint32_t> row_cells;  // the cell of every row
  std::vector<double> costs;             // row costs, grouped by cell
  std::vector<PanelIdNumber> panel_ids;  // the rows' panel id numbers, grouped as `costs`

  // Room for `row_count` rows; a list sizes its buffers itself, but sized
  // outside the lists' parallel region their pages are touched on all threads.
  void size_for(std::size_t row_count) {
    cost_cells_detail::size_for_reuse(row_cells, row_count);
    cost_cells_detail::size_for_reuse(costs, row_count);
    cost_cells_detail::size_for_reuse(panel_ids, row_count);
  }
};

// The cells of one list in key order. A cell's spans point into the buffers it
// was collected with: they hold until those buffers collect the next list.
template <typename CellKey>
struct CostCells {
  std::vector<CellKey> keys;
  std::vector<CostCell> cells;
  // Per cell: the sum of the row costs under its share key, in row order.
  std::vector<double> share_denominators;
};

namespace cost_cells_detail {

// Rows one task handles in each pass.
constexpr std::size_t kRowsPerBlock = std::size_t{1} << 16;

// What a block learns in the first pass: its cells in order of first
// appearance (with their share keys) and its rows per cell; after the merge,
// each local cell's number in the list and where the block's next row of it goes.
template <typename CellKey, typename ShareKey>
struct BlockCells {
  std::vector<std::pair<CellKey, ShareKey>> keys;
  std::vector<std::size_t> counts;
  std::vector<std::uint32_t> cell_numbers;
  std::vector<std::size_t> next_positions;
};

}  // namespace cost_cells_detail

// `keys_of(row)` gives the row's cell key and share key; the share key must be
// a function of the cell key.
template <typename CellKey, typename ShareKey, typename KeysOf>
CostCells<CellKey> collect_cost_cells(const std::vector<PersonYearPanelRow>& rows,
                                      const PanelIdNumbers& panel_ids, KeysOf keys_of,
                                      CostCellBuffers& buffers) {
  using cost_cells_detail::kRowsPerBlock;
  using Block = cost_cells_detail::BlockCells<CellKey, ShareKey>;
  const std::size_t row_count = rows.size();
  const std::size_t block_count = (row_count + kRowsPerBlock - 1) / kRowsPerBlock;
  const auto signed_block_count = static_cast<std::ptrdiff_t>(block_count);
  buffers.size_for(row_count);
  std::uint32_t* const row_cells = buffers.row_cells.data();

  // Pass 1: every row's cell numbered within its block, and the block's counts.
  std::vector<Block> blocks(block_count);
#pragma omp taskloop default(none) \
    shared(blocks, rows, keys_of, row_cells, signed_block_count, row_count) grainsize(1)
  for (std::ptrdiff_t b = 0; b < signed_block_count; ++b) {
    Block& block = blocks[static_cast<std::size_t>(b)];
    std::map<CellKey, std::uint32_t> local;
    const std::size_t begin = static_cast<std::size_t>(b) * kRowsPerBlock;
    const std::size_t end = std::min(row_count, begin + kRowsPerBlock);
    for (std::size_t i = begin; i < end; ++i) {
      const auto [key, share_key] = keys_of(rows[i]);
      const auto [it, added] = local.try_emplace(key, static_cast<std::uint32_t>(local.size()));
      if (added) {
        block.keys.emplace_back(key, share_key);
        block.counts.push_back(0);
      }
      ++block.counts[it->second];
      row_cells[i] = it->second;
    }
  }

  // The list's cells in key order, each with its share key's number.
  std::map<CellKey, ShareKey> share_key_of;
  for (const Block& block : blocks) {
    for (const auto& [key, share_key] : block.keys) share_key_of.try_emplace(key, share_key);
  }
  CostCells<CellKey> out;
  out.keys.reserve(share_key_of.size());
  std::vector<std::size_t> share_of_cell;
  share_of_cell.reserve(share_key_of.size());
  std::map<ShareKey, std::size_t> share_numbers;
  for (const auto& [key, share_key] : share_key_of) {
    out.keys.push_back(key);
    share_of_cell.push_back(
        share_numbers.try_emplace(share_key, share_numbers.size()).first->second);
  }
  const std::size_t cell_count = out.keys.size();

  // Each cell's place in the buffers, and each block's place within the cell.
  std::vector<std::size_t> cell_sizes(cell_count, 0);
  for (Block& block : blocks) {
    for (std::size_t local = 0; local < block.keys.size(); ++local) {
      const auto number = static_cast<std::uint32_t>(
          std::lower_bound(out.keys.begin(), out.keys.end(), block.keys[local].first) -
          out.keys.begin());
      block.cell_numbers.push_back(number);
      cell_sizes[number] += block.counts[local];
    }
  }
  std::vector<std::size_t> cell_starts(cell_count + 1, 0);
  for (std::size_t cell = 0; cell < cell_count; ++cell) {
    cell_starts[cell + 1] = cell_starts[cell] + cell_sizes[cell];
  }
  std::vector<std::size_t> filled(cell_starts.begin(), cell_starts.end() - 1);
  for (Block& block : blocks) {
    for (std::size_t local = 0; local < block.keys.size(); ++local) {
      const std::uint32_t number = block.cell_numbers[local];
      block.next_positions.push_back(filled[number]);
      filled[number] += block.counts[local];
    }
  }

  // Pass 2: the costs and panel id numbers in place; the rows' cells renumbered
  // from the block's to the list's.
  double* const costs = buffers.costs.data();
  PanelIdNumber* const numbers = buffers.panel_ids.data();
#pragma omp taskloop default(none) shared(blocks, rows, panel_ids, row_cells, costs, numbers, \
                                          signed_block_count, row_count) grainsize(1)
  for (std::ptrdiff_t b = 0; b < signed_block_count; ++b) {
    Block& block = blocks[static_cast<std::size_t>(b)];
    const std::size_t begin = static_cast<std::size_t>(b) * kRowsPerBlock;
    const std::size_t end = std::min(row_count, begin + kRowsPerBlock);
    for (std::size_t i = begin; i < end; ++i) {
      const std::uint32_t local = row_cells[i];
      const std::size_t position = block.next_positions[local]++;
      costs[position] = row_cost(rows[i]);
      numbers[position] = panel_ids.of_row(i);
      row_cells[i] = block.cell_numbers[local];
    }
  }

  // Pass 3, in row order: the sums, each added in the order of the rows.
  out.cells.resize(cell_count);
  std::vector<double> share_sums(share_numbers.size(), 0.0);
  std::copy(cell_starts.begin(), cell_starts.end() - 1, filled.begin());
  for (std::size_t i = 0; i < row_count; ++i) {
    const std::uint32_t cell = row_cells[i];
    const double cost = costs[filled[cell]++];
    out.cells[cell].total += cost;
    out.cells[cell].weight += rows[i].year_fraction;
    share_sums[share_of_cell[cell]] += cost;
  }
  out.share_denominators.reserve(cell_count);
  for (std::size_t cell = 0; cell < cell_count; ++cell) {
    out.cells[cell].costs = std::span(costs + cell_starts[cell], cell_sizes[cell]);
    out.cells[cell].panel_ids = std::span(numbers + cell_starts[cell], cell_sizes[cell]);
    out.share_denominators.push_back(share_sums[share_of_cell[cell]]);
  }
  return out;
}

}  // namespace corvane
