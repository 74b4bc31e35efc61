'use strict';
// Opens a file the generators write: created, or truncated when it is there, and
// never followed through a symbolic link into a file elsewhere (a link fails
// with ELOOP).

const fs = require('fs');

const WRITE_FLAGS = fs.constants.O_WRONLY | fs.constants.O_CREAT | fs.constants.O_TRUNC |
  fs.constants.O_NOFOLLOW;

function openOutputFile(path) {
  return fs.openSync(path, WRITE_FLAGS, 0o666);
}

module.exports = { openOutputFile };
