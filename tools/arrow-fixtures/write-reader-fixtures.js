#!/usr/bin/env node
// Writes the Arrow reader's test files with apache-arrow, so the reader is tested on
// files another implementation wrote. Output: platform/tests/data/arrow/ (or the
// folder given as the first argument). The values follow small formulas that the
// tests repeat; keep the two in step.
//
//   (cd tools && npm ci) && node tools/arrow-fixtures/write-reader-fixtures.js

'use strict';
const path = require('path');
const arrow = require('apache-arrow');
const {
  outputFolder, vector, stored, batch, writeArrowFile,
} = require('../lib/arrow_fixture_files');

const outDir = outputFolder(path.join('platform', 'tests', 'data', 'arrow'));

const write = (name, batches, schema = batches[0].schema) =>
  writeArrowFile(outDir, name, batches, schema);

const range = (start, count) => Array.from({ length: count }, (_, i) => start + i);
const nullEvery3 = (r, value) => (r % 3 === 1 ? null : value);

// accepted_types.arrow: every readable type with and without nulls, in batches of
// 3, 0, 10 and 0 rows. Row r (counted over the whole file) holds:
//   int32 7r-20, int64 r*10^12-3, uint32 4294967295-r, float64 r/2-1.25,
//   bool r%3==0, date32 1000r-5000, timestamp (ms) r*86400000, utf8 text(r);
// the *_nulls columns hold the same but null where r%3==1.
function text(r) {
  if (r % 5 === 2) return '';
  if (r % 4 === 1) return `å${r}€`;
  return `row${r}`;
}
function acceptedBatch(rows) {
  const plain = {
    int32: [new arrow.Int32(), (r) => 7 * r - 20],
    int64: [new arrow.Int64(), (r) => BigInt(r) * 1000000000000n - 3n],
    uint32: [new arrow.Uint32(), (r) => 4294967295 - r],
    float64: [new arrow.Float64(), (r) => r / 2 - 1.25],
    bool: [new arrow.Bool(), (r) => r % 3 === 0],
    utf8: [new arrow.Utf8(), text],
  };
  const columns = {};
  for (const [name, [type, value]] of Object.entries(plain)) {
    columns[name] = vector(type, rows.map(value));
    columns[`${name}_nulls`] = vector(type, rows.map((r) => nullEvery3(r, value(r))));
  }
  columns.date32 = stored(new arrow.DateDay(), Int32Array, rows.map((r) => 1000 * r - 5000));
  columns.date32_nulls = stored(new arrow.DateDay(), Int32Array,
    rows.map((r) => nullEvery3(r, 1000 * r - 5000)));
  columns.timestamp = stored(new arrow.TimestampMillisecond(), BigInt64Array,
    rows.map((r) => BigInt(r) * 86400000n));
  columns.timestamp_nulls = stored(new arrow.TimestampMillisecond(), BigInt64Array,
    rows.map((r) => nullEvery3(r, BigInt(r) * 86400000n)));
  return batch(columns);
}

// stepped_over.arrow: each type the reader does not read, between readable columns.
// Column id is Utf8 "id{r}"; every after_* column is Int32 100*k + r for the k-th
// stepped-over column (k from 0); two batches of 4 and 3 rows. The dictionary
// batch that the dictionary column brings is there for the reader to ignore.
const child = (name, type) => new arrow.Field(name, type, true);
const steppedOver = [
  ['large_utf8', new arrow.LargeUtf8(), (r) => (r === 1 ? null : `large${r}`)],
  ['binary', new arrow.Binary(), (r) => (r === 2 ? null : Uint8Array.of(r, 255))],
  ['large_binary', new arrow.LargeBinary(), (r) => Uint8Array.of(r)],
  ['dictionary', new arrow.Dictionary(new arrow.Utf8(), new arrow.Int32()),
    (r) => (r === 3 ? null : ['x', 'y'][r % 2])],
  ['list', new arrow.List(child('item', new arrow.Int32())), (r) => (r === 1 ? null : range(r, r % 3))],
  ['large_list', new arrow.LargeList(child('item', new arrow.Utf8())), (r) => [`a${r}`, 'b']],
  ['fixed_size_list', new arrow.FixedSizeList(2, child('item', new arrow.Int16())), (r) => [r, -r]],
  ['struct', new arrow.Struct([child('a', new arrow.Int32()), child('b', new arrow.Utf8())]),
    (r) => (r === 2 ? null : { a: r, b: `s${r}` })],
  ['map', new arrow.Map_(new arrow.Field('entries', new arrow.Struct([
    new arrow.Field('key', new arrow.Utf8(), false), child('value', new arrow.Int32())]), false)),
    (r) => new Map([[`k${r}`, r]])],
  ['sparse_union', new arrow.SparseUnion([0, 1], [child('i', new arrow.Int32()), child('s', new arrow.Utf8())]),
    (r) => (r % 2 === 0 ? r : `u${r}`)],
  ['dense_union', new arrow.DenseUnion([0, 1], [child('i', new arrow.Int32()), child('s', new arrow.Utf8())]),
    (r) => (r % 2 === 0 ? r : `u${r}`)],
  ['float32', new arrow.Float32(), (r) => r + 0.5],
  ['float16', new arrow.Float16(), (r) => r],
  ['date64', new arrow.DateMillisecond(), (r) => new Date(r * 86400000)],
  ['int8', new arrow.Int8(), (r) => -r],
  ['int16', new arrow.Int16(), (r) => -r],
  ['uint8', new arrow.Uint8(), (r) => r],
  ['uint16', new arrow.Uint16(), (r) => r],
  ['uint64', new arrow.Uint64(), (r) => BigInt(r)],
  ['decimal', new arrow.Decimal(2, 12, 128), () => null],
  ['time32', new arrow.TimeMillisecond(), (r) => r * 1000],
  ['duration', new arrow.DurationSecond(), (r) => BigInt(r)],
  ['interval', new arrow.IntervalDayTime(), (r) => Int32Array.of(r, 0)],
  ['fixed_size_binary', new arrow.FixedSizeBinary(3), (r) => Uint8Array.of(r, r, r)],
  ['null', new arrow.Null(), () => null],
  ['utf8_view', new arrow.Utf8View(), (r) => (r === 0 ? null : `a text longer than twelve bytes ${r}`)],
  ['binary_view', new arrow.BinaryView(), (r) => Uint8Array.of(r)],
];
const unionChildOf = (b, value) => (typeof value === 'number' ? 0 : 1);
function steppedOverBatch(rows) {
  const columns = { id: vector(new arrow.Utf8(), rows.map((r) => `id${r}`)) };
  steppedOver.forEach(([name, type, value], k) => {
    columns[name] = vector(type, rows.map(value), { valueToChildTypeId: unionChildOf });
    columns[`after_${name}`] = vector(new arrow.Int32(), rows.map((r) => 100 * k + r));
  });
  return batch(columns);
}

