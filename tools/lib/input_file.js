'use strict';
// Opening one file of an input folder for check-input: only a regular file is
// opened, so a FIFO never blocks the check, and a link that leads nowhere is
// said as such, not as a missing file. A file is read no further than the size
// it says it holds: a file of the kernel's (/proc/self/pagemap) says it holds
// none and never ends when read to its end.

const fs = require('fs');

function kindOf(stats) {
  if (stats.isDirectory()) return 'a folder';
  if (stats.isFIFO()) return 'a FIFO';
  if (stats.isSocket()) return 'a socket';
  if (stats.isCharacterDevice() || stats.isBlockDevice()) return 'a device';
  return 'not a regular file';
}

function readProblem(error) {
  return `cannot be read (${error?.code ?? 'error'})`;
}

// {fd, size} of the opened file, or {absent: true}, or why it cannot be read
// ({problem}). The caller closes fd.
function openInput(file) {
  let link;
  try {
    link = fs.lstatSync(file);
  } catch (error) {
    if (error.code === 'ENOENT') return { absent: true };
    return { problem: `cannot be looked at (${error.code})` };
  }
  let stats = link;
  if (link.isSymbolicLink()) {
    try {
      stats = fs.statSync(file);
    } catch (error) {
      return {
        problem: error.code === 'ENOENT'
          ? 'a symbolic link whose target does not exist'
          : `a symbolic link whose target cannot be looked at (${error.code})`,
      };
    }
  }
  const through = link.isSymbolicLink() ? ' (through a symbolic link)' : '';
  if (!stats.isFile()) return { problem: `${kindOf(stats)}${through}, not a regular file` };
  let fd;
  try {
    // Non-blocking, should the file have been swapped for a FIFO since it was looked at.
    fd = fs.openSync(file, fs.constants.O_RDONLY | fs.constants.O_NONBLOCK);
    const opened = fs.fstatSync(fd);
    if (!opened.isFile()) {
      fs.closeSync(fd);
      return { problem: 'not a regular file' };
    }
    return { fd, size: opened.size };
  } catch (error) {
    if (fd !== undefined) fs.closeSync(fd);
    return { problem: readProblem(error) };
  }
}

// Node reads no file above 2 GiB into one buffer; a larger one gets the answer
// that readFileSync gave.
const MAX_READ = 2 ** 31 - 1;

// The whole of a file opened by openInput, as one buffer: fewer bytes when the
// file shrank meanwhile.
function readHeldBytes(fd, size) {
  if (size > MAX_READ) throw Object.assign(new Error('file too large'), { code: 'ERR_FS_FILE_TOO_LARGE' });
  const bytes = Buffer.allocUnsafe(size);
  let read = 0;
  while (read < size) {
    const got = fs.readSync(fd, bytes, read, size - read, read);
    if (got === 0) break;
    read += got;
  }
  return bytes.subarray(0, read);
}

const CHUNK = 1 << 20;

// Hands a file opened by openInput to `visit` a chunk at a time, so that a file
// of any size is read in the memory of one chunk; `visit` returns false to stop
// early. The chunk's buffer is reused: `visit` keeps no reference to it.
function readHeldChunks(fd, size, visit) {
  const chunk = Buffer.allocUnsafe(Math.min(CHUNK, Math.max(size, 1)));
  let read = 0;
  while (read < size) {
    const got = fs.readSync(fd, chunk, 0, Math.min(chunk.length, size - read), read);
    if (got === 0) break;
    read += got;
    if (visit(chunk.subarray(0, got)) === false) break;
  }
}

// The bytes of one input ({bytes}), or {absent: true}, or {problem}. What is
// thrown without a system error's code (memory for a file too large) is thrown
// on.
function readInput(file) {
  const input = openInput(file);
  if (input.fd === undefined) return input;
  try {
    return { bytes: readHeldBytes(input.fd, input.size) };
  } catch (error) {
    if (typeof error?.code !== 'string') throw error;
    return { problem: readProblem(error) };
  } finally {
    fs.closeSync(input.fd);
  }
}

// What `scan` makes of an input read a chunk at a time ({result}), or
// {absent: true}, or {problem}; thrown on as by readInput. `scan` is a fresh
// object with feed(chunk), which returns false when it needs no more, and
// end(), which gives the result.
function scanInput(file, scan) {
  const input = openInput(file);
  if (input.fd === undefined) return input;
  try {
    readHeldChunks(input.fd, input.size, (chunk) => scan.feed(chunk));
    return { result: scan.end() };
  } catch (error) {
    if (typeof error?.code !== 'string') throw error;
    return { problem: readProblem(error) };
  } finally {
    fs.closeSync(input.fd);
  }
}

module.exports = { readInput, scanInput };
