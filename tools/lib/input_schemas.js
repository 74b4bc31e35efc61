'use strict';
// The columns of every Arrow input in the order the generator writes them:
// name, storage kind (see arrow_table_writer.js) and whether nulls occur.
// Columns the program does not read (such as `exit_reason`) are there because
// real pipeline outputs carry such extras.

const col = (name, kind, nullable = true) => ({ name, kind, nullable });

const ARROW_INPUTS = {
  'cohort_base.arrow': [
    col('person_id', 'utf8', false),
    col('reference_date', 'date'),
    col('sex', 'int32'),
    col('birth_date', 'date'),
    col('municipality', 'utf8'),
    col('region', 'utf8'),
    col('family_id', 'utf8'),
  ],
  'scd_results.arrow': [
    col('person_id', 'utf8', false),
    col('is_scd', 'bool'),
    col('first_scd_date', 'date'),
    col('first_scd_chapter', 'utf8'),
  ],
  'lpr_cost_placeholder.arrow': [
    col('person_id', 'utf8', false),
    col('year', 'int32'),
    col('contact_count', 'int64'),
    col('cost', 'float64'),
  ],
  'lmdb_usage.arrow': [
    col('person_id', 'utf8', false),
    col('year', 'int32', false),
    col('dispenses', 'uint32'),
    col('packages', 'int32'),
    col('volume', 'float64'),
  ],
  'lmdb_cost_placeholder.arrow': [
    col('person_id', 'utf8', false),
    col('year', 'int32'),
    col('cost', 'float64'),
  ],
  'hospital_drugs_usage.arrow': [
    col('person_id', 'utf8', false),
    col('year', 'int32', false),
    col('dispenses', 'uint32'),
    col('adm_price', 'float64'),
  ],
  'cohort_analysis.arrow': [
    col('person_id', 'utf8', false),
    col('censor_date', 'date'),
    col('death_date', 'date'),
    col('emigration_date', 'date'),
    col('exit_reason', 'utf8'),
  ],
  'lmdb_atc_level1.arrow': [
    col('person_id', 'utf8', false),
    col('year', 'int32', false),
    col('atc_code', 'utf8'),
    col('dispenses', 'uint32'),
    col('packages', 'int32'),
    col('volume', 'float64'),
  ],
  'hospital_drug_products.arrow': [
    col('product_code', 'utf8', false),
    col('atc', 'utf8'),
    col('name', 'utf8'),
    col('dispenses', 'uint32', false),
    col('total_cost', 'float64', false),
    col('share_of_total', 'float64', false),
  ],
  'hospital_drug_atc.arrow': [
    col('atc_code', 'utf8', false),
    col('dispenses', 'uint32', false),
    col('total_cost', 'float64', false),
    col('share_of_total', 'float64', false),
  ],
};

// The CSV (or, with --json, JSON) tables: their column names.
const TEXT_INPUTS = {
  primary_care_usage: ['person_id', 'year', 'contacts', 'services'],
  vnds_person_summary: ['person_id', 'last_emigration', 'last_event_date', 'last_event_type', 'n_migrations'],
  dod_deaths: ['person_id', 'death_date'],
};

module.exports = { ARROW_INPUTS, TEXT_INPUTS };
