#!/usr/bin/env node
// Writes the small Arrow files of the input-stage tests (cohort, exposure,
// component and ATC inputs) with apache-arrow. Output: tests/data_sources/data/
// (or the folder given as the first argument). The tests in tests/data_sources/
// spell out what each file holds; keep the two in step.
//
//   (cd tools && npm ci) && node tools/arrow-fixtures/write-input-stage-fixtures.js

'use strict';
const path = require('path');
const arrow = require('apache-arrow');
const {
  outputFolder, vector, stored, days, batch: batchOf, writeArrowFile,
} = require('../lib/arrow_fixture_files');

const outDir = outputFolder(path.join('tests', 'data_sources', 'data'));

const big = (values) => values.map((v) => (v === null ? null : BigInt(v)));

// Column kinds by name: what the tests call each storage.
const kinds = {
  utf8: (v) => vector(new arrow.Utf8(), v),
  large_utf8: (v) => vector(new arrow.LargeUtf8(), v),
  bool: (v) => vector(new arrow.Bool(), v),
  int32: (v) => stored(new arrow.Int32(), Int32Array, v),
  int64: (v) => stored(new arrow.Int64(), BigInt64Array, big(v)),
  uint32: (v) => stored(new arrow.Uint32(), Uint32Array, v),
  float64: (v) => stored(new arrow.Float64(), Float64Array, v),
  date32: (v) => stored(new arrow.DateDay(), Int32Array, v.map(days)),
  date64: (v) => stored(new arrow.DateMillisecond(), BigInt64Array,
    v.map((d) => (d === null ? null : BigInt(days(d)) * 86400000n))),
};

// A batch from { column: [kind, values] }, columns in the order given.
function batch(columns) {
  const vectors = {};
  for (const [name, [kind, values]] of Object.entries(columns)) vectors[name] = kinds[kind](values);
  return batchOf(vectors);
}

// A file of the given batches; with no batches, of `fields` ([name, kind] pairs) alone.
function write(name, batches, fields = []) {
  const types = { utf8: new arrow.Utf8(), int32: new arrow.Int32(), uint32: new arrow.Uint32() };
  const schema = new arrow.Schema(fields.map(([n, k]) => new arrow.Field(n, types[k], true)));
  writeArrowFile(outDir, name, batches, schema);
}

// An empty batch of the same columns as `columns`.
const emptyOf = (columns) => batch(Object.fromEntries(
  Object.entries(columns).map(([name, [kind]]) => [name, [kind, []]])));

// ---- stage 3: cohort_base.arrow and scd_results.arrow ----

// Three batches (the middle one empty). Kept rows: p1, p2, "", p1 again, p4, p5, p6;
// skipped: the null id and p3 (null reference date).
const cohortFirst = {
  person_id: ['utf8', ['p1', 'p2', null, 'p3', '']],
  reference_date: ['date32', ['2010-03-01', '2011-01-01', '2011-01-01', null, '2012-06-15']],
  sex: ['int32', [1, 2, 1, 1, 0]],
  birth_date: ['date32', ['2005-12-31', null, '2011-01-01', '2009-01-01', '2012-06-15']],
  municipality: ['utf8', ['0101', null, '0404', '0505', '0202']],
  region: ['utf8', ['Hovedstaden', null, 'Syd', 'Syd', 'Sjaelland']],
  family_id: ['utf8', ['f1', null, 'f0', 'f3', '']],
};
const cohortLast = {
  person_id: ['utf8', ['p1', 'p4', 'p5', 'p6']],
  reference_date: ['date32', ['2015-01-01', '2013-02-02', '2014-04-04', '2016-06-06']],
  sex: ['int32', [2, 3, null, 2]],
  birth_date: ['date32', ['2001-01-01', '2005-12-31', '2008-02-29', '2016-06-06']],
  municipality: ['utf8', ['9999', '0303', null, '0606']],
  region: ['utf8', ['Nord', null, 'Syd', 'Nord']],
  family_id: ['utf8', ['f9', 'f4', 'f5', null]],
};
write('cohort_base.arrow', [batch(cohortFirst), emptyOf(cohortFirst), batch(cohortLast)]);

