'use strict';
// What check-input learns of a CSV table, read a chunk at a time: its bytes,
// its lines that are not empty (split at line feeds), and how its first such
// line, the header, compares with the generator's column names. The header is
// compared as it comes, and of its fields only the current one is held, up to
// one byte more than the longest name, so a file of any size, or a header
// without end, takes the memory of a chunk. The bytes are never decoded: a
// line feed or a comma is never part of another UTF-8 character, and a name of
// the generator's is plain ASCII, so bytes equal its name exactly when the
// decoded text does.

const LF = 0x0a;
const COMMA = 0x2c;

class CsvOutline {
  constructor(names) {
    this.names = names;
    this.header = Buffer.from(names.join(','), 'latin1');
    this.longest = Math.max(...names.map((name) => name.length));
    this.bytes = 0;
    this.lines = 0;
    this.inLine = false;
    this.headerDone = false;
    // The header line as far as it matches the expected one, and its length.
    this.headerMatches = true;
    this.headerLength = 0;
    // The header's fields: how many, which of the names among them, and the
    // current one (up to one byte more than the longest name).
    this.fields = 1;
    this.found = new Set();
    this.field = Buffer.alloc(this.longest + 1);
    this.fieldLength = 0;
  }

  feed(chunk) {
    this.bytes += chunk.length;
    let i = this.headerDone ? 0 : this.readHeader(chunk);
    const n = chunk.length;
    while (i < n) {
      if (chunk[i] === LF) {
        if (this.inLine) {
          this.lines++;
          this.inLine = false;
        }
        i++;
        continue;
      }
      this.inLine = true;
      const end = chunk.indexOf(LF, i);
      if (end < 0) break;
      this.lines++;
      this.inLine = false;
      i = end + 1;
    }
    return true;
  }

  // Takes in the header's bytes of `chunk`; the index after them.
  readHeader(chunk) {
    let i = 0;
    while (i < chunk.length && !this.inLine && chunk[i] === LF) i++;
    if (i === chunk.length) return i;
    this.inLine = true;
    const found = chunk.indexOf(LF, i);
    const end = found < 0 ? chunk.length : found;
    const part = chunk.subarray(i, end);
    if (this.headerMatches) {
      const expected = this.header.subarray(this.headerLength, this.headerLength + part.length);
      this.headerMatches = expected.equals(part);
    }
    this.headerLength += part.length;
    let from = 0;
    for (;;) {
      const comma = part.indexOf(COMMA, from);
      this.addToField(part.subarray(from, comma < 0 ? part.length : comma));
      if (comma < 0) break;
      this.endField();
      this.fields++;
      from = comma + 1;
    }
    if (found < 0) return chunk.length;
    this.endHeader();
    this.lines++;
    this.inLine = false;
    return end + 1;
  }

  addToField(bytes) {
    const room = this.field.length - this.fieldLength;
    bytes.copy(this.field, this.fieldLength, 0, Math.min(room, bytes.length));
    this.fieldLength += Math.min(room, bytes.length);
  }

  endField() {
    const field = this.field.toString('latin1', 0, this.fieldLength);
    if (this.names.includes(field)) this.found.add(field);
    this.fieldLength = 0;
  }

  endHeader() {
    this.endField();
    this.headerDone = true;
  }

  // {bytes, lines, header}: header is null without a line that is not empty,
  // else {matches, lacking, fields}.
  end() {
    if (this.inLine) {
      if (!this.headerDone) this.endHeader();
      this.lines++;
      this.inLine = false;
    }
    const header = this.headerDone
      ? {
        matches: this.headerMatches && this.headerLength === this.header.length,
        lacking: this.names.filter((name) => !this.found.has(name)),
        fields: this.fields,
      }
      : null;
    return { bytes: this.bytes, lines: this.lines, header };
  }
}

module.exports = { CsvOutline };
