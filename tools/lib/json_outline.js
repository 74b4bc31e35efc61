'use strict';
// What check-input learns of a JSON table, read a chunk at a time: whether it
// is JSON as JSON.parse takes it, whether its value is an array and of how many
// elements, and whether it nests deeper than the program reads (the program
// refuses a 129th level as "recursion limit exceeded"). Nothing of the value is
// held but the kinds of the open arrays and objects, at most that limit, so a
// file of any size takes the memory of a chunk. The syntax is checked on the
// bytes: outside strings JSON is plain ASCII, and inside them only a quote, a
// backslash and a control character matter, none of which is ever part of
// another UTF-8 character. Only to tell a file of white space alone (as
// String.prototype.trim sees it) is the text decoded, and only while it is.

const { StringDecoder } = require('string_decoder');

const MAX_DEPTH = 128;

// What the next byte may be.
const VALUE = 0; // a value
const FIRST_ELEMENT = 1; // a value or ']'
const FIRST_MEMBER = 2; // a key or '}'
const KEY = 3; // a key
const COLON = 4; // ':'
const AFTER = 5; // ',' or the container's end, or only white space at the top
const STRING = 6; // inside a string
const ESCAPE = 7; // after a backslash in a string
const HEX = 8; // in the four digits of \u
const LITERAL = 9; // inside true, false or null
const MINUS = 10; // after a leading minus
const ZERO = 11; // after an integer part of 0
const INTEGER = 12; // in an integer part of other digits
const POINT = 13; // after the decimal point
const FRACTION = 14; // in the fraction's digits
const EXPONENT = 15; // after e or E
const EXPONENT_SIGN = 16; // after the exponent's sign
const EXPONENT_DIGITS = 17; // in the exponent's digits

const isWhite = (c) => c === 0x20 || c === 0x0a || c === 0x0d || c === 0x09;
const isDigit = (c) => c >= 0x30 && c <= 0x39;
const isHex = (c) => isDigit(c) || (c >= 0x41 && c <= 0x46) || (c >= 0x61 && c <= 0x66);
const ESCAPES = new Set(Array.from('"\\/bfnrtu', (c) => c.charCodeAt(0)));
const LITERALS = { 0x74: 'true', 0x66: 'false', 0x6e: 'null' };
const ALL_WHITE = /^\s*$/;

class JsonOutline {
  constructor() {
    this.bytes = 0;
    this.state = VALUE;
    this.open = []; // true for an array, false for an object
    this.stringIsKey = false;
    this.literal = '';
    this.literalAt = 0;
    this.hexLeft = 0;
    this.rootIsArray = null;
    this.elements = 0;
    this.fault = null; // 'invalid' or 'too deep'
    this.white = true;
    this.decoder = new StringDecoder('utf8');
  }

  feed(chunk) {
    this.bytes += chunk.length;
    if (this.white) this.white = ALL_WHITE.test(this.decoder.write(chunk));
    if (this.fault === null) this.parse(chunk);
    return this.fault === null || this.white;
  }

  // {bytes, white, fault, rootIsArray, elements}: white when the text is white
  // space alone; fault null for a whole JSON value.
  end() {
    if (this.white) this.white = ALL_WHITE.test(this.decoder.end());
    if (this.fault === null) {
      if ([ZERO, INTEGER, FRACTION, EXPONENT_DIGITS].includes(this.state)) this.endValue();
      if (this.state !== AFTER || this.open.length > 0) this.fault = 'invalid';
    }
    return {
      bytes: this.bytes, white: this.white, fault: this.fault,
      rootIsArray: this.rootIsArray, elements: this.elements,
    };
  }

