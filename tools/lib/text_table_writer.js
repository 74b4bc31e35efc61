'use strict';
// Buffered writers of the CSV and JSON tables: a CSV file with a header row, or
// a JSON array with one object per row. Texts are written as they are given;
// null stands for a missing value (an empty CSV field, a JSON null).

const fs = require('fs');
const { openOutputFile } = require('./output_file');

const BUFFER_BYTES = 1 << 20;
const encoder = new TextEncoder();

// Collects the file's bytes in one reused buffer; ASCII text is copied by hand.
class BufferedFile {
  constructor(path) {
    this.fd = openOutputFile(path);
    this.bytes = new Uint8Array(BUFFER_BYTES);
    this.used = 0;
  }
  write(text) {
    if (this.used + 3 * text.length > this.bytes.length) this.flush();
    if (3 * text.length > this.bytes.length) {
      fs.writeSync(this.fd, text);
      return;
    }
    let i = 0;
    for (; i < text.length; ++i) {
      const code = text.charCodeAt(i);
      if (code >= 0x80) break;
      this.bytes[this.used + i] = code;
    }
    this.used += i;
    if (i < text.length) {
      this.used += encoder.encodeInto(text.slice(i), this.bytes.subarray(this.used)).written;
    }
  }
  flush() {
    if (this.used > 0) fs.writeSync(this.fd, this.bytes.subarray(0, this.used));
    this.used = 0;
  }
  close() {
    this.flush();
    fs.closeSync(this.fd);
  }
}

function csvField(value) {
  if (value === null || value === undefined) return '';
  const text = String(value);
  return /[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

class CsvTableWriter {
  constructor(path, names) {
    this.file = new BufferedFile(path);
    this.rows = 0;
    this.file.write(names.map(csvField).join(',') + '\n');
  }
  // One record; values in header order.
  row(values) {
    this.file.write(values.map(csvField).join(',') + '\n');
    this.rows++;
  }
  // One record already joined (no quoting needed), without its line break.
  line(text) {
    this.file.write(text + '\n');
    this.rows++;
  }
  close() {
    this.file.close();
    return { rows: this.rows };
  }
}

class JsonTableWriter {
  constructor(path, names) {
    this.file = new BufferedFile(path);
    this.names = names.map((name) => JSON.stringify(name));
    this.rows = 0;
    this.file.write('[');
  }
  row(values) {
    const members = values.map((value, i) =>
      `${this.names[i]}: ${value === null || value === undefined ? 'null' : JSON.stringify(value)}`);
    this.file.write(`${this.rows === 0 ? '\n' : ',\n'}  {${members.join(', ')}}`);
    this.rows++;
  }
  close() {
    this.file.write(this.rows === 0 ? ']\n' : '\n]\n');
    this.file.close();
    return { rows: this.rows };
  }
}

module.exports = { CsvTableWriter, JsonTableWriter };