// Per person: p1 earliest date 2008-01-01 (a later row, without chapter), its only
// true flag on an undated row; p2 a tie on 2012-01-01 whose first row has no
// chapter; p4 2006-01-01; p5 a tie whose first row has chapter C; "" undated but
// flagged; ghost has no cohort row; the null id is skipped.
write('scd_results.arrow', [batch({
  person_id: ['utf8', ['p1', 'p1', 'p1', 'p4', 'p5', 'p5', 'p2', 'p2', null, 'ghost', '']],
  is_scd: ['bool', [false, false, true, true, false, null, false, false, true, true, true]],
  first_scd_date: ['date32', ['2010-05-01', '2008-01-01', null, '2006-01-01', '2009-09-09',
    '2009-09-09', '2012-01-01', '2012-01-01', '2001-01-01', '2000-01-01', null]],
  first_scd_chapter: ['utf8', ['D57', null, 'D58', 'D57', 'C', 'D', null, 'E', 'Z', 'Z', null]],
})]);

// is_scd stored as other types, rows "two", "zero", "null".
const flagIds = ['utf8', ['two', 'zero', 'null']];
write('scd_flag_int32.arrow', [batch({ person_id: flagIds, is_scd: ['int32', [2, 0, null]] })]);
write('scd_flag_int64.arrow', [batch({ person_id: flagIds, is_scd: ['int64', [2, 0, null]] })]);
write('scd_flag_utf8.arrow', [batch({ person_id: flagIds, is_scd: ['utf8', ['true', '1', null]] })]);

// Columns of a storage the readers do not take: no rows at all, or "unknown" sex.
const twoIds = ['utf8', ['a', 'b']];
const twoDates = ['date32', ['2010-01-01', '2011-01-01']];
write('cohort_id_large_utf8.arrow', [batch({ person_id: ['large_utf8', ['a', 'b']], reference_date: twoDates })]);
write('cohort_reference_date64.arrow', [batch({ person_id: twoIds, reference_date: ['date64', ['2010-01-01', '2011-01-01']] })]);
write('cohort_sex_int64.arrow', [batch({ person_id: twoIds, reference_date: twoDates, sex: ['int64', [1, 2]] })]);
write('cohort_sex_utf8.arrow', [batch({ person_id: twoIds, reference_date: twoDates, sex: ['utf8', ['1', '2']] })]);

// Rows enough to span several of the blocks that stages 3 and 4 share out among
// threads, in batches of a few blocks (one empty): ids repeat within and across
// batches, some rows lack a key, dates tie. The tests compare the stages with
// one plain pass over the same rows.
const isoDate = (year, month, day) =>
  `${year}-${String(month).padStart(2, '0')}-${String(day).padStart(2, '0')}`;
function manyCohortRows(first, count) {
  const c = { person_id: [], reference_date: [], sex: [], birth_date: [], municipality: [],
    region: [], family_id: [] };
  for (let i = first; i < first + count; i += 1) {
    c.person_id.push(i % 97 === 5 ? null : `m${(i * 7919) % 900}`);
    c.reference_date.push(i % 89 === 3 ? null : isoDate(2005 + (i % 12), 1 + (i % 12), 1 + (i % 28)));
    c.sex.push(i % 6 === 0 ? null : i % 4);
    c.birth_date.push(i % 13 === 0 ? null : isoDate(1990 + (i % 25), 1 + (i % 7), 1 + (i % 27)));
    c.municipality.push(i % 11 === 0 ? null : String(100 + (i % 700)).padStart(4, '0'));
    c.region.push(i % 7 === 0 ? null : ['Nord', 'Syd', 'Hovedstaden'][i % 3]);
    c.family_id.push(i % 5 === 0 ? null : `family-${i % 300}`);
  }
  return {
    person_id: ['utf8', c.person_id], reference_date: ['date32', c.reference_date],
    sex: ['int32', c.sex], birth_date: ['date32', c.birth_date],
    municipality: ['utf8', c.municipality], region: ['utf8', c.region],
    family_id: ['utf8', c.family_id],
  };
}
function manyScdRows(first, count) {
  const c = { person_id: [], is_scd: [], first_scd_date: [], first_scd_chapter: [] };
  for (let i = first; i < first + count; i += 1) {
    c.person_id.push(i % 101 === 7 ? null : `m${(i * 104729) % 1100}`);
    c.is_scd.push(i % 3 === 0 ? true : (i % 7 === 0 ? null : false));
    c.first_scd_date.push(i % 4 === 0 ? null : isoDate(2000 + ((i * 31) % 6), 1 + (i % 2), 1 + (i % 3)));
    c.first_scd_chapter.push(i % 5 === 0 ? null : ['D57', 'D58', 'C', 'E'][i % 4]);
  }
  return {
    person_id: ['utf8', c.person_id], is_scd: ['bool', c.is_scd],
    first_scd_date: ['date32', c.first_scd_date], first_scd_chapter: ['utf8', c.first_scd_chapter],
  };
}
write('cohort_many_blocks.arrow', [batch(manyCohortRows(0, 1500)),
  emptyOf(manyCohortRows(0, 0)), batch(manyCohortRows(1500, 1100))]);
