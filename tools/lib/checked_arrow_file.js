'use strict';
// An Arrow IPC file read with apache-arrow once its bytes are checked.
// apache-arrow uses every length a file declares as it stands: one damaged byte
// can make it loop over two billion fields, read a message from the wrong place
// or fill memory with rows that are not there. It also reads a few bytes as a
// table without columns, and the IPC stream format too, which the program does
// not. So the file is checked first, much as the program's own reader checks
// it: the magics and the footer's length; the footer and each message as
// flatbuffers; every block inside the file's data, and each message, body and
// buffer inside its block; the row and null counts of every field node; and,
// for the columns of the types the generator writes, that their buffers hold
// the rows the batch declares.

const arrow = require('apache-arrow');
const { Footer } = require('apache-arrow/ipc/metadata/file');
const { Message } = require('apache-arrow/ipc/metadata/message');
const { checkFlatbuffer } = require('./flatbuffer_check');
const { shownText } = require('./shown_text');

const MAGIC = 'ARROW1';
const LEADING = 8; // the magic and two bytes of padding
const TRAILING = 4 + MAGIC.length; // footer length, magic
const BLOCK = 24; // offset (int64), metadata length (int32, 4 bytes padding), body length

// The metadata tables apache-arrow reads, their field slots as the Arrow
// format's Schema.fbs, Message.fbs and File.fbs number them.
const scalar = (size) => ({ kind: 'scalar', size });
const text = { kind: 'string' };
const table = (layout) => ({ kind: 'table', layout: () => layout });
const vector = (size) => ({ kind: 'vector', size });
const KEY_VALUE = { 0: text, 1: text };
const keyValues = { kind: 'tables', layout: () => KEY_VALUE };
const INT = { 0: scalar(4), 1: scalar(1) };
const UNIT = { 0: scalar(2) };
const EMPTY = {};
// The members of the Type union by type id: Null, Int, FloatingPoint, Binary,
// Utf8, Bool, Decimal, Date, Time, Timestamp, Interval, List, Struct, Union,
// FixedSizeBinary, FixedSizeList, Map, Duration, LargeBinary, LargeUtf8,
// LargeList, RunEndEncoded, BinaryView, Utf8View, ListView, LargeListView.
const TYPE_MEMBERS = [undefined, EMPTY, INT, UNIT, EMPTY, EMPTY, EMPTY,
  { 0: scalar(4), 1: scalar(4), 2: scalar(4) }, UNIT, { 0: scalar(2), 1: scalar(4) },
  { 0: scalar(2), 1: text }, UNIT, EMPTY, EMPTY, { 0: scalar(2), 1: vector(4) }, { 0: scalar(4) },
  { 0: scalar(4) }, { 0: scalar(1) }, UNIT, EMPTY, EMPTY, EMPTY, EMPTY, EMPTY, EMPTY, EMPTY, EMPTY]
  .map((layout) => layout && (() => layout));
const DICTIONARY_ENCODING = { 0: scalar(8), 1: table(INT), 2: scalar(1), 3: scalar(2) };
const FIELD = {
  0: text, 1: scalar(1), 2: scalar(1), 3: { kind: 'union', typeSlot: 2, members: TYPE_MEMBERS },
  4: table(DICTIONARY_ENCODING), 6: keyValues,
};
FIELD[5] = { kind: 'tables', layout: () => FIELD };
const SCHEMA = { 0: scalar(2), 1: { kind: 'tables', layout: () => FIELD }, 2: keyValues, 3: vector(8) };
const FOOTER = { 0: scalar(2), 1: table(SCHEMA), 2: vector(BLOCK), 3: vector(BLOCK), 4: keyValues };
const RECORD_BATCH = {
  0: scalar(8), 1: vector(16), 2: vector(16), 3: table({ 0: scalar(1), 1: scalar(1) }), 4: vector(8),
};
const DICTIONARY_BATCH = { 0: scalar(8), 1: table(RECORD_BATCH), 2: scalar(1) };
const MESSAGE = {
  0: scalar(2), 1: scalar(1),
  2: { kind: 'union', typeSlot: 1, members: [undefined, () => SCHEMA, () => DICTIONARY_BATCH, () => RECORD_BATCH] },
  3: scalar(8), 4: keyValues,
};
const SCHEMA_SLOT = 1;