// cell_readers.arrow: the cell readers' edge cases, one batch of three rows.
function cellReadersBatch() {
  return batch({
    int64_big: vector(new arrow.Int64(), [9007199254740993n, -5n, null]),
    uint32_max: vector(new arrow.Uint32(), [4294967295, 0, null]),
    float64: vector(new arrow.Float64(), [0.1, -2.5, null]),
    float32: vector(new arrow.Float32(), [1.5, 2, null]),
    int32: vector(new arrow.Int32(), [0, -1, 18262]),
    date32: stored(new arrow.DateDay(), Int32Array, [0, -1, 18262]),
    date32_far: stored(new arrow.DateDay(), Int32Array, [2147483647, -2147483648, null]),
    date64: stored(new arrow.DateMillisecond(), BigInt64Array, [0n, 86400000n, null]),
    timestamp: stored(new arrow.TimestampSecond(), BigInt64Array, [1n, -1n, null]),
    bool: vector(new arrow.Bool(), [true, false, null]),
    utf8: vector(new arrow.Utf8(), ['abc', '', null]),
    large_utf8: vector(new arrow.LargeUtf8(), ['abc', '', null]),
    dictionary: vector(new arrow.Dictionary(new arrow.Utf8(), new arrow.Int32()), ['x', 'y', 'x']),
    binary: vector(new arrow.Binary(), [Uint8Array.of(97), Uint8Array.of(), null]),
    uint64: vector(new arrow.Uint64(), [1n, 2n, 3n]),
    int8: vector(new arrow.Int8(), [1, 2, 3]),
    int16: vector(new arrow.Int16(), [1, 2, 3]),
    decimal: vector(new arrow.Decimal(0, 10, 128), [null, null, null]),
  });
}

// many_batches.arrow: 40 batches of i % 7 rows (so empty ones too); column row is
// Int32 r and column text is Utf8 String(r), r counted over the whole file.
function manyBatches() {
  const batches = [];
  let next = 0;
  for (let i = 0; i < 40; i += 1) {
    const rows = range(next, i % 7);
    next += rows.length;
    batches.push(batch({
      row: vector(new arrow.Int32(), rows),
      text: vector(new arrow.Utf8(), rows.map(String)),
    }));
  }
  return batches;
}

write('accepted_types.arrow', [[0, 3], [3, 0], [3, 10], [13, 0]].map(([s, n]) => acceptedBatch(range(s, n))));
// Sliced from one batch so that both batches share one dictionary: the file
// format allows no replacement dictionaries.
const steppedOverRows = steppedOverBatch(range(0, 7));
write('stepped_over.arrow', [steppedOverRows.slice(0, 4), steppedOverRows.slice(4, 7)]);
write('cell_readers.arrow', [cellReadersBatch()]);
write('many_batches.arrow', manyBatches());
write('no_batches.arrow', [], new arrow.Schema([
  new arrow.Field('row', new arrow.Int32(), true), new arrow.Field('text', new arrow.Utf8(), true)]));
