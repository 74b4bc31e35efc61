'use strict';
// Seeded pseudo-random numbers for the generators: xoshiro128** on 32-bit
// integers, seeded through splitmix64, with the few distributions the cohort
// model needs. Everything is a pure function of the seed and the order of the
// calls (no Math.random); Math.log, Math.exp and Math.pow come from V8's own
// portable code, so a seed gives the same numbers on every machine.

const MASK64 = (1n << 64n) - 1n;

function splitmix64(state) {
  const next = (state + 0x9e3779b97f4a7c15n) & MASK64;
  let z = next;
  z = ((z ^ (z >> 30n)) * 0xbf58476d1ce4e5b9n) & MASK64;
  z = ((z ^ (z >> 27n)) * 0x94d049bb133111ebn) & MASK64;
  return [next, z ^ (z >> 31n)];
}

class Random {
  // `seed` is a non-negative integer given as a BigInt.
  constructor(seed) {
    let state = BigInt.asUintN(64, seed);
    const words = [];
    for (let i = 0; i < 2; ++i) {
      let value;
      [state, value] = splitmix64(state);
      words.push(Number(value & 0xffffffffn), Number(value >> 32n));
    }
    this.s = Uint32Array.from(words);
    if (this.s.every((w) => w === 0)) this.s[0] = 1;
    this.spareNormal = null;
  }

  // The next 32-bit word.
  nextU32() {
    const s = this.s;
    const result = Math.imul(rotl(Math.imul(s[1], 5), 7), 9) >>> 0;
    const t = s[1] << 9;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl(s[3], 11);
    return result;
  }

  // Uniform in [0, 1) with 32 random bits.
  uniform() {
    return this.nextU32() / 4294967296;
  }

  // Uniform in (0, 1], safe for logarithms.
  uniformOpen() {
    return (this.nextU32() + 1) / 4294967296;
  }

  // Integer uniform in [0, n) for n up to 2^32 (multiply-shift; the bias is negligible here).
  below(n) {
    return Math.floor(this.uniform() * n);
  }

  // Integer uniform in [low, high].
  between(low, high) {
    return low + this.below(high - low + 1);
  }

  chance(p) {
    return this.uniform() < p;
  }

  // Standard normal (Marsaglia's polar method).
  normal() {
    if (this.spareNormal !== null) {
      const value = this.spareNormal;
      this.spareNormal = null;
      return value;
    }
    let u, v, s;
    do {
      u = 2 * this.uniform() - 1;
      v = 2 * this.uniform() - 1;
      s = u * u + v * v;
    } while (s >= 1 || s === 0);
    const factor = Math.sqrt((-2 * Math.log(s)) / s);
    this.spareNormal = v * factor;
    return u * factor;
  }

  // Log-normal with the given mean and coefficient of variation.
  logNormal(mean, cv) {
    const sigma2 = Math.log(1 + cv * cv);
    return mean * Math.exp(Math.sqrt(sigma2) * this.normal() - sigma2 / 2);
  }

  // Gamma(shape, 1) by Marsaglia and Tsang.
  gamma(shape) {
    if (shape < 1) return this.gamma(shape + 1) * Math.pow(this.uniformOpen(), 1 / shape);
    const d = shape - 1 / 3;
    const c = 1 / Math.sqrt(9 * d);
    for (;;) {
      let x, v;
      do {
        x = this.normal();
        v = 1 + c * x;
      } while (v <= 0);
      v = v * v * v;
      const u = this.uniformOpen();
      if (u < 1 - 0.0331 * x * x * x * x) return d * v;
      if (Math.log(u) < 0.5 * x * x + d * (1 - v + Math.log(v))) return d * v;
    }
  }

  // Poisson with mean `lambda` (counting method below 30, normal approximation above).
  poisson(lambda) {
    if (lambda <= 0) return 0;
    if (lambda < 30) {
      const limit = Math.exp(-lambda);
      let k = 0;
      let p = this.uniform();
      while (p > limit) {
        ++k;
        p *= this.uniform();
      }
      return k;
    }
    return Math.max(0, Math.round(lambda + Math.sqrt(lambda) * this.normal()));
  }

  // Negative binomial with the given mean and dispersion (Poisson-gamma mixture):
  // heavy-tailed counts with many zeros when the mean is small.
  negativeBinomial(mean, dispersion) {
    if (mean <= 0) return 0;
    return this.poisson(mean * this.gamma(dispersion) / dispersion);
  }

  // Index drawn with the given cumulative weights (ascending, last = total).
  pick(cumulative) {
    const target = this.uniform() * cumulative[cumulative.length - 1];
    let low = 0;
    let high = cumulative.length - 1;
    while (low < high) {
      const mid = (low + high) >> 1;
      if (cumulative[mid] > target) high = mid;
      else low = mid + 1;
    }
    return low;
  }
}

function rotl(x, k) {
  return (x << k) | (x >>> (32 - k));
}

function cumulativeWeights(weights) {
  const out = new Float64Array(weights.length);
  let sum = 0;
  weights.forEach((w, i) => {
    sum += w;
    out[i] = sum;
  });
  return out;
}

module.exports = { Random, cumulativeWeights };
