'use strict';
// Streams an Arrow IPC file batch by batch: rows are appended column by column
// into typed arrays of one batch, and every full batch is handed to
// apache-arrow's RecordBatchFileWriter and written to disk at once, so memory
// stays at one batch per file whatever the number of rows.
//
// Column kinds: utf8 (plain Utf8, never dictionary-encoded), int32, int64,
// uint32, float64, bool and date (Date32, days since 1970-01-01).

const fs = require('fs');
const { openOutputFile } = require('./output_file');
const arrow = require('apache-arrow');

const ARROW_TYPES = {
  utf8: () => new arrow.Utf8(),
  int32: () => new arrow.Int32(),
  int64: () => new arrow.Int64(),
  uint32: () => new arrow.Uint32(),
  float64: () => new arrow.Float64(),
  bool: () => new arrow.Bool(),
  date: () => new arrow.DateDay(),
};

// Validity bits of one batch; the bitmap is only written when a null occurred.
class Validity {
  constructor(capacity) {
    this.bits = new Uint8Array((capacity + 7) >> 3);
    this.nullCount = 0;
  }
  valid(row) {
    this.bits[row >> 3] |= 1 << (row & 7);
  }
  reset() {
    this.bits.fill(0);
    this.nullCount = 0;
  }
  props(length) {
    return this.nullCount === 0
      ? { nullCount: 0 }
      : { nullCount: this.nullCount, nullBitmap: this.bits.subarray(0, (length + 7) >> 3) };
  }
}

class FixedColumn {
  constructor(kind, capacity) {
    this.kind = kind;
    this.type = ARROW_TYPES[kind]();
    this.length = 0;
    this.validity = new Validity(capacity);
    if (kind === 'int64') {
      this.values = new BigInt64Array(capacity);
      this.words = new Int32Array(this.values.buffer);  // little-endian halves
    } else if (kind === 'float64') {
      this.values = new Float64Array(capacity);
    } else if (kind === 'uint32') {
      this.values = new Uint32Array(capacity);
    } else {
      this.values = new Int32Array(capacity);  // int32 and date
    }
  }
  push(value) {
    const row = this.length++;
    if (this.words) {
      // Values here stay far below 2^31, so the high word is the sign.
      this.words[2 * row] = value;
      this.words[2 * row + 1] = value < 0 ? -1 : 0;
    } else {
      this.values[row] = value;
    }
    this.validity.valid(row);
  }
  pushNull() {
    const row = this.length++;
    if (this.words) {
      this.words[2 * row] = 0;
      this.words[2 * row + 1] = 0;
    } else {
      this.values[row] = 0;
    }
    this.validity.nullCount++;
  }
  pushOptional(value) {
    if (value === null || value === undefined) this.pushNull();
    else this.push(value);
  }
  data() {
    return arrow.makeData({
      type: this.type,
      length: this.length,
      data: this.values.subarray(0, this.length),
      ...this.validity.props(this.length),
    });
  }
  reset() {
    this.length = 0;
    this.validity.reset();
  }
}

class BoolColumn {
  constructor(capacity) {
    this.type = ARROW_TYPES.bool();
    this.length = 0;
    this.bits = new Uint8Array((capacity + 7) >> 3);
    this.validity = new Validity(capacity);
  }
  push(value) {
    const row = this.length++;
    if (value) this.bits[row >> 3] |= 1 << (row & 7);
    this.validity.valid(row);
  }
  pushNull() {
    this.length++;
    this.validity.nullCount++;
  }
  pushOptional(value) {
    if (value === null || value === undefined) this.pushNull();
    else this.push(value);
  }
  data() {
    return arrow.makeData({
      type: this.type,
      length: this.length,
      data: this.bits.subarray(0, (this.length + 7) >> 3),
      ...this.validity.props(this.length),
    });
  }
  reset() {
    this.length = 0;
    this.bits.fill(0);
    this.validity.reset();
  }
}

const encoder = new TextEncoder();