class Damage extends Error {}

function damaged(what) {
  throw new Damage(what);
}

function framingDamage(bytes) {
  if (bytes.length === 0) return 'the file is empty';
  if (bytes.length < LEADING + TRAILING) return `${bytes.length} bytes are too few for an Arrow IPC file`;
  if (bytes.toString('latin1', 0, MAGIC.length) !== MAGIC) return 'no leading ARROW1 magic';
  if (bytes.toString('latin1', bytes.length - MAGIC.length) !== MAGIC) return 'no closing ARROW1 magic';
  const footerLength = bytes.readInt32LE(bytes.length - TRAILING);
  if (footerLength <= 0 || footerLength > bytes.length - LEADING - TRAILING) {
    return `footer length ${footerLength} does not fit a file of ${bytes.length} bytes`;
  }
  return null;
}

const supported = (version) => version === arrow.MetadataVersion.V4 || version === arrow.MetadataVersion.V5;

// Where a field's node and buffers lie in a batch: the fields and their children
// depth first, each taking one node and the buffers its type lays out (unions
// lost their validity buffer in V5). A dictionary-encoded field holds only its
// indices there.
function fieldLayouts(fields, version) {
  const layouts = [];
  const add = (type, top) => {
    if (arrow.DataType.isDictionary(type)) {
      layouts.push({ type, top, buffers: 2 });
      return;
    }
    let buffers;
    switch (type.typeId) {
      case arrow.Type.Null: buffers = 0; break;
      case arrow.Type.Struct: case arrow.Type.FixedSizeList: buffers = 1; break;
      case arrow.Type.Binary: case arrow.Type.Utf8: case arrow.Type.LargeBinary: case arrow.Type.LargeUtf8:
        buffers = 3; break;
      case arrow.Type.Union:
        buffers = (type.mode === arrow.UnionMode.Dense ? 2 : 1) + (version < arrow.MetadataVersion.V5 ? 1 : 0);
        break;
      default: buffers = 2; // fixed-width values, lists, maps and views
    }
    const variadic = type.typeId === arrow.Type.BinaryView || type.typeId === arrow.Type.Utf8View;
    layouts.push({ type, top, buffers, variadic });
    for (const child of type.children ?? []) add(child.type, false);
  };
  for (const field of fields) add(field.type, true);
  return layouts;
}

// The bytes per row of a column of the types the generator writes (0: Bool, a
// bit), or undefined for any other type.
function valueWidth(type) {
  switch (type.typeId) {
    case arrow.Type.Int: return type.bitWidth === 32 || type.bitWidth === 64 ? type.bitWidth / 8 : undefined;
    case arrow.Type.Float: return type.precision === arrow.Precision.DOUBLE ? 8 : undefined;
    case arrow.Type.Date: return type.unit === arrow.DateUnit.DAY ? 4 : undefined;
    case arrow.Type.Bool: return 0;
    default: return undefined;
  }
}

const bitmapBytes = (rows) => Math.ceil(rows / 8);

// A Utf8 column's offsets must ascend inside its data.
function textOffsetsDamage(body, offsets, data, rows) {
  const view = new DataView(body.buffer, body.byteOffset + offsets.offset, offsets.length);
  const first = view.getInt32(0, true);
  const last = view.getInt32(4 * rows, true);
  if (first < 0 || last < first || last > data.length) return 'offsets outside the data';
  for (let i = 1, previous = first; i <= rows; ++i) {
    const offset = view.getInt32(4 * i, true);
    if (offset < previous) return 'offsets not ascending';
    previous = offset;
  }
  return null;
}

