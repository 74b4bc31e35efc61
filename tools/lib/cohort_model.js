'use strict';
// The synthetic national birth cohort: families of siblings born over the
// birth years, a rare inherited exposure diagnosed in childhood, deaths and
// emigrations, and each person's yearly health-care use in the four cost
// components. Persons are simulated one at a time, in order, with one random
// stream, and every row goes straight to its output table.

const { cumulativeWeights } = require('./random');
const { daysFromCivil, yearOfDays, isoText } = require('./dates');
const { MUNICIPALITIES, ATC_GROUPS, DIAGNOSIS_CHAPTERS, HOSPITAL_DRUGS } = require('./registry_codes');

const FAMILY_SIZES = cumulativeWeights([45, 38, 13, 4]);  // 1 to 4 children
// Diagnosis age: 0, 1, 2, 3 to 5, 6 to 17 years.
const DIAGNOSIS_AGES = cumulativeWeights([45, 15, 10, 15, 15]);
const DAYS_BEFORE_COHORT = 8 * 365;  // older siblings may be born before the birth years

const round2 = (x) => Math.round(x * 100) / 100;
const round1 = (x) => Math.round(x * 10) / 10;

// A value by age in years: `values[i]` holds up to and including `limits[i]`.
function ageTable(pairs) {
  const table = new Float64Array(100);
  let i = 0;
  for (let age = 0; age < table.length; ++age) {
    while (age > pairs[i][0]) ++i;
    table[age] = pairs[i][1];
  }
  return table;
}

function byAge(age, table) {
  return table[Math.min(Math.max(age, 0), table.length - 1)];
}

// Expected yearly use by age (upper age limits inclusive).
const LPR_EPISODES = ageTable([[0, 0.35], [2, 0.2], [5, 0.12], [12, 0.08], [Infinity, 0.1]]);
const LMDB_ANY = ageTable([[0, 0.45], [5, 0.6], [12, 0.4], [Infinity, 0.45]]);
const PRIMARY_ANY = ageTable([[2, 0.95], [5, 0.85], [12, 0.7], [Infinity, 0.72]]);
const PRIMARY_CONTACTS = ageTable([[0, 7], [2, 4], [5, 2.5], [Infinity, 1.8]]);

class CohortModel {
  // options: persons, firstYear, lastYear, exposureRate, municipalities.
  constructor(options, random) {
    this.options = options;
    this.random = random;
    this.dataStart = daysFromCivil(options.firstYear, 1, 1);
    this.dataEnd = daysFromCivil(options.lastYear, 12, 31);
    this.birthStart = daysFromCivil(options.firstYear - 4, 1, 1);
    this.birthEnd = daysFromCivil(options.lastYear - 1, 12, 31);
    this.municipalities = MUNICIPALITIES.slice(0, options.municipalities);
    this.municipalityWeights = cumulativeWeights(this.municipalities.map((m) => m[2]));
    this.atcWeights = cumulativeWeights(ATC_GROUPS.map((g) => g[1]));
    this.atcWeightsExposed = cumulativeWeights(ATC_GROUPS.map((g) => g[2]));
    this.atcUsed = new Uint8Array(ATC_GROUPS.length);
    this.chapterWeights = cumulativeWeights(DIAGNOSIS_CHAPTERS.map((c) => c[1]));
    this.drugWeightsExposed = cumulativeWeights(HOSPITAL_DRUGS.map((d) => d[4]));
    this.drugWeightsOther = cumulativeWeights(HOSPITAL_DRUGS.map((d) => d[5]));
    this.drugTotals = HOSPITAL_DRUGS.map(() => ({ dispenses: 0, cost: 0 }));
    this.yearStarts = Int32Array.from({ length: options.lastYear - options.firstYear + 2 },
      (_, i) => daysFromCivil(options.firstYear + i, 1, 1));
    this.idWidth = Math.max(4, String(options.persons).length);
    this.carrierRate = Math.min(1, 4 * options.exposureRate);  // a quarter of carriers' children
    this.exposedPersons = 0;
    this.diagnosedPersons = 0;
  }

  id(prefix, number) {
    return prefix + String(number).padStart(this.idWidth, '0');
  }