class Utf8Column {
  constructor(capacity) {
    this.type = ARROW_TYPES.utf8();
    this.length = 0;
    this.offsets = new Int32Array(capacity + 1);
    this.bytes = new Uint8Array(Math.max(64, capacity * 8));
    this.used = 0;
    this.validity = new Validity(capacity);
  }
  reserve(extra) {
    if (this.used + extra <= this.bytes.length) return;
    let size = this.bytes.length * 2;
    while (size < this.used + extra) size *= 2;
    const bigger = new Uint8Array(size);
    bigger.set(this.bytes.subarray(0, this.used));
    this.bytes = bigger;
  }
  // A text of ASCII characters only (ids, codes, numbers): copied byte by byte.
  pushAscii(text) {
    this.reserve(text.length);
    for (let i = 0; i < text.length; ++i) this.bytes[this.used + i] = text.charCodeAt(i);
    this.used += text.length;
    this.finishValue();
  }
  push(text) {
    this.reserve(text.length * 3);
    let i = 0;
    for (; i < text.length; ++i) {  // ASCII directly; the rest through the encoder
      const code = text.charCodeAt(i);
      if (code >= 0x80) break;
      this.bytes[this.used + i] = code;
    }
    this.used += i;
    if (i < text.length) {
      this.used += encoder.encodeInto(text.slice(i), this.bytes.subarray(this.used)).written;
    }
    this.finishValue();
  }
  finishValue() {
    const row = this.length++;
    this.offsets[row + 1] = this.used;
    this.validity.valid(row);
  }
  pushNull() {
    const row = this.length++;
    this.offsets[row + 1] = this.used;
    this.validity.nullCount++;
  }
  pushOptional(text) {
    if (text === null || text === undefined) this.pushNull();
    else this.push(text);
  }
  data() {
    return arrow.makeData({
      type: this.type,
      length: this.length,
      valueOffsets: this.offsets.subarray(0, this.length + 1),
      data: this.bytes.subarray(0, this.used),
      ...this.validity.props(this.length),
    });
  }
  reset() {
    this.length = 0;
    this.used = 0;
    this.validity.reset();
  }
}

function makeColumn(kind, capacity) {
  if (kind === 'utf8') return new Utf8Column(capacity);
  if (kind === 'bool') return new BoolColumn(capacity);
  if (!(kind in ARROW_TYPES)) throw new Error(`unknown column kind ${kind}`);
  return new FixedColumn(kind, capacity);
}

class ArrowTableWriter {
  // `columns`: list of {name, kind, nullable}. The columns are reachable by
  // name as writer.col.<name>; after filling one value in each, call endRow().
  constructor(path, columns, batchRows) {
    this.path = path;
    this.batchRows = batchRows;
    this.schema = new arrow.Schema(
      columns.map((c) => new arrow.Field(c.name, ARROW_TYPES[c.kind](), c.nullable)));
    this.columns = columns.map((c) => makeColumn(c.kind, batchRows));
    this.col = {};
    columns.forEach((c, i) => { this.col[c.name] = this.columns[i]; });
    this.rows = 0;
    this.totalRows = 0;
    this.batches = 0;
    this.fd = openOutputFile(path);
    this.writer = new arrow.RecordBatchFileWriter();
    this.writer.reset(undefined, this.schema);  // a file without rows still gets its schema
    this.drain();
  }

  endRow() {
    if (++this.rows === this.batchRows) this.flush();
  }

  flush() {
    if (this.rows === 0) return;
    for (const column of this.columns) {
      if (column.length !== this.rows) {
        throw new Error(`${this.path}: a column has ${column.length} values in a batch of ${this.rows} rows`);
      }
    }
    const struct = arrow.makeData({
      type: new arrow.Struct(this.schema.fields),
      length: this.rows,
      nullCount: 0,
      children: this.columns.map((c) => c.data()),
    });
    this.writer.write(new arrow.RecordBatch(this.schema, struct));
    this.drain();  // before the column arrays are reused
    this.totalRows += this.rows;
    this.batches++;
    this.rows = 0;
    for (const column of this.columns) column.reset();
  }

  close() {
    this.flush();
    this.writer.finish();
    this.drain();
    fs.closeSync(this.fd);
    return { rows: this.totalRows, batches: this.batches };
  }

  // The writer queues the file's bytes for an asynchronous reader; nothing reads
  // that queue here, so its chunks are taken out and written synchronously.
  drain() {
    const chunks = this.writer._sink._values.splice(0);
    for (const chunk of chunks) fs.writeSync(this.fd, chunk);
  }
}

module.exports = { ArrowTableWriter };
