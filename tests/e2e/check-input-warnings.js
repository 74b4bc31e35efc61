#!/usr/bin/env node
'use strict';
// Runs the program on copies of the example input in which one column is stored
// in another type, renamed or dropped, in which every Arrow file is written the
// way polars writes it, or in which the cohort file's batches are LZ4-compressed,
// and checks the WARN lines each run adds to the example's own (and, for the
// compressed file, the error).
//   node tests/e2e/check-input-warnings.js BINARY
// Needs the test-only packages: (cd tools/test-packages && npm ci).

const assert = require('assert');
const { spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const root = path.join(__dirname, '..', '..');
const arrow = require(path.join(root, 'tools', 'node_modules', 'apache-arrow'));
const testPackages = path.join(root, 'tools', 'test-packages', 'node_modules');
const pl = require(path.join(testPackages, 'nodejs-polars'));
const lz4 = require(path.join(testPackages, 'lz4js'));

const binary = process.argv[2];
if (!binary) {
  process.stderr.write('Usage: check-input-warnings.js BINARY\n');
  process.exit(2);
}
const example = path.join(root, 'examples', 'input');
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'corvane-input-warnings-'));

const readTable = (file) => arrow.tableFromIPC(fs.readFileSync(file));
const count = (n) => n.toLocaleString('en-US');
const rowsOf = (name) => count(readTable(path.join(example, name)).numRows);
const columnsOf = (table) => table.schema.fields.map((f) => f.name).join(', ');

// The file's columns, one of them replaced by `change(name, vector)`: a
// [name, vector] pair, or null to drop it.
function rewrite(file, change) {
  const table = readTable(file);
  const columns = {};
  for (const field of table.schema.fields) {
    const replaced = change(field.name, table.getChild(field.name));
    if (replaced) columns[replaced[0]] = replaced[1];
  }
  fs.writeFileSync(file, arrow.tableToIPC(new arrow.Table(columns), 'file'));
}

const values = (vector) => [...vector];
const asType = (type, convert = (v) => v) => (vector) =>
  arrow.vectorFromArray(values(vector).map((v) => (v === null ? null : convert(v))), type);

// Each case changes the copy of the example input; `warnings` are the lines it
// adds to those of the example itself.
function retype(file, column, type, convert) {
  return (dir) => rewrite(path.join(dir, file), (name, vector) =>
    [name, name === column ? asType(type, convert)(vector) : vector]);
}
function rename(file, column, to) {
  return (dir) => rewrite(path.join(dir, file), (name, vector) =>
    (name === column ? (to ? [to, vector] : null) : [name, vector]));
}
function dropCsvColumn(file, column) {
  return (dir) => {
    const lines = fs.readFileSync(path.join(dir, file), 'utf8').split('\n');
    const at = lines[0].split(',').indexOf(column);
    const kept = lines.map((line) => line.split(',').filter((_, i) => i !== at).join(','));
    fs.writeFileSync(path.join(dir, file), kept.join('\n'));
  };
}
const bigint = (v) => BigInt(v);
// apache-arrow gives a Date32 cell as milliseconds since 1970.
const dateText = (millis) => new Date(millis).toISOString().slice(0, 10);

// Without birth dates or exposure dates no case is eligible, and the matching says so.
const noMatch = 'no case was matched: the matched panel is empty, and so are the protocol ' +
  'tables of primary outcomes, models and model-input diagnostics';

