#!/usr/bin/env node
// Writes the Arrow inputs of the stage tests (censoring inputs of stage 6, the
// optional hospital-drug and ATC inputs of stage 11) with apache-arrow, so the
// stages are tested on files another implementation wrote. Output:
// tests/analytics/data/ (or the folder given as the first argument). The tests
// spell out the values below; keep the two in step.
//
//   (cd tools && npm ci) && node tools/arrow-fixtures/write-analytics-fixtures.js

'use strict';
const path = require('path');
const arrow = require('apache-arrow');
const {
  outputFolder, vector, stored, days, batch, writeArrowFile,
} = require('../lib/arrow_fixture_files');

const outDir = outputFolder(path.join('tests', 'analytics', 'data'));

const millis = (iso) => (iso === null ? null : BigInt(days(iso)) * 86400000n);

const utf8 = (values) => vector(new arrow.Utf8(), values);
const largeUtf8 = (values) => vector(new arrow.LargeUtf8(), values);
const date32 = (isos) => stored(new arrow.DateDay(), Int32Array, isos.map(days));
const int32Days = (isos) => stored(new arrow.Int32(), Int32Array, isos.map(days));
const date64 = (isos) => stored(new arrow.DateMillisecond(), BigInt64Array, isos.map(millis));
const timestampMs = (isos) =>
  stored(new arrow.TimestampMillisecond(), BigInt64Array, isos.map(millis));
const uint32 = (values) => vector(new arrow.Uint32(), values);
const int32 = (values) => vector(new arrow.Int32(), values);
const int64 = (values) =>
  vector(new arrow.Int64(), values.map((v) => (v === null ? null : BigInt(v))));
const float64 = (values) => vector(new arrow.Float64(), values);
const float32 = (values) => vector(new arrow.Float32(), values);

// Columns given as { name: values } per batch; every batch has the same columns.
const write = (name, batches) => writeArrowFile(outDir, name, batches.map(batch));

// ---- censoring inputs -----------------------------------------------------

// cohort_analysis.arrow: dates as Date32, emigration_date as plain Int32 days.
// Ids A..F; a row without id; D appears twice (the later row counts). The text
// "moved-abroad" occurs once, in the second batch, for tests that damage it.
function cohortAnalysisBatch(rows) {
  return {
    person_id: utf8(rows.map((r) => r[0])),
    censor_date: date32(rows.map((r) => r[1])),
    death_date: date32(rows.map((r) => r[2])),
    emigration_date: int32Days(rows.map((r) => r[3])),
    exit_reason: utf8(rows.map((r) => r[4])),
  };
}
write('cohort_analysis.arrow', [
  cohortAnalysisBatch([
    ['A', '2016-06-30', '2015-03-01', '2014-01-01', 'censored'],
    ['B', null, null, null, null],
    [null, '2010-01-01', null, null, 'no-id'],
    ['D', '2012-01-01', null, null, null],
  ]),
  cohortAnalysisBatch([
    ['D', '2019-12-31', null, null, 'end-of-data'],
    ['E', null, '2016-02-01', null, 'died'],
    ['F', null, null, '2013-05-05', 'moved-abroad'],
  ]),
]);

// cohort_analysis_no_person_id.arrow: ids only under other names.
write('cohort_analysis_no_person_id.arrow', [{
  Person_ID: utf8(['A', 'B']),
  id: utf8(['A', 'B']),
  censor_date: date32(['2015-01-01', '2016-01-01']),
}]);

// cohort_analysis_64bit_dates.arrow: censor_date as Date64 and emigration_date
// as a millisecond timestamp; only death_date is a 32-bit date.
write('cohort_analysis_64bit_dates.arrow', [{
  person_id: utf8(['A', 'B']),
  censor_date: date64(['2015-01-01', '2015-01-01']),
  death_date: date32(['2016-01-01', null]),
  emigration_date: timestampMs(['2014-01-01', '2014-01-01']),
}]);

// ---- hospital-drug inputs -------------------------------------------------

// hospital_drug_products.arrow: two batches; the second row has no product code.
write('hospital_drug_products.arrow', [
  {
    product_code: utf8(['P1', null]),
    atc: utf8(['L01XC', 'L02']),
    name: utf8(['Name, with comma', 'dropped']),
    dispenses: uint32([4294967295, 9]),
    total_cost: float64([1234.5, 9]),
    share_of_total: float64([0.123456789, 0]),
    extra: int32([1, 2]),
  },
  {
    product_code: utf8(['P2', 'P3']),
    atc: utf8([null, 'B05']),
    name: utf8(['Second', null]),
    dispenses: uint32([3, null]),
    total_cost: float64([300, null]),
    share_of_total: float64([0.75, 0.25]),
    extra: int32([3, 4]),
  },
]);

