// Plays one journey through the program `halvane` against the loopback
// platform (tests/peers/platform-server.mjs).
//
// A journey takes a session of its own on the platform (its prefix
// /s/SESSION/), loads the data set into it, writes an Info file pointing
// the program at that prefix, starts the program with a fresh home, then
// sends one command line a step and waits, within a bound, for an output
// line that matches. Nothing sleeps to wait for work: every wait ends on a
// line, a request the platform recorded, or the program's exit; the bound
// only turns a missing line into a failure that names the step.

import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';

export class JourneyError extends Error {}

// How long a step may wait for its line (ms): a bound that catches a stuck
// program, far above what a busy machine or the sanitizers' build takes;
// HALVANE_E2E_BOUND_MS sets another.
const defaultBound = Number(process.env.HALVANE_E2E_BOUND_MS) || 60000;

// A pattern is a RegExp, or a text that a line must contain.
function matches(pattern, line) {
  return pattern instanceof RegExp ? pattern.test(line) : line.includes(pattern);
}
function shown(pattern) {
  return pattern instanceof RegExp ? String(pattern) : JSON.stringify(pattern);
}

export class Journey {
  // options: halvane (program), peerDir (state folder of the platform),
  // work (scratch folder, emptied), name, session (platform prefix), pace
  // (ms between steps, for a person watching), echo (print the output as
  // it comes), log (where echo and notes go).
  constructor(options) {
    this.options = options;
    this.name = options.name;
    this.session = options.session ?? `e2e-${options.name}-${process.pid}`;
    this.work = options.work;
    this.home = path.join(this.work, 'home');
    this.lines = [];
    this.waiters = [];
    this.child = null;
    this.port = Number(fs.readFileSync(path.join(options.peerDir, 'port'), 'utf8').trim());
    this.origin = `http://127.0.0.1:${this.port}`;
    this.baseURL = `http://%@localhost:${this.port}/s/${this.session}/`;
    this.stepName = '(start)';
    this.out = options.log ?? process.stdout;
    fs.rmSync(this.work, { recursive: true, force: true });
    fs.mkdirSync(this.work, { recursive: true });
  }

  // --- The platform.