const cases = [
  {
    name: 'lmdb_usage year as Int64',
    change: retype('lmdb_usage.arrow', 'year', new arrow.Int64(), bigint),
    warnings: () => [`lmdb_usage.arrow: column year is Int64, not Int32 (write Int32); none of ` +
      `its ${rowsOf('lmdb_usage.arrow')} rows is used`],
  },
  {
    name: 'lmdb_usage dispenses as Float64',
    change: retype('lmdb_usage.arrow', 'dispenses', new arrow.Float64()),
    warnings: () => [`lmdb_usage.arrow: column dispenses is Float64, not UInt32 (write UInt32); ` +
      `dispenses counts as 0 in all ${rowsOf('lmdb_usage.arrow')} rows`],
  },
  {
    name: 'lpr contact_count as Int32',
    change: retype('lpr_cost_placeholder.arrow', 'contact_count', new arrow.Int32(), Number),
    warnings: () => [`lpr_cost_placeholder.arrow: column contact_count is Int32, not Int64 ` +
      `(write Int64); contact_count counts as 0 in all ${rowsOf('lpr_cost_placeholder.arrow')} rows`],
  },
  {
    name: 'lmdb cost as Float32',
    change: retype('lmdb_cost_placeholder.arrow', 'cost', new arrow.Float32()),
    warnings: () => [`lmdb_cost_placeholder.arrow: column cost is Float32, not Float64, Int32, ` +
      `Int64 or UInt32 (write Float64); none of its ${rowsOf('lmdb_cost_placeholder.arrow')} rows ` +
      `is used`],
    // The rows without a cost were a line of the example's own.
  },
  {
    name: 'hospital drug usage adm_price as Float32',
    change: retype('hospital_drugs_usage.arrow', 'adm_price', new arrow.Float32()),
    warnings: () => [`hospital_drugs_usage.arrow: column adm_price is Float32, not Float64, ` +
      `Int32, Int64 or UInt32 (write Float64); adm_price counts as 0 in all ` +
      `${rowsOf('hospital_drugs_usage.arrow')} rows`],
  },
  {
    name: 'cohort sex as Int64',
    change: retype('cohort_base.arrow', 'sex', new arrow.Int64(), bigint),
    warnings: () => [`cohort_base.arrow: column sex is Int64, not Int32 (write Int32); sex ` +
      `counts as missing in all ${rowsOf('cohort_base.arrow')} rows`],
  },
  {
    name: 'cohort without birth_date',
    change: rename('cohort_base.arrow', 'birth_date', null),
    warnings: () => [`cohort_base.arrow: no column birth_date (columns: person_id, ` +
      `reference_date, sex, municipality, region, family_id); birth_date counts as missing in ` +
      `all ${rowsOf('cohort_base.arrow')} rows`, noMatch],
  },
  {
    name: 'exposure date as text',
    change: retype('scd_results.arrow', 'first_scd_date', new arrow.Utf8(), dateText),
    warnings: () => [`scd_results.arrow: column first_scd_date is Utf8, not Date32 or Int32 ` +
      `(write Date32); first_scd_date counts as missing in all ${rowsOf('scd_results.arrow')} rows`,
    noMatch],
  },
  {
    name: 'exposure ids as LargeUtf8',
    change: retype('scd_results.arrow', 'person_id', new arrow.LargeUtf8()),
    warnings: () => [`scd_results.arrow: column person_id is LargeUtf8, not Utf8 (write Utf8); ` +
      `none of its ${rowsOf('scd_results.arrow')} rows is used`, noMatch],
  },
  {
    name: 'censor date in capitals',
    change: rename('cohort_analysis.arrow', 'censor_date', 'CENSOR_DATE'),
    warnings: () => [`cohort_analysis.arrow: no column censor_date (columns: person_id, ` +
      `CENSOR_DATE, death_date, emigration_date, exit_reason); censor_date counts as missing in ` +
      `all ${rowsOf('cohort_analysis.arrow')} rows`],
  },
  {
    name: 'atc codes as LargeUtf8',
    change: retype('lmdb_atc_level1.arrow', 'atc_code', new arrow.LargeUtf8()),
    warnings: () => [`lmdb_atc_level1.arrow: column atc_code is LargeUtf8, not Utf8 (write ` +
      `Utf8); none of its ${rowsOf('lmdb_atc_level1.arrow')} rows is used`],
  },
  {
    name: 'hospital drug products dispenses as Float64',
    change: retype('hospital_drug_products.arrow', 'dispenses', new arrow.Float64()),
    warnings: () => [`hospital_drug_products.arrow: column dispenses is Float64, not UInt32 ` +
      `(write UInt32); dispenses counts as 0 in all ${rowsOf('hospital_drug_products.arrow')} rows`],
  },
  {
    name: 'hospital drug atc dispenses as Int64',
    change: retype('hospital_drug_atc.arrow', 'dispenses', new arrow.Int64(), bigint),
    warnings: () => [`hospital_drug_atc.arrow: column dispenses is Int64, not UInt32 (write ` +
      `UInt32); dispenses counts as 0 in all ${rowsOf('hospital_drug_atc.arrow')} rows`],
  },
  {
    name: 'hospital drug products without product_code',
    change: rename('hospital_drug_products.arrow', 'product_code', 'code'),
    warnings: () => [`hospital_drug_products.arrow: no column product_code (columns: code, atc, ` +
      `name, dispenses, total_cost, share_of_total); the file is not used`],
  },
  {
    // One column named none, which a file without columns must not read as.
    name: 'hospital drug products of one column named none',
    change: (dir) => {
      const file = path.join(dir, 'hospital_drug_products.arrow');
      const codes = readTable(file).getChild('product_code');
      fs.writeFileSync(file, arrow.tableToIPC(new arrow.Table({ none: codes }), 'file'));
    },
    warnings: () => ['hospital_drug_products.arrow: no column product_code (columns: none); ' +
      'the file is not used'],
  },
  {
    name: 'primary care without contacts',
    change: dropCsvColumn('primary_care_usage.csv', 'contacts'),
    warnings: () => {
      const rows = fs.readFileSync(path.join(example, 'primary_care_usage.csv'), 'utf8')
        .split('\n').filter((l) => l.length > 0).length - 1;
      return [`primary_care_usage.csv: no column contacts (columns: person_id, year, services); ` +
        `contacts counts as 0 in all ${count(rows)} rows`];
    },
  },
  {
    name: 'vnds without last_event_type',
    change: dropCsvColumn('vnds_person_summary.csv', 'last_event_type'),
    warnings: () => [`vnds_person_summary.csv: no column last_event_type (columns: person_id, ` +
      `last_emigration, last_event_date, n_migrations); last_event_type counts as missing in all ` +
      `79 rows`],
  },
];