  // Writes every person's rows through `out` (see generate-cohort for its tables).
  run(out) {
    const r = this.random;
    const span = this.birthEnd - (this.birthStart - DAYS_BEFORE_COHORT) + 1;
    let index = 0;
    let family = 0;
    while (index < this.options.persons) {
      family++;
      const size = 1 + r.pick(FAMILY_SIZES);
      const carriers = r.chance(this.carrierRate);
      const home = r.pick(this.municipalityWeights);
      let birth = this.birthStart - DAYS_BEFORE_COHORT + r.below(span);
      for (let child = 0; child < size && index < this.options.persons; ++child) {
        if (child > 0 && !r.chance(0.015)) birth += 300 + r.below(5 * 365);  // else twins
        if (birth > this.birthEnd) break;
        const exposed = carriers && r.chance(0.25);
        if (birth < this.birthStart) continue;
        this.person(index++, this.id('F', family), home, birth, exposed, out);
      }
    }
  }

  person(index, familyId, home, birth, exposed, out) {
    const r = this.random;
    const id = this.id('P', index + 1);
    const birthYear = yearOfDays(birth);

    // Register fields, with the gaps real registers have.
    const u = r.uniform();
    const sex = u < 0.0008 ? 0 : u < 0.0015 ? 9 : u < 0.002 ? null : u < 0.4898 ? 1 : 2;
    const place = this.municipalities[r.chance(0.08) ? r.pick(this.municipalityWeights) : home];
    const municipality = r.chance(0.003) ? null : place[0];
    const region = r.chance(0.003) ? null : place[1];
    const family = r.chance(0.01) ? null : familyId;
    const birthDate = r.chance(0.003) ? null : birth;
    const reference = r.chance(0.001) ? null : birth;

    // Life course: death or emigration ends it.
    let exitDay = null;
    let exitKind = null;
    for (let y = birthYear; y <= this.options.lastYear; ++y) {
      const age = y - birthYear;
      const pDeath = (age === 0 ? 0.003 : 0.00015) * (exposed ? 6 : 1);
      const pEmigration = age === 0 ? 0.001 : 0.004;
      const draw = r.uniform();
      if (draw < pDeath + pEmigration) {
        const from = Math.max(birth, daysFromCivil(y, 1, 1));
        exitDay = from + r.below(daysFromCivil(y, 12, 31) - from + 1);
        exitKind = draw < pDeath ? 'death' : 'emigration';
        break;
      }
    }

    // Diagnosis of the exposure, unless it would fall after the data or the exit.
    let diagnosis = null;
    if (exposed) {
      this.exposedPersons++;
      const band = r.pick(DIAGNOSIS_AGES);
      const age = band <= 2 ? band : band === 3 ? r.between(3, 5) : r.between(6, 17);
      diagnosis = birth + Math.floor(age * 365.25) + r.below(365);
      if (diagnosis > this.dataEnd || (exitDay !== null && diagnosis > exitDay)) diagnosis = null;
      if (diagnosis !== null) this.diagnosedPersons++;
    }

    this.cohortRows(out, index, id, reference, sex, birthDate, municipality, region, family);
    this.exposureRows(out, id, diagnosis);
    this.censoringRows(out, id, birth, exitDay, exitKind);
    this.useRows(out, id, birth, birthYear, exitDay, exposed, diagnosis);
    if (index % 400 === 399) this.strayRows(out, index);
  }

  cohortRows(out, index, id, reference, sex, birthDate, municipality, region, family) {
    const r = this.random;
    const c = out.cohort.col;
    const write = (place) => {
      c.person_id.pushAscii(id);
      c.reference_date.pushOptional(reference);
      c.sex.pushOptional(sex);
      c.birth_date.pushOptional(birthDate);
      c.municipality.pushOptional(place);
      c.region.pushOptional(region);
      c.family_id.pushOptional(family);
      out.cohort.endRow();
    };
    write(municipality);
    // One person in a thousand is listed again, with a later address.
    if (index % 1000 === 499) write(this.municipalities[r.below(this.municipalities.length)][0]);
  }