// hospital_drug_products_wrong_types.arrow: only product_code has its own type;
// total_cost is UInt32, which the numeric cells accept too.
write('hospital_drug_products_wrong_types.arrow', [{
  product_code: utf8(['P9']),
  atc: largeUtf8(['L01']),
  name: vector(new arrow.Dictionary(new arrow.Utf8(), new arrow.Int32()), ['Drug']),
  dispenses: int64([7]),
  total_cost: uint32([250]),
  share_of_total: float32([0.5]),
}]);

// hospital_drug_products_large_text_key.arrow: product codes with 64-bit offsets.
write('hospital_drug_products_large_text_key.arrow', [{
  product_code: largeUtf8(['P1', 'P2']),
  dispenses: uint32([1, 2]),
}]);

// hospital_drug_atc.arrow: two batches; the code "V03AB" occurs once, in the
// second batch, for tests that damage it.
write('hospital_drug_atc.arrow', [
  {
    atc_code: utf8(['L01', null]),
    dispenses: uint32([12, 1]),
    total_cost: float64([5000.25, 1]),
    share_of_total: float64([0.8, 0.1]),
  },
  {
    atc_code: utf8(['V03AB']),
    dispenses: uint32([2]),
    total_cost: float64([1250]),
    share_of_total: float64([0.2]),
  },
]);

// hospital_drug_atc_null_codes.arrow: no row has a code.
write('hospital_drug_atc_null_codes.arrow', [{
  atc_code: utf8([null, null]),
  dispenses: uint32([1, 2]),
}]);

// ---- LMDB ATC level 1 -----------------------------------------------------

// lmdb_atc_level1.arrow: persons S1 (exposed) and N1 in the tests' cohort, X9
// outside it; 2019 is not a kept year; the last row has no code and is not read.
function lmdbBatch(rows) {
  return {
    person_id: utf8(rows.map((r) => r[0])),
    year: int32(rows.map((r) => r[1])),
    atc_code: utf8(rows.map((r) => r[2])),
    dispenses: uint32(rows.map((r) => r[3])),
    packages: int32(rows.map((r) => r[4])),
    volume: float64(rows.map((r) => r[5])),
  };
}
write('lmdb_atc_level1.arrow', [
  lmdbBatch([
    ['S1', 2020, 'N05', 3, 2, 1.5],
    ['S1', 2021, 'N05', 4, 1, 0.5],
    ['S1', 2021, 'B01', 4, null, null],
    ['S1', 2019, 'N05', 1, 1, 1],
  ]),
  lmdbBatch([
    ['N1', 2021, 'A10', 30, 3, 10],
    ['N1', 2021, 'N05', 90, 9, 30],
    ['X9', 2021, 'N05', 5, 5, 5],
    ['N1', 2021, null, 7, 7, 7],
  ]),
]);

// lmdb_atc_level1_no_ids.arrow: every column, but no row has a person id.
write('lmdb_atc_level1_no_ids.arrow', [lmdbBatch([[null, 2020, 'N05', 3, 1, 1]])]);

// lmdb_atc_level1_many_keys.arrow: four batches of 2,100 rows, the second
// empty, for summaries at any number of threads. Row r (0 to 6,299, counted
// over the file): person "p" + floor(r / 6) % 200, so runs of six rows of one
// person and every person again in later batches; year 2013 + (7r mod 9);
// one of 42 codes, a letter alone or followed by "0" or "01"
// (CODES[(13r + floor(r / 5)) mod 42]), so every key comes back in every
// batch; dispenses r mod 17 (null when r mod 23 is 0); packages r mod 5 (null
// when r mod 29 is 0); volume (7919r mod 1000) / 10, plus 1e15 when r mod 13
// is 0, sums that round differently when added in another order. Left out: no
// person_id when r mod 101 is 0, else no year when r mod 89 is 0, else no
// atc_code when r mod 37 is 0.
{
  const CODES = [];
  for (const letter of 'ABCDGHJLMNPRSV') CODES.push(letter, `${letter}0`, `${letter}01`);
  const manyKeyRows = (first, count) => {
    const rows = Array.from({ length: count }, (_, i) => first + i);
    return {
      person_id: utf8(rows.map((r) => (r % 101 === 0 ? null : `p${Math.floor(r / 6) % 200}`))),
      year: int32(rows.map((r) => (r % 101 !== 0 && r % 89 === 0 ? null : 2013 + ((7 * r) % 9)))),
      atc_code: utf8(rows.map((r) => (r % 101 !== 0 && r % 89 !== 0 && r % 37 === 0
        ? null : CODES[(13 * r + Math.floor(r / 5)) % CODES.length]))),
      dispenses: uint32(rows.map((r) => (r % 23 === 0 ? null : r % 17))),
      packages: int32(rows.map((r) => (r % 29 === 0 ? null : r % 5))),
      volume: float64(rows.map((r) => ((7919 * r) % 1000) / 10 + (r % 13 === 0 ? 1e15 : 0))),
    };
  };
  write('lmdb_atc_level1_many_keys.arrow', [
    manyKeyRows(0, 2100), manyKeyRows(2100, 0), manyKeyRows(2100, 2100), manyKeyRows(4200, 2100),
  ]);
}
