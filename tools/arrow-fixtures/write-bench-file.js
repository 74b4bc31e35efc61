#!/usr/bin/env node
// Writes the Arrow reader benchmark's input: ROWS rows (default 10,000,000) in
// batches of BATCH rows (default 100,000) with the columns of a component input:
//   person_id Utf8 "P" + 9 digits, year Int32, cost Float64 (null every 7th row),
//   dispenses UInt32.
//
//   node tools/arrow-fixtures/write-bench-file.js [PATH] [ROWS] [BATCH]
// PATH defaults to /tmp/corvane-arrow-bench.arrow, where bench/arrow_reader_bench
// looks for it.

'use strict';
const fs = require('fs');
const { pipeline } = require('stream/promises');
const arrow = require('apache-arrow');

const outPath = process.argv[2] || '/tmp/corvane-arrow-bench.arrow';
const rows = Number(process.argv[3] || 10000000);
const batchRows = Number(process.argv[4] || 100000);
const idLength = 10;

function personIds(first, count) {
  const offsets = new Int32Array(count + 1);
  const bytes = new Uint8Array(count * idLength);
  for (let i = 0; i < count; i += 1) {
    const at = i * idLength;
    let person = Math.floor((first + i) / 8);  // eight person-years per person
    bytes[at] = 0x50;  // 'P'
    for (let d = idLength - 1; d >= 1; d -= 1) {
      bytes[at + d] = 0x30 + (person % 10);
      person = Math.floor(person / 10);
    }
    offsets[i + 1] = at + idLength;
  }
  return arrow.makeData({ type: new arrow.Utf8(), length: count, valueOffsets: offsets, data: bytes });
}

function makeBatch(first, count) {
  const years = new Int32Array(count);
  const costs = new Float64Array(count);
  const dispenses = new Uint32Array(count);
  const costValid = new Uint8Array(Math.ceil(count / 8));
  let costNulls = 0;
  for (let i = 0; i < count; i += 1) {
    const r = first + i;
    years[i] = 2010 + (r % 8);
    dispenses[i] = (r * 2654435761) % 13;
    if (r % 7 === 0) {
      costNulls += 1;
    } else {
      costs[i] = ((r * 40503) % 100000) / 4;
      costValid[i >> 3] |= 1 << (i & 7);
    }
  }
  const fields = [
    new arrow.Field('person_id', new arrow.Utf8(), false),
    new arrow.Field('year', new arrow.Int32(), false),
    new arrow.Field('cost', new arrow.Float64(), true),
    new arrow.Field('dispenses', new arrow.Uint32(), false),
  ];
  const children = [
    personIds(first, count),
    arrow.makeData({ type: new arrow.Int32(), length: count, data: years }),
    arrow.makeData({ type: new arrow.Float64(), length: count, data: costs, nullCount: costNulls, nullBitmap: costValid }),
    arrow.makeData({ type: new arrow.Uint32(), length: count, data: dispenses }),
  ];
  const schema = new arrow.Schema(fields);
  const data = arrow.makeData({ type: new arrow.Struct(fields), length: count, children });
  return new arrow.RecordBatch(schema, data);
}

async function main() {
  const writer = new arrow.RecordBatchFileWriter();
  const done = pipeline(writer.toNodeStream(), fs.createWriteStream(outPath));
  let batches = 0;
  for (let first = 0; first < rows; first += batchRows) {
    writer.write(makeBatch(first, Math.min(batchRows, rows - first)));
    batches += 1;
    await new Promise(setImmediate);  // let the file stream drain: memory stays small
  }
  writer.finish();
  await done;
  console.log(`${outPath}: ${rows} rows in ${batches} batches, ${fs.statSync(outPath).size} bytes`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