  parse(chunk) {
    const n = chunk.length;
    for (let i = 0; i < n && this.fault === null; ++i) {
      const c = chunk[i];
      switch (this.state) {
        case STRING: {
          // The string's ordinary bytes are skipped at once.
          let j = i;
          while (j < n && chunk[j] !== 0x22 && chunk[j] !== 0x5c && chunk[j] >= 0x20) ++j;
          i = j;
          if (j === n) break;
          if (chunk[j] === 0x22) {
            this.state = this.stringIsKey ? COLON : AFTER;
            if (!this.stringIsKey) this.endValue();
          } else if (chunk[j] === 0x5c) {
            this.state = ESCAPE;
          } else {
            this.fault = 'invalid';
          }
          break;
        }
        case ESCAPE:
          if (!ESCAPES.has(c)) this.fault = 'invalid';
          else if (c === 0x75) {
            this.state = HEX;
            this.hexLeft = 4;
          } else this.state = STRING;
          break;
        case HEX:
          if (!isHex(c)) this.fault = 'invalid';
          else if (--this.hexLeft === 0) this.state = STRING;
          break;
        case LITERAL:
          if (c !== this.literal.charCodeAt(this.literalAt)) this.fault = 'invalid';
          else if (++this.literalAt === this.literal.length) this.endValue();
          break;
        case MINUS:
          if (c === 0x30) this.state = ZERO;
          else if (isDigit(c)) this.state = INTEGER;
          else this.fault = 'invalid';
          break;
        case ZERO:
        case INTEGER:
        case FRACTION:
        case EXPONENT_DIGITS:
          if (isDigit(c) && this.state !== ZERO) break;
          if (c === 0x2e && this.state !== FRACTION && this.state !== EXPONENT_DIGITS) {
            this.state = POINT;
          } else if ((c === 0x65 || c === 0x45) && this.state !== EXPONENT_DIGITS) {
            this.state = EXPONENT;
          } else {
            // The number ended before this byte, which is read again after it.
            this.endValue();
            --i;
          }
          break;
        case POINT:
          if (isDigit(c)) this.state = FRACTION;
          else this.fault = 'invalid';
          break;
        case EXPONENT:
          if (isDigit(c)) this.state = EXPONENT_DIGITS;
          else if (c === 0x2b || c === 0x2d) this.state = EXPONENT_SIGN;
          else this.fault = 'invalid';
          break;
        case EXPONENT_SIGN:
          if (isDigit(c)) this.state = EXPONENT_DIGITS;
          else this.fault = 'invalid';
          break;
        default:
          if (!isWhite(c)) this.token(c);
      }
    }
  }

  // A byte other than white space where a value, a key, a colon, a comma or
  // an end may stand.
  token(c) {
    const top = this.open.length === 0 ? null : this.open[this.open.length - 1];
    switch (this.state) {
      case FIRST_ELEMENT:
        if (c === 0x5d) return this.close();
        return this.value(c);
      case VALUE:
        return this.value(c);
      case FIRST_MEMBER:
        if (c === 0x7d) return this.close();
        return this.key(c);
      case KEY:
        return this.key(c);
      case COLON:
        if (c === 0x3a) this.state = VALUE;
        else this.fault = 'invalid';
        return undefined;
      default: // AFTER
        if (top === true && c === 0x5d) return this.close();
        if (top === false && c === 0x7d) return this.close();
        if (top !== null && c === 0x2c) this.state = top ? VALUE : KEY;
        else this.fault = 'invalid';
        return undefined;
    }
  }

  key(c) {
    if (c !== 0x22) {
      this.fault = 'invalid';
      return;
    }
    this.state = STRING;
    this.stringIsKey = true;
  }

  value(c) {
    if (this.rootIsArray === null) this.rootIsArray = c === 0x5b;
    if (this.open.length === 1 && this.rootIsArray) ++this.elements;
    if (c === 0x5b || c === 0x7b) {
      if (this.open.length === MAX_DEPTH) {
        this.fault = 'too deep';
        return;
      }
      this.open.push(c === 0x5b);
      this.state = c === 0x5b ? FIRST_ELEMENT : FIRST_MEMBER;
    } else if (c === 0x22) {
      this.state = STRING;
      this.stringIsKey = false;
    } else if (c in LITERALS) {
      this.state = LITERAL;
      this.literal = LITERALS[c];
      this.literalAt = 1;
    } else if (c === 0x2d) {
      this.state = MINUS;
    } else if (c === 0x30) {
      this.state = ZERO;
    } else if (isDigit(c)) {
      this.state = INTEGER;
    } else {
      this.fault = 'invalid';
    }
  }

  close() {
    this.open.pop();
    this.endValue();
  }

  endValue() {
    this.state = AFTER;
  }
}

module.exports = { JsonOutline, MAX_DEPTH };