function writeLikePolars(dir) {
  for (const name of fs.readdirSync(dir).filter((f) => f.endsWith('.arrow'))) {
    const file = path.join(dir, name);
    // polars' own reader of Arrow files: readIPC fails on valid files, scanIPC reads them.
    const frame = pl.scanIPC(file).collectSync();
    fs.rmSync(file);
    frame.writeIPC(file);
  }
}

function writeLz4(dir) {
  arrow.compressionRegistry.set(arrow.CompressionType.LZ4_FRAME, {
    encode: (data) => lz4.compress(data),
    decode: (data) => lz4.decompress(data),
  });
  const file = path.join(dir, 'cohort_base.arrow');
  const table = readTable(file);
  const writer = new arrow.RecordBatchFileWriter({ compressionType: arrow.CompressionType.LZ4_FRAME });
  fs.writeFileSync(file, writer.writeAll(table).toUint8Array(true));
}

function run(name, change) {
  const input = path.join(scratch, `in-${name}`);
  fs.cpSync(example, input, { recursive: true });
  change(input);
  const result = spawnSync(binary, ['--input-dir', input, '--output-dir',
    path.join(scratch, `out-${name}`)], { encoding: 'utf8', env: { ...process.env, NO_COLOR: '1' } });
  const warnings = result.stdout.split('\n').filter((l) => l.startsWith(' WARN '))
    .map((l) => l.slice(6));
  return { status: result.status, out: result.stdout + result.stderr, warnings };
}

let failures = 0;
function check(name, fn) {
  try {
    fn();
  } catch (error) {
    failures += 1;
    process.stderr.write(`FAIL ${name}\n${error.message}\n`);
  }
}

const base = run('example', () => {});
assert.strictEqual(base.status, 0, base.out);
const added = (result) => result.warnings.filter((l) => !base.warnings.includes(l)).sort();

for (const c of cases) {
  check(c.name, () => {
    const result = run(c.name.replace(/\W+/g, '-'), c.change);
    assert.strictEqual(result.status, 0, result.out);
    assert.deepStrictEqual(added(result), c.warnings().sort(), result.out);
  });
}

check('written by polars', () => {
  const result = run('polars', writeLikePolars);
  // The text tables still give component rows: the run goes on, without persons.
  assert.strictEqual(result.status, 0, result.out);
  const found = added(result);
  for (const name of fs.readdirSync(example).filter((f) => f.endsWith('.arrow'))) {
    const line = found.find((l) => l.startsWith(`${name}: column `));
    assert.ok(line, `no line for ${name}:\n${found.join('\n')}`);
    assert.match(line, /^[a-z0-9_]+\.arrow: column [a-z_]+ is Utf8View, not Utf8 \(write Utf8\); /);
  }
});

check('LZ4-compressed batches', () => {
  const result = run('lz4', writeLz4);
  assert.strictEqual(result.status, 1, result.out);
  assert.match(result.out, /Arrow\(".*\/cohort_base\.arrow: record batch 0: compressed batches are not supported: write the file uncompressed"\)/);
});

fs.rmSync(scratch, { recursive: true, force: true });
if (failures > 0) {
  process.stderr.write(`${failures} of ${cases.length + 2} cases failed\n`);
  process.exit(1);
}
process.stdout.write(`input warnings: ${cases.length + 2} cases pass\n`);