write('scd_many_blocks.arrow', [batch(manyScdRows(0, 2300)), batch(manyScdRows(2300, 950))]);

// ---- shared: files that lack required columns ----

write('no_columns.arrow', [], []);
write('reference_date_only.arrow', [batch({ reference_date: twoDates })]);
write('person_id_only.arrow', [batch({ person_id: twoIds })]);
write('person_id_year.arrow', [batch({ person_id: ['utf8', ['p1']], year: ['int32', [2019]] })]);

// ---- stage 5: component inputs ----

// Three LPR rows of one person-year, contact counts 2, null, 5.
const lprRows = {
  person_id: ['utf8', ['p1', 'p1', 'p1']],
  year: ['int32', [2019, 2019, 2019]],
  contact_count: ['int64', [2, null, 5]],
};
write('lpr_three_rows.arrow', [batch(lprRows)]);
write('lpr_three_rows_zero_cost.arrow', [batch({ ...lprRows, cost: ['float64', [null, 0, null]] })]);
write('lpr_int32_contacts.arrow', [batch({
  person_id: ['utf8', ['p1', 'p1']], year: ['int32', [2019, 2019]], contact_count: ['int32', [2, 5]],
})]);

// The key test: " P1" keeps its blank, "" is an id, null id or year skips the row.
write('lpr_keys.arrow', [batch({
  person_id: ['utf8', [' P1', 'P1', null, '', 'P1']],
  year: ['int32', [2019, 2019, 2019, 2019, null]],
})]);

write('lmdb_usage.arrow', [batch({
  person_id: ['utf8', ['p1', 'p1', 'p2']],
  year: ['int32', [2019, 2019, 2020]],
  dispenses: ['uint32', [3, null, 4294967295]],
  packages: ['int32', [10, null, 1]],
  volume: ['float64', [1.5, 2.5, null]],
})]);
// One batch of 600 rows, longer than the blocks the accumulators take rows in.
// Row r: person "p" + r % 7, year 2000 + r % 3, dispenses r, packages 1, volume
// 0.5; every 100th row has a null person_id.
{
  const rows = Array.from({ length: 600 }, (_, r) => r);
  write('lmdb_usage_long_batch.arrow', [batch({
    person_id: ['utf8', rows.map((r) => (r % 100 === 99 ? null : `p${r % 7}`))],
    year: ['int32', rows.map((r) => 2000 + (r % 3))],
    dispenses: ['uint32', rows],
    packages: ['int32', rows.map(() => 1)],
    volume: ['float64', rows.map(() => 0.5)],
  })]);
}
write('lmdb_usage_int64_dispenses.arrow', [batch({
  person_id: ['utf8', ['p1', 'p2']], year: ['int32', [2019, 2020]], dispenses: ['int64', [3, 4]],
})]);

// p1 2019 observed 120.5; p2's null cost creates no entry; p3 2020 two rows, 0.25 and 0.
write('lmdb_cost_placeholder.arrow', [batch({
  person_id: ['utf8', ['p1', 'p2', 'p3', 'p3']],
  year: ['int32', [2019, 2019, 2020, 2020]],
  cost: ['float64', [120.5, null, 0.25, 0]],
})]);

