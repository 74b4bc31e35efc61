'use strict';
// A short, unambiguous form of a text read from a file or given on the command
// line, for the tools' messages: a backslash is doubled, line breaks and tabs are
// \n, \r, \t, and other control and format characters (bidirectional overrides,
// zero-width characters) are \u{hex}, so a terminal shows what is there. Texts
// longer than `limit` characters are cut, with their length said.

const ESCAPED = /[\\\p{Cc}\p{Cf}\p{Cs}\u2028\u2029]/u;
const NAMED = { '\\': '\\\\', '\n': '\\n', '\r': '\\r', '\t': '\\t' };

function shownText(text, limit = 60) {
  const characters = Array.from(String(text));
  let shown = '';
  for (const character of characters.slice(0, limit)) {
    if (!ESCAPED.test(character)) shown += character;
    else shown += NAMED[character] ?? `\\u{${character.codePointAt(0).toString(16)}}`;
  }
  return characters.length > limit ? `${shown}... (${characters.length} characters)` : shown;
}

module.exports = { shownText };