  async control(what, body) {
    const send = () => fetch(`${this.origin}/control/${this.session}/${what}`, {
      method: body === undefined ? 'GET' : 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    // A reading is asked again once when its connection fails: a kept-alive
    // connection the platform closed while the journey ran a program to its
    // end (which holds this process) fails the next request on it.
    const response = await send().catch((error) => (body === undefined ? send() : Promise.reject(error)));
    if (!response.ok) throw new JourneyError(`the platform refused ${what}: ${response.status} ${await response.text()}`);
    return response.json();
  }

  // Loads a data set: {fixtures: {SERVICE: {root: value}}, identity,
  // scenarios, store, files, formTemplates (by id, as resolvedFormTemplate
  // answers), scripts: [...]}.
  async load(data) {
    for (const [service, fields] of Object.entries(data.fixtures ?? {})) await this.control('fixtures', { service, data: fields });
    if (data.identity) await this.control('identity', data.identity);
    if (data.scenarios) await this.control('scenarios', data.scenarios);
    if (data.store) await this.control('store', data.store);
    if (data.formTemplates) await this.control('templates', data.formTemplates);
    for (const script of data.scripts ?? []) await this.control('script', script);
  }

  requests() { return this.control('requests'); }

  // The GraphQL requests: {operationName, variables, host, path, parts}.
  async operations() {
    const operations = [];
    for (const request of await this.requests()) {
      if (!request.path.endsWith('/graphql/')) continue;
      const graphqlPart = request.parts.find((part) => part.name === 'graphql');
      let operation = {};
      try {
        operation = JSON.parse(graphqlPart ? graphqlPart.content : request.body);
      } catch {
        // not JSON: kept with no name
      }
      operations.push({ ...operation, host: request.host, path: request.path, parts: request.parts, headers: request.headers });
    }
    return operations;
  }

  // The Info file the program reads, pointing at the session.
  writeInfo(extra = {}) {
    const file = path.join(this.work, 'Info.json');
    fs.writeFileSync(file, JSON.stringify({
      CFBundleIdentifier: 'com.halvane.app', CFBundleShortVersionString: '1.0.0', CFBundleVersion: '1',
      PLEXA_API_BASE_URL: this.baseURL, ...extra,
    }, null, 2));
    return file;
  }

  // --- The program.

  // Starts `halvane` with the home and these arguments; resolves once the
  // first line (version, home, platform) is out.
  async start(args = []) {
    if (this.child) throw new JourneyError('the program is already running');
    const child = spawn(this.options.halvane, ['--home', this.home, ...args], { stdio: ['pipe', 'pipe', 'pipe'] });
    this.child = child;
    this.exited = new Promise((resolve) => child.on('exit', (code, signal) => {
      if (this.child === child) this.child = null;
      this.note(`(the program ended: ${signal ?? `status ${code}`})`);
      resolve({ code, signal });
    }));
    child.stdin.on('error', () => {});
    for (const [stream, tag] of [[child.stdout, ''], [child.stderr, 'stderr: ']]) {
      readline.createInterface({ input: stream }).on('line', (line) => this.take(tag + line));
    }
    await this.expect(/^halvane \S+ \(\S+\) home /, 'the program starts');
  }

  take(line) {
    this.lines.push(line);
    if (this.options.echo) this.out.write(`  ${line}\n`);
    for (const waiter of [...this.waiters]) waiter(line, this.lines.length - 1);
  }

  note(text) {
    this.lines.push(text);
    if (this.options.echo) this.out.write(`  ${text}\n`);
  }

  // Waits for a line from index `from` on that matches; a bounded wait.
  // A line matching `stop` first ends the wait as a failure.
  waitFor(pattern, from, bound = defaultBound, stop = null) {
    for (let i = from; i < this.lines.length; ++i) {
      if (matches(pattern, this.lines[i])) return Promise.resolve(i);
      if (stop && matches(stop, this.lines[i])) return Promise.reject(this.failure(`the program answered "${this.lines[i]}"`));
    }
    return new Promise((resolve, reject) => {
      const waiter = (line, index) => {
        if (index < from) return;
        if (matches(pattern, line)) {
          done();
          resolve(index);
        } else if (stop && matches(stop, line)) {
          done();
          reject(this.failure(`the program answered "${line}" while a line matching ${shown(pattern)} was awaited`));
        }
      };
      const timer = setTimeout(() => {
        done();
        reject(this.failure(`no line matching ${shown(pattern)} within ${bound / 1000} s`));
      }, bound);
      const onExit = this.exited.then(() => {
        if (!this.waiters.includes(waiter)) return;
        done();
        reject(this.failure(`the program ended before a line matching ${shown(pattern)}`));
      });
      const done = () => {
        clearTimeout(timer);
        this.waiters = this.waiters.filter((other) => other !== waiter);
        void onExit;
      };
      this.waiters.push(waiter);
    });
  }

  failure(problem) {
    const last = this.lines.slice(-25).map((line) => `    ${line}`).join('\n');
    return new JourneyError(`journey ${this.name}, step "${this.stepName}": ${problem}\n  last lines:\n${last}`);
  }

  async pause() {
    if (this.options.pace) await new Promise((resolve) => setTimeout(resolve, this.options.pace));
  }

  // Sends one command and waits for each pattern in turn (each after the
  // one before), all after the command was sent. Resolves to the lines
  // matched. An "error:" line fails the step at once, unless a pattern
  // awaits one.
  async step(command, patterns, bound = defaultBound) {
    await this.pause();
    this.stepName = command;
    if (!this.child) throw this.failure('the program is not running');
    const from = this.lines.length;
    if (this.options.echo) this.out.write(`> ${command}\n`);
    this.child.stdin.write(`${command}\n`);
    const list = Array.isArray(patterns) ? patterns : [patterns];
    const awaitsError = list.some((pattern) => String(pattern).replace(/^\/\^?/, '').startsWith('error'));
    return this.expectFrom(from, list, bound, awaitsError ? null : /^error: /);
  }

  // Lets the program run until its screen shows `text` ("await"), within
  // the same bound.
  shown(text) {
    return this.step(`await ${text} ${defaultBound / 1000}`, `shown: ${text}`, defaultBound + 2000);
  }

  // Waits for lines without sending anything (what the program does on its own).
  async expect(patterns, what = 'awaiting', bound = defaultBound, from = 0) {
    this.stepName = what;
    return this.expectFrom(from, patterns, bound);
  }

  // A mark in the output, for expecting lines after it.
  mark() { return this.lines.length; }

  async expectFrom(from, patterns, bound = defaultBound, stop = null) {
    const found = [];
    let at = from;
    for (const pattern of Array.isArray(patterns) ? patterns : [patterns]) {
      const index = await this.waitFor(pattern, at, bound, stop);
      found.push(this.lines[index]);
      at = index + 1;
    }
    return found;
  }

  // No line from `from` on matches (checked on what was printed so far).
  refuteFrom(from, pattern, what) {
    const line = this.lines.slice(from).find((candidate) => matches(pattern, candidate));
    if (line !== undefined) throw this.failure(`${what}: unexpected line "${line}"`);
  }

  // Ends the program with "quit"; it must end with status 0.
  async quit() {
    await this.step('quit', 'terminated');
    const { code, signal } = await this.bounded(this.exited, 'the program to end after quit');
    if (code !== 0) throw this.failure(`the program ended with ${signal ?? `status ${code}`}`);
  }

  // Kills the program at once (SIGKILL).
  async kill() {
    this.stepName = 'kill';
    if (!this.child) throw this.failure('the program is not running');
    this.child.kill('SIGKILL');
    await this.bounded(this.exited, 'the program to die');
  }

  bounded(promise, what, bound = defaultBound) {
    let timer;
    return Promise.race([
      promise,
      new Promise((_, reject) => { timer = setTimeout(() => reject(this.failure(`waited ${bound / 1000} s for ${what}`)), bound); }),
    ]).finally(() => clearTimeout(timer));
  }

  // Waits until the platform has recorded `count` requests to `path` that
  // hold `contains` (the platform answers when they are there); gives them.
  async awaitRequests(path, contains, what, count = 1, bound = defaultBound) {
    this.stepName = what;
    const response = await fetch(`${this.origin}/control/${this.session}/await`, {
      method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ path, contains, count, timeout: bound }),
    });
    const found = await response.json();
    if (response.status !== 200) {
      throw this.failure(`the platform received ${found.length} of the ${count} ${what} awaited`);
    }
    return found;
  }