  exposureRows(out, id, diagnosis) {
    const r = this.random;
    if (r.chance(0.01)) return;  // no result row at all
    const c = out.scd.col;
    const write = (flag, date, chapter) => {
      c.person_id.pushAscii(id);
      c.is_scd.pushOptional(flag);
      c.first_scd_date.pushOptional(date);
      c.first_scd_chapter.pushOptional(chapter);
      out.scd.endRow();
    };
    if (diagnosis === null) {
      write(r.chance(0.002) ? null : false, null, null);
      return;
    }
    const chapter = () => (r.chance(0.05) ? null : DIAGNOSIS_CHAPTERS[r.pick(this.chapterWeights)][0]);
    const rows = [[true, r.chance(0.03) ? null : diagnosis, chapter()]];
    if (r.chance(0.3)) {  // a later diagnosis record, sometimes listed first
      rows.push([r.chance(0.8), diagnosis + 30 + r.below(900), chapter()]);
      if (r.chance(0.5)) rows.reverse();
    }
    for (const row of rows) write(...row);
  }

  censoringRows(out, id, birth, exitDay, exitKind) {
    const r = this.random;
    // The cohort-analysis table: most persons, each source date sometimes missing.
    if (!r.chance(0.1)) {
      const death = exitKind === 'death' && !r.chance(0.15) ? exitDay : null;
      const emigration = exitKind === 'emigration' && !r.chance(0.15) ? exitDay : null;
      let censor = null;
      if (death !== null || emigration !== null) {
        if (!r.chance(0.05)) censor = exitDay;
      } else if (r.chance(0.5)) {
        censor = this.dataEnd;
      }
      const c = out.analysis.col;
      c.person_id.pushAscii(id);
      c.censor_date.pushOptional(censor);
      c.death_date.pushOptional(death);
      c.emigration_date.pushOptional(emigration);
      c.exit_reason.pushOptional(exitKind ?? (censor !== null ? 'end_of_data' : null));
      out.analysis.endRow();
    }

    // Migrations, with the variations of the migration register's summary.
    if (exitKind === 'emigration') {
      const day = isoText(exitDay);
      const u = r.uniform();
      if (u < 0.75) {
        out.vnds.row([id, day, day, 'emigration', 1]);
      } else if (u < 0.85) {
        out.vnds.row([id, null, day, r.chance(0.5) ? 'Emigration' : 'EMIGRATION', 1]);
      } else if (u < 0.9) {
        out.vnds.row([id, day.replace(/-/g, '/'), day, 'emigration', 1]);  // unreadable date
      } else if (u < 0.95) {
        out.vnds.row([id, ` ${day} `, day, 'emigration', 1]);
      } else {
        const earlier = exitDay - 200 - r.below(2000);
        if (earlier > birth) out.vnds.row([id, isoText(earlier), isoText(earlier), 'emigration', 1]);
        out.vnds.row([id, day, day, 'emigration', 2]);
      }
    } else if (r.chance(0.02)) {
      const arrival = birth + r.below(Math.max(1, this.dataEnd - birth));
      out.vnds.row([id, null, isoText(arrival), 'immigration', 1]);
    }

    // Deaths: nearly all registered, a few twice with a second, later date.
    if (exitKind === 'death') {
      if (!r.chance(0.05)) out.dod.row([id, r.chance(0.02) ? ` ${isoText(exitDay)} ` : isoText(exitDay)]);
      if (r.chance(0.03)) out.dod.row([id, isoText(exitDay + 1 + r.below(60))]);
    }
  }

  useRows(out, id, birth, birthYear, exitDay, exposed, diagnosis) {
    const r = this.random;
    const frailty = r.gamma(2) / 2;  // mean 1: some persons use far more than others
    const firstYear = Math.max(this.options.firstYear, birthYear);
    const lastYear = Math.min(this.options.lastYear, exitDay === null ? Infinity : yearOfDays(exitDay));
    for (let year = firstYear; year <= lastYear; ++year) {
      const yearStart = this.yearStarts[year - this.options.firstYear];
      const yearEnd = this.yearStarts[year - this.options.firstYear + 1] - 1;
      const from = Math.max(yearStart, birth);
      const to = exitDay === null ? yearEnd : Math.min(yearEnd, exitDay);
      if (to < from) continue;
      const share = (to - from + 1) / (yearEnd - yearStart + 1);
      const age = year - birthYear;
      const diagnosed = diagnosis !== null && diagnosis <= yearEnd;
      const burden = exposed ? (diagnosed ? 5 : 2) : 1;
      const intensity = frailty * (r.gamma(4) / 4);  // this year's ups and downs
      this.hospitalEpisodes(out, id, year, age, intensity * burden * share, burden);
      this.prescriptions(out, id, year, age, intensity, burden, share);
      this.primaryCare(out, id, year, age, intensity * Math.pow(burden, 0.6) * share, exposed, share);
      this.hospitalDrugs(out, id, year, exposed && diagnosed, share);
    }
  }

