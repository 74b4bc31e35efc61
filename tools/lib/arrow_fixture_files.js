// What the Arrow fixture scripts share: the output folder from the command line,
// typed columns from plain values, and files of record batches written with
// apache-arrow, so the readers are tested on files another implementation wrote.

'use strict';
const fs = require('fs');
const path = require('path');
const arrow = require('apache-arrow');

// The folder given as the first argument, else `defaultFolder` (relative to the
// repository), created when missing.
function outputFolder(defaultFolder) {
  const folder = process.argv[2] || path.join(__dirname, '..', '..', defaultFolder);
  fs.mkdirSync(folder, { recursive: true });
  return folder;
}

// A vector of `type` from JS values, null standing for a null cell.
function vector(type, values, options = {}) {
  const builder = arrow.makeBuilder({ type, nullValues: [null], ...options });
  for (const value of values) builder.append(value);
  return builder.finish().toVector();
}

// A vector of a fixed-width type from raw stored numbers, for dates and timestamps
// whose builders would want Date objects.
function stored(type, ArrayType, values) {
  const data = new ArrayType(values.length);
  const nullBitmap = new Uint8Array(Math.ceil(values.length / 8));
  let nullCount = 0;
  values.forEach((value, i) => {
    if (value === null) {
      nullCount += 1;
    } else {
      data[i] = value;
      nullBitmap[i >> 3] |= 1 << (i & 7);
    }
  });
  return arrow.makeVector(arrow.makeData({
    type, length: values.length, data, nullCount, nullBitmap: nullCount > 0 ? nullBitmap : undefined,
  }));
}

// Days since 1970-01-01 of an ISO date text; null stays null.
const days = (iso) => (iso === null ? null : Date.UTC(
  Number(iso.slice(0, 4)), Number(iso.slice(5, 7)) - 1, Number(iso.slice(8, 10))) / 86400000);

// A record batch of the named vectors. Built through a table so that the schema
// knows the dictionaries of dictionary-encoded columns and the writer writes them.
const batch = (columns) => new arrow.Table(columns).batches[0];

// Writes `batches` as one file `name` in `folder`; with no batches, `schema` alone.
// Written as one table: the writer then also writes the dictionary batches of
// dictionary-encoded columns (which the reader must ignore).
function writeArrowFile(folder, name, batches, schema) {
  const writer = new arrow.RecordBatchFileWriter();
  if (batches.length > 0) {
    writer.write(new arrow.Table(batches));
  } else {
    writer.reset(undefined, schema);
  }
  writer.finish();
  const bytes = writer.toUint8Array(true);
  fs.writeFileSync(path.join(folder, name), bytes);
  console.log(`${name}: ${batches.length} batches, ${bytes.length} bytes`);
}

module.exports = { outputFolder, vector, stored, days, batch, writeArrowFile };