  // Runs a program with arguments, for a file check or a run outside the
  // journey (an exit status and its output).
  run(program, args, input = '') {
    try {
      const stdout = execFileSync(program, args, { input, encoding: 'utf8', stdio: ['pipe', 'pipe', 'pipe'], timeout: defaultBound });
      return { status: 0, stdout, stderr: '' };
    } catch (error) {
      return { status: error.status ?? -1, stdout: error.stdout ?? '', stderr: error.stderr ?? '' };
    }
  }

  stop() {
    if (this.child) this.child.kill('SIGKILL');
  }

  // --- The home's files.

  file(relative) { return path.join(this.home, relative); }

  // Rows of a SQLite file of the home, as objects (sqlite3 -json).
  // Waits until `check` holds (tried again every 50 ms), within the bound:
  // for what the program does on its own and shows only in its files. A
  // file read while the program writes it is tried again.
  async until(check, what, bound = defaultBound) {
    this.stepName = what;
    const end = Date.now() + bound;
    for (;;) {
      try {
        if (check()) return;
      } catch {
        // read again
      }
      if (Date.now() >= end) throw this.failure(`waited ${bound / 1000} s for ${what}`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }

  sqlite(relative, sql) {
    const file = this.file(relative);
    if (!fs.existsSync(file)) throw this.failure(`no database ${relative} under the home`);
    const output = execFileSync('sqlite3', ['-readonly', '-json', file, sql], { encoding: 'utf8' });
    return output.trim() ? JSON.parse(output) : [];
  }

  defaults() {
    const file = this.file('Library/Preferences/com.halvane.app.json');
    return fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, 'utf8')) : {};
  }

  // The keychain's items by account, their data decoded as text.
  keychain() {
    const file = this.file('Library/Keychains/keychain.json');
    if (!fs.existsSync(file)) return {};
    const items = JSON.parse(fs.readFileSync(file, 'utf8')).items ?? [];
    return Object.fromEntries(items.map((item) => [item.account, Buffer.from(item.data ?? '', 'base64').toString('utf8')]));
  }

  // The files under a folder of the home, relative to it.
  files(relative = '.') {
    const root = this.file(relative);
    if (!fs.existsSync(root)) return [];
    return fs.readdirSync(root, { recursive: true })
      .filter((name) => fs.statSync(path.join(root, name)).isFile()).map(String).sort();
  }

  check(condition, what) {
    if (!condition) throw this.failure(`check failed: ${what}`);
  }
}