// The header (of `headerType`) and body of the message in `block`, checked to lie
// inside the block as apache-arrow reads it: the body right after the message.
function blockMessage(bytes, block, dataEnd, headerType) {
  const { offset, metaDataLength, bodyLength } = block;
  if (!(offset >= LEADING && metaDataLength > 0 && bodyLength >= 0 && offset <= dataEnd &&
      metaDataLength <= dataEnd - offset && bodyLength <= dataEnd - offset - metaDataLength)) {
    damaged('lies outside the file\'s data');
  }
  if (metaDataLength < 8) damaged('message too short');
  // 0xFFFFFFFF, the length and the flatbuffer; files from before Arrow 0.15 leave
  // out the 0xFFFFFFFF.
  let start = 4;
  let length = bytes.readInt32LE(offset);
  if (length === -1) {
    start = 8;
    length = bytes.readInt32LE(offset + 4);
  }
  if (length <= 0 || start + length !== metaDataLength) damaged('message length does not fit its block');
  const metadata = bytes.subarray(offset + start, offset + metaDataLength);
  const checked = checkFlatbuffer(metadata, MESSAGE);
  if (checked.damage) damaged(`the message is not valid metadata: ${checked.damage}`);
  const message = Message.decode(metadata);
  if (!supported(message.version)) damaged(`metadata version ${message.version} is not supported`);
  if (message.headerType !== headerType) {
    damaged(`the block does not hold a ${headerType === arrow.MessageHeader.RecordBatch ? 'record' : 'dictionary'} batch`);
  }
  if (message.bodyLength < 0 || message.bodyLength > bodyLength) damaged('the message body does not fit its block');
  const bodyStart = offset + metaDataLength;
  return { header: message.header(), body: bytes.subarray(bodyStart, bodyStart + message.bodyLength) };
}

// Every buffer inside the body, and no two sharing bytes: writers lay them end to
// end, and overlapping ones would let a small file be read over and over.
function checkBuffers(batch, body) {
  if (batch.compression) damaged('compressed batches are not read: write the file uncompressed');
  if (batch.length < 0) damaged('negative row count');
  const used = [];
  batch.buffers.forEach(({ offset, length }, i) => {
    if (offset < 0 || length < 0 || offset > body.length || length > body.length - offset) {
      damaged(`buffer ${i} lies outside the batch body`);
    }
    if (length > 0) used.push([offset, offset + length]);
  });
  used.sort((a, b) => a[0] - b[0]);
  for (let i = 1; i < used.length; ++i) {
    if (used[i][0] < used[i - 1][1]) damaged('buffers overlap');
  }
  for (const node of batch.nodes) {
    if (node.length < 0 || node.nullCount < 0 || node.nullCount > node.length) damaged('bad null count');
  }
}

function checkRecordBatch(batch, body, layouts, fields) {
  checkBuffers(batch, body);
  if (batch.nodes.length < layouts.length) damaged('fewer field nodes than the schema has fields');
  const rows = batch.length;
  let buffer = 0;
  let view = 0;
  let column = 0;
  layouts.forEach((layout, i) => {
    const node = batch.nodes[i];
    let buffers = layout.buffers;
    if (layout.variadic) {
      const extra = batch.variadicBufferCounts[view++];
      if (extra === undefined) damaged('missing variadic buffer count');
      if (extra < 0 || extra > batch.buffers.length) damaged('bad variadic buffer count');
      buffers += Number(extra);
    }
    if (buffers > batch.buffers.length - buffer) damaged('fewer buffers than the schema needs');
    if (layout.top) {
      const name = shownText(fields[column++].name);
      const fail = (what) => damaged(`column "${name}": ${what}`);
      if (node.length !== rows) fail(`${node.length} rows in a batch of ${rows}`);
      // The values of the types the generator writes; others are only listed.
      const width = valueWidth(layout.type);
      const isText = layout.type.typeId === arrow.Type.Utf8;
      if (width !== undefined || isText) {
        const [validity, values, data] = batch.buffers.slice(buffer, buffer + 3);
        if (node.nullCount > 0 && validity.length < bitmapBytes(rows)) fail('validity bitmap too short');
        if (width === 0 && values.length < bitmapBytes(rows)) fail('values too short');
        if (width > 0 && values.length < rows * width) fail('values too short');
        if (isText && rows > 0) {
          if (values.length < 4 * (rows + 1)) fail('offsets too short');
          const problem = textOffsetsDamage(body, values, data, rows);
          if (problem) fail(problem);
        }
      }
    }
    buffer += buffers;
  });
}