  hospitalEpisodes(out, id, year, age, scale, burden) {
    const r = this.random;
    const episodes = r.negativeBinomial(byAge(age, LPR_EPISODES) * scale, 0.6);
    const observed = episodes > 0 && r.chance(0.3);  // observed costs for some person-years only
    const c = out.lpr.col;
    for (let i = 0; i < episodes; ++i) {
      c.person_id.pushAscii(id);
      c.year.pushOptional(r.chance(0.002) ? null : year);  // a few unusable rows
      c.contact_count.pushOptional(r.chance(0.03) ? null : 1 + r.poisson(burden > 1 ? 2.5 : 1.2));
      let cost = null;
      if (observed && !r.chance(0.05)) cost = r.chance(0.01) ? 0 : round2(r.logNormal(24000, 1.6));
      c.cost.pushOptional(cost);
      out.lpr.endRow();
    }
  }

  prescriptions(out, id, year, age, intensity, burden, share) {
    const r = this.random;
    const exposed = burden > 1;
    const pAny = Math.min(0.97, byAge(age, LMDB_ANY) * Math.sqrt(intensity) * (exposed ? 1.5 : 1) *
                                    (0.3 + 0.7 * share));
    if (!r.chance(pAny)) {
      if (r.chance(0.004)) this.prescriptionCost(out, id, year, round2(r.logNormal(150, 1)));
      return;
    }
    const groups = Math.min(6, 1 + r.poisson(0.5 * intensity * (exposed ? 2 : 1)));
    const weights = exposed ? this.atcWeightsExposed : this.atcWeights;
    this.atcUsed.fill(0);
    let dispenses = 0;
    let packages = 0;
    let volume = 0;
    const c = out.atc.col;
    for (let g = 0; g < groups; ++g) {
      const group = r.pick(weights);
      if (this.atcUsed[group]) continue;
      this.atcUsed[group] = 1;
      const groupDispenses = 1 + r.negativeBinomial(intensity * Math.sqrt(burden), 1);
      const groupPackages = groupDispenses + r.poisson(0.4 * groupDispenses);
      const groupVolume = round1(groupPackages * r.logNormal(25, 0.8));
      dispenses += groupDispenses;
      packages += groupPackages;
      volume += groupVolume;
      c.person_id.pushAscii(id);
      c.year.push(year);
      c.atc_code.pushOptional(r.chance(0.002) ? null : ATC_GROUPS[group][0]);
      c.dispenses.pushOptional(r.chance(0.005) ? null : groupDispenses);
      c.packages.pushOptional(r.chance(0.01) ? null : groupPackages);
      c.volume.pushOptional(r.chance(0.01) ? null : groupVolume);
      out.atc.endRow();
    }
    const u = out.lmdbUsage.col;
    u.person_id.pushAscii(id);
    u.year.push(year);
    u.dispenses.pushOptional(r.chance(0.003) ? null : dispenses);
    u.packages.pushOptional(r.chance(0.01) ? null : packages);
    u.volume.pushOptional(r.chance(0.01) ? null : round1(volume));
    out.lmdbUsage.endRow();

    if (r.chance(0.4)) {  // observed prescription costs for some person-years
      const cost = round2(dispenses * r.logNormal(190, 1.3));
      if (r.chance(0.03)) {
        this.prescriptionCost(out, id, year, null);
      } else if (r.chance(0.1)) {
        const part = round2(cost * r.uniform());
        this.prescriptionCost(out, id, year, part);
        this.prescriptionCost(out, id, year, round2(cost - part));
      } else {
        this.prescriptionCost(out, id, year, cost);
      }
    }
  }

  prescriptionCost(out, id, year, cost) {
    const c = out.lmdbCost.col;
    c.person_id.pushAscii(id);
    c.year.pushOptional(this.random.chance(0.002) ? null : year);
    c.cost.pushOptional(cost);
    out.lmdbCost.endRow();
  }

