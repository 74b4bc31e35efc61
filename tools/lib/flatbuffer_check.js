'use strict';
// A checked walk over a flatbuffer: every table, vector and string that a layout
// names must lie inside the bytes before anything reads it. apache-arrow reads
// its metadata unchecked: a damaged length there makes it loop over millions of
// fields or blocks, or read past the end as zeros. Offsets are read as signed
// 32-bit numbers, as the flatbuffers reader does, so no positive offset that
// passes here means something else there.
//
// A layout maps a table's field slots (0, 1, ...) to what they hold:
//   { kind: 'scalar', size }             a number stored in the table
//   { kind: 'string' }                    a string
//   { kind: 'table', layout }             another table
//   { kind: 'vector', size }              numbers or structs of `size` bytes each
//   { kind: 'tables', layout }            a vector of tables
//   { kind: 'union', typeSlot, members }  a table whose layout members[type] gives
// Layouts may refer to themselves (a field's children are fields); `depth` and
// `tables` bound the walk, so shared or nested tables cannot make it long.

const MAX_DEPTH = 64;
const MAX_TABLES = 100000;

class FlatbufferDamage extends Error {}

class Walk {
  constructor(bytes) {
    this.bytes = bytes;
    this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    this.tables = 0;
  }

  fail(what) {
    throw new FlatbufferDamage(what);
  }

  inside(at, size, what) {
    if (!(at >= 0 && size >= 0 && at + size <= this.bytes.length)) this.fail(`${what} lies outside it`);
  }

  // The position an offset at `at` leads to; only forward, as a writer lays them out.
  target(at, what) {
    this.inside(at, 4, what);
    const offset = this.view.getInt32(at, true);
    if (offset <= 0) this.fail(`${what} has a bad offset`);
    return at + offset;
  }

  // The table at `at`: its field slots' positions, or 0 where a field is absent.
  table(at, layout, depth) {
    if (depth > MAX_DEPTH) this.fail('tables nest too deep');
    if (++this.tables > MAX_TABLES) this.fail('too many tables');
    this.inside(at, 4, 'a table');
    const vtable = at - this.view.getInt32(at, true);
    this.inside(vtable, 4, 'a table\'s field list');
    const listSize = this.view.getUint16(vtable, true);
    const tableSize = this.view.getUint16(vtable + 2, true);
    if (listSize < 4 || listSize % 2 !== 0 || listSize >= 0x8000 || tableSize >= 0x8000) {
      this.fail('a table\'s field list is malformed');
    }
    this.inside(vtable, listSize, 'a table\'s field list');
    this.inside(at, Math.max(tableSize, 4), 'a table');
    const slots = [];
    for (let slot = 0; 4 + 2 * slot < listSize; ++slot) {
      const field = this.view.getUint16(vtable + 4 + 2 * slot, true);
      if (field !== 0 && (field < 4 || field >= tableSize)) this.fail('a table field lies outside its table');
      slots.push(field === 0 ? 0 : at + field);
    }
    for (const [slot, member] of Object.entries(layout)) {
      const where = slots[slot] ?? 0;
      if (where !== 0) {
        this.member(where, member, slots, depth);
      } else if (member.kind === 'union' && this.unionType(slots, member) !== 0) {
        // A type is named, but its table is not there to be read.
        this.fail('a union value is missing');
      }
    }
    return slots;
  }

  member(at, member, slots, depth) {
    switch (member.kind) {
      case 'scalar':
        this.inside(at, member.size, 'a table field');
        break;
      case 'string':
        this.vector(this.target(at, 'a string'), 1, 'a string');
        break;
      case 'table':
        this.table(this.target(at, 'a table'), member.layout(), depth + 1);
        break;
      case 'vector':
        this.vector(this.target(at, 'a vector'), member.size, 'a vector');
        break;
      case 'tables': {
        const start = this.target(at, 'a vector');
        const count = this.vector(start, 4, 'a vector');
        for (let i = 0; i < count; ++i) {
          const element = start + 4 + 4 * i;
          this.table(this.target(element, 'a vector element'), member.layout(), depth + 1);
        }
        break;
      }
      case 'union': {
        const type = this.unionType(slots, member);
        const layout = member.members[type];
        if (layout === undefined) this.fail(`union member ${type} is unknown`);
        this.table(this.target(at, 'a union'), layout(), depth + 1);
        break;
      }
      default:
        this.fail(`no layout kind ${member.kind}`);
    }
  }

  unionType(slots, member) {
    const typeAt = slots[member.typeSlot] ?? 0;
    return typeAt === 0 ? 0 : this.bytes[typeAt];
  }

  // The element count of the vector at `at`, whose elements must lie inside.
  vector(at, size, what) {
    this.inside(at, 4, what);
    const count = this.view.getInt32(at, true);
    if (count < 0) this.fail(`${what} has a negative length`);
    this.inside(at + 4, count * size, what);
    return count;
  }
}

// Whether `bytes` hold a flatbuffer whose root table has `layout`: {slots}, the
// positions of the root's fields (0 where one is absent), or {damage}, what is
// wrong with it.
function checkFlatbuffer(bytes, layout) {
  const walk = new Walk(bytes);
  try {
    return { slots: walk.table(walk.target(0, 'the root table'), layout, 0) };
  } catch (error) {
    if (error instanceof FlatbufferDamage) return { damage: error.message };
    throw error;
  }
}

module.exports = { checkFlatbuffer };