// Two batches of 6000 rows, long enough to be shared out among threads. Row r
// (over both batches): person "p" + (r * 7919) % 1500, year 2000 + r % 4, cost
// (r % 1000) / 10; a null person_id when r % 97 == 5, a null year when r % 89
// == 7, a null cost when r % 83 == 11.
{
  const half = (first) => {
    const rows = Array.from({ length: 6000 }, (_, i) => first + i);
    return batch({
      person_id: ['utf8', rows.map((r) => (r % 97 === 5 ? null : `p${(r * 7919) % 1500}`))],
      year: ['int32', rows.map((r) => (r % 89 === 7 ? null : 2000 + (r % 4)))],
      cost: ['float64', rows.map((r) => (r % 83 === 11 ? null : (r % 1000) / 10))],
    });
  };
  write('lmdb_cost_many_rows.arrow', [half(0), half(6000)]);
}

write('hospital_drugs_usage.arrow', [batch({
  person_id: ['utf8', ['p1', 'p1', 'p2']],
  year: ['int32', [2019, 2019, 2020]],
  dispenses: ['uint32', [2, null, 1]],
  adm_price: ['float64', [1000.25, null, 99.5]],
})]);

// Every column that any reader wants, but the key stored in a storage the key
// test refuses: these inputs add nothing.
const allColumns = (personId, year) => ({
  person_id: personId,
  year,
  contact_count: ['int64', [1, 2]],
  cost: ['float64', [10, 20]],
  dispenses: ['uint32', [1, 2]],
  adm_price: ['float64', [5, 6]],
  atc_code: ['utf8', ['A', 'B']],
});
write('year_int64.arrow', [batch(allColumns(twoIds, ['int64', [2019, 2020]]))]);
write('person_id_large_utf8.arrow', [batch(allColumns(['large_utf8', ['a', 'b']], ['int32', [2019, 2020]]))]);

// Readable by every Arrow reader; the second batch's only id is the marker text
// that the tests overwrite to make that batch unreadable.
const readableByAll = (ids) => batch({
  person_id: ['utf8', ids],
  reference_date: ['date32', ids.map(() => '2010-01-01')],
  is_scd: ['bool', ids.map(() => true)],
  year: ['int32', ids.map(() => 2019)],
  contact_count: ['int64', ids.map(() => 1)],
  cost: ['float64', ids.map(() => 2.5)],
  dispenses: ['uint32', ids.map(() => 1)],
  adm_price: ['float64', ids.map(() => 3.5)],
  atc_code: ['utf8', ids.map(() => 'N')],
});
write('two_batches.arrow', [readableByAll(['a1', 'a2']), readableByAll(['second-batch-marker'])]);

// ---- the LMDB ATC level-1 reader ----

write('lmdb_atc_level1.arrow', [batch({
  person_id: ['utf8', [' 12', ' 12', 'p2', null, 'p3', 'p4']],
  year: ['int32', [2019, 2019, 2020, 2020, null, 2021]],
  atc_code: ['utf8', ['N ', 'N ', null, 'A', 'A', 'B']],
  dispenses: ['uint32', [3, 3, 1, 1, 1, null]],
})]);
write('atc_int32_dispenses.arrow', [batch({
  person_id: ['utf8', ['p1', 'p2']],
  year: ['int32', [2019, 2020]],
  atc_code: ['utf8', ['A', 'C']],
  dispenses: ['int32', [5, 6]],
  packages: ['int64', [2, null]],
  volume: ['float64', [null, 0.5]],
})]);
write('atc_year_int64.arrow', [batch({
  person_id: twoIds, year: ['int64', [2019, 2020]], atc_code: ['utf8', ['A', 'B']], dispenses: ['uint32', [1, 2]],
})]);
write('atc_code_large_utf8.arrow', [batch({
  person_id: twoIds, year: ['int32', [2019, 2020]], atc_code: ['large_utf8', ['A', 'B']], dispenses: ['uint32', [1, 2]],
})]);
write('atc_no_batches.arrow', [],
  [['person_id', 'utf8'], ['year', 'int32'], ['atc_code', 'utf8'], ['dispenses', 'uint32']]);