  primaryCare(out, id, year, age, scale, exposed, share) {
    const r = this.random;
    const pAny = Math.min(0.99, byAge(age, PRIMARY_ANY) * (exposed ? 1.1 : 1) * (0.4 + 0.6 * share));
    if (!r.chance(pAny)) return;
    const contacts = 1 + r.negativeBinomial(byAge(age, PRIMARY_CONTACTS) * scale, 1.2);
    const services = contacts + r.poisson(1.3 * contacts);
    if (contacts > 1 && r.chance(0.05)) {  // two practices in one year
      const first = Math.ceil(contacts / 2);
      const firstServices = Math.ceil(services / 2);
      this.primaryCareRecord(out, id, year, first, firstServices);
      this.primaryCareRecord(out, id, year, contacts - first, services - firstServices);
    } else {
      this.primaryCareRecord(out, id, year, contacts, services);
    }
  }

  // One record; a count is left empty now and then.
  primaryCareRecord(out, id, year, contacts, services) {
    const r = this.random;
    const contactText = r.chance(0.01) ? '' : contacts;
    const serviceText = r.chance(0.02) ? '' : services;
    out.primary.line(`${id},${year},${contactText},${serviceText}`);
  }

  hospitalDrugs(out, id, year, treated, share) {
    const r = this.random;
    if (!r.chance((treated ? 0.3 : 0.002) * (0.3 + 0.7 * share))) return;
    const products = r.chance(0.25) ? 2 : 1;
    const c = out.hospital.col;
    for (let i = 0; i < products; ++i) {
      const product = r.pick(treated ? this.drugWeightsExposed : this.drugWeightsOther);
      const dispenses = 1 + r.poisson(treated ? 3 : 2);
      const price = round2(dispenses * HOSPITAL_DRUGS[product][3] * r.logNormal(1, 0.35));
      const dispensesKnown = !r.chance(0.01);
      const priceKnown = !r.chance(0.01);
      c.person_id.pushAscii(id);
      c.year.push(year);
      c.dispenses.pushOptional(dispensesKnown ? dispenses : null);
      c.adm_price.pushOptional(priceKnown ? price : null);
      out.hospital.endRow();
      if (dispensesKnown) this.drugTotals[product].dispenses += dispenses;
      if (priceKnown) this.drugTotals[product].cost += price;
    }
  }

  // Rows of persons outside the cohort, as registers covering everyone have.
  strayRows(out, index) {
    const r = this.random;
    const id = this.id('X', index + 1);
    const year = r.between(this.options.firstYear, this.options.lastYear);
    const l = out.lpr.col;
    l.person_id.pushAscii(id);
    l.year.push(year);
    l.contact_count.push(1);
    l.cost.pushNull();
    out.lpr.endRow();
    const a = out.atc.col;
    a.person_id.pushAscii(id);
    a.year.push(year);
    a.atc_code.pushAscii('R');
    a.dispenses.push(1);
    a.packages.push(1);
    a.volume.push(20);
    out.atc.endRow();
    out.primary.line(`${id},${year},1,2`);
  }

  // The hospital-drug summaries: per product and per ATC code, by cost.
  drugSummaries() {
    const total = this.drugTotals.reduce((sum, t) => sum + t.cost, 0);
    const share = (cost) => (total > 0 ? cost / total : 0);
    const byCost = (a, b) => b.cost - a.cost || (a.code < b.code ? -1 : a.code > b.code ? 1 : 0);
    const products = HOSPITAL_DRUGS.map((d, i) => ({ code: d[0], atc: d[1], name: d[2], ...this.drugTotals[i] }))
      .filter((p) => p.dispenses > 0 || p.cost > 0)
      .sort(byCost)
      .map((p) => ({ ...p, cost: round2(p.cost), share: share(p.cost) }));
    const byAtc = new Map();
    for (const p of products) {
      if (p.atc === null) continue;
      const entry = byAtc.get(p.atc) ?? { code: p.atc, dispenses: 0, cost: 0 };
      entry.dispenses += p.dispenses;
      entry.cost += p.cost;
      byAtc.set(p.atc, entry);
    }
    const atc = [...byAtc.values()].sort(byCost).map((a) => ({ ...a, cost: round2(a.cost), share: share(a.cost) }));
    return { products, atc };
  }
}

module.exports = { CohortModel };