// What is wrong with the file's metadata and batches, or null.
function contentDamage(bytes) {
  const footerLength = bytes.readInt32LE(bytes.length - TRAILING);
  const dataEnd = bytes.length - TRAILING - footerLength;
  const footerBytes = bytes.subarray(dataEnd, bytes.length - TRAILING);
  const checked = checkFlatbuffer(footerBytes, FOOTER);
  if (checked.damage) return `the footer is not valid metadata: ${checked.damage}`;
  if (!checked.slots[SCHEMA_SLOT]) return 'the footer has no schema';
  const footer = Footer.decode(footerBytes);
  if (!supported(footer.version)) return `metadata version ${footer.version} is not supported`;
  const { fields } = footer.schema;
  const layouts = fieldLayouts(fields, footer.version);

  const each = (count, what, read) => {
    for (let i = 0; i < count; ++i) {
      try {
        read(i);
      } catch (error) {
        // Damage, or apache-arrow refusing a count beyond 2^53.
        return `${what} ${i}: ${error instanceof Damage ? error.message : shownText(error?.message ?? error, 120)}`;
      }
    }
    return null;
  };
  const dictionaries = each(footer.numDictionaries, 'dictionary batch', (i) => {
    const { header, body } = blockMessage(bytes, footer.getDictionaryBatch(i), dataEnd,
      arrow.MessageHeader.DictionaryBatch);
    checkBuffers(header.data, body);
  });
  if (dictionaries) return dictionaries;
  const spans = [];
  const batches = each(footer.numRecordBatches, 'record batch', (i) => {
    const block = footer.getRecordBatch(i);
    const { header, body } = blockMessage(bytes, block, dataEnd, arrow.MessageHeader.RecordBatch);
    checkRecordBatch(header, body, layouts, fields);
    spans.push([block.offset, block.offset + block.metaDataLength + block.bodyLength]);
  });
  if (batches) return batches;
  // No byte of the file is read as two batches.
  spans.sort((a, b) => a[0] - b[0]);
  for (let i = 1; i < spans.length; ++i) {
    if (spans[i][0] < spans[i - 1][1]) return 'record batches overlap';
  }
  return null;
}

// Why `bytes` cannot be read as an Arrow IPC file, as a check-input line says
// it after the file's name, or null.
function arrowFileProblem(bytes) {
  const framing = framingDamage(bytes);
  if (framing) return `truncated or not an Arrow IPC file: ${framing}`;
  try {
    const damage = contentDamage(bytes);
    return damage && `unreadable: ${damage}`;
  } catch (error) {
    // apache-arrow's decoders refuse what passed the checks: a type they do not
    // know, a count beyond 2^53.
    return `unreadable: ${shownText(error?.message ?? error, 120)}`;
  }
}

// The table in `bytes` ({table}), or why there is none ({problem}, as a
// check-input line says it after the file's name).
function readCheckedArrowTable(bytes) {
  const problem = arrowFileProblem(bytes);
  if (problem) return { problem };
  try {
    return { table: arrow.tableFromIPC(bytes) };
  } catch (error) {
    return { problem: `unreadable: ${shownText(error?.message ?? error, 120)}` };
  }
}

module.exports = { readCheckedArrowTable };
