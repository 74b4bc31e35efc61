'use strict';
// The tools' lines on standard output and standard error, written at once and
// in order. process.stdout writes a pipe in its own time: a process.exit()
// could drop lines, and a pipe whose reader has gone throws later, from no
// caller, as a stack trace. Here a standard output that cannot be written ends
// no tool: one line on standard error says so, nothing more is written there,
// and the tool goes on to its own end and exit status, as the program does.

const fs = require('fs');

const pause = new Int32Array(new SharedArrayBuffer(4));

function writeAll(fd, text) {
  const bytes = Buffer.from(text, 'utf8');
  let written = 0;
  while (written < bytes.length) {
    try {
      written += fs.writeSync(fd, bytes, written);
    } catch (error) {
      // A descriptor shared with a process that made it non-blocking: the
      // pipe is full, so wait for its reader as a blocking write would.
      if (error.code !== 'EAGAIN') throw error;
      Atomics.wait(pause, 0, 0, 10);
    }
  }
}

class ConsoleLines {
  constructor(tool) {
    this.tool = tool;
    this.outputLost = false;
  }

  out(text) {
    if (this.outputLost) return;
    try {
      writeAll(1, text);
    } catch (error) {
      this.outputLost = true;
      this.err(`${this.tool}: could not write to standard output (${error.code ?? 'error'}); ` +
        'nothing more is written there\n');
    }
  }

  err(text) {
    try {
      writeAll(2, text);
    } catch {
      // Standard error is gone too: there is nowhere left to say anything.
    }
  }
}

module.exports = { ConsoleLines };
