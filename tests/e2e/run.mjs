// Runs journeys through the program `halvane` against the loopback platform.
//
//   node tests/e2e/run.mjs --halvane BIN --render BIN --peer-dir DIR --work DIR
//                          [--photo FILE] [--echo] [--pace MS] JOURNEY.mjs...
//   node tests/e2e/run.mjs ... --interactive
//
// --peer-dir is the state folder of a running loopback platform
// (tests/peers/platform-server.mjs start DIR); --render is quorb-render,
// which draws the camera's frames; --photo is the picture the image picker
// answers. --echo prints the program's output as it comes, --pace waits
// that many milliseconds before each step (for a person watching).
//
// A journey file exports a default async function taking a Journey
// (journey.mjs) already set up: its own session on the platform with the
// data set loaded, an Info file, the camera frames drawn. It ends with
// "N passed, N failed".
//
// --interactive sets up a session the same way, then hands the terminal to
// the program (its prompt) until it ends, and exits with its status.

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { Journey, JourneyError } from './journey.mjs';
import { prepare } from './dataset.mjs';

function parse(argv) {
  const options = { journeys: [] };
  for (let i = 0; i < argv.length; ++i) {
    const argument = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) throw new Error(`${argument} needs a value`);
      return argv[++i];
    };
    if (argument === '--halvane') options.halvane = value();
    else if (argument === '--render') options.render = value();
    else if (argument === '--peer-dir') options.peerDir = value();
    else if (argument === '--work') options.work = value();
    else if (argument === '--photo') options.photo = value();
    else if (argument === '--pace') options.pace = Number(value());
    else if (argument === '--echo') options.echo = true;
    else if (argument === '--interactive') options.interactive = true;
    else if (argument.startsWith('--')) throw new Error(`unknown option ${argument}`);
    else options.journeys.push(argument);
  }
  for (const needed of ['halvane', 'render', 'peerDir', 'work']) {
    if (!options[needed]) throw new Error(`--${needed.replace('peerDir', 'peer-dir')} is needed`);
  }
  if (!options.journeys.length && !options.interactive) throw new Error('no journey given');
  return options;
}

// A guard for every journey: the identity server never hears more than
// so many requests within a window. A loop of token renewals and sign-outs
// sends thousands a second, or, behind a back-off or a slow identity
// server, a steady few a second; a person's sign-in, a launch's renewals
// and a sign-out send a few. The bounds leave a margin over the busiest
// healthy journey, 11-late-answers, with its run of sign-ins, sign-outs and
// launches on stale tokens (5 within 1 s, 17 within 10 s).
const identityRequestBounds = [
  { window: 1000, most: 10 },
  { window: 10000, most: 25 },
];

// What is wrong with identity requests sent at these times (ms), if anything.
export function identityPaceFault(times) {
  const sorted = [...times].sort((a, b) => a - b);
  for (const { window, most } of identityRequestBounds) {
    for (let from = 0, to = 0; to < sorted.length; ++to) {
      while (sorted[to] - sorted[from] >= window) ++from;
      const count = to - from + 1;
      if (count > most) {
        return `the platform received ${count} identity requests within ${window / 1000} s `
          + `(at most ${most}), ${sorted.length} in all`;
      }
    }
  }
  return null;
}

async function checkIdentityPace(journey) {
  const fault = identityPaceFault((await journey.requests())
    .filter((request) => request.path.includes('/protocol/openid-connect/'))
    .map((request) => request.at));
  if (fault) {
    journey.stepName = '(identity requests)';
    throw journey.failure(fault);
  }
}

export async function runJourney(file, options) {
  const name = path.basename(file, '.mjs');
  const journey = new Journey({ ...options, name, work: path.join(options.work, name) });
  try {
    await prepare(journey, options);
    const play = (await import(pathToFileURL(path.resolve(file)).href)).default;
    await play(journey);
    await checkIdentityPace(journey);
    return { name, passed: true };
  } catch (error) {
    const text = error instanceof JourneyError ? error.message : `journey ${name}: ${error.stack ?? error}`;
    return { name, passed: false, text };
  } finally {
    journey.stop();
  }
}

// The program on the terminal, against a session with the data set.
async function interactive(options) {
  const journey = new Journey({ ...options, name: 'interactive', work: path.join(options.work, 'interactive') });
  await prepare(journey, options);
  const args = ['--home', journey.home, ...journey.arguments()];
  console.log(`halvane ${args.join(' ')}\n(type help for the commands, quit to end)`);
  const child = spawn(options.halvane, args, { stdio: 'inherit' });
  return new Promise((resolve) => child.on('exit', (code, signal) => resolve(signal ? 1 : code)));
}

async function main() {
  let options;
  try {
    options = parse(process.argv.slice(2));
  } catch (error) {
    console.error(`run.mjs: ${error.message}`);
    process.exit(2);
  }
  fs.mkdirSync(options.work, { recursive: true });
  if (options.interactive) process.exit(await interactive(options));
  let passed = 0;
  let failed = 0;
  for (const file of options.journeys) {
    const started = Date.now();
    const result = await runJourney(file, options);
    const seconds = ((Date.now() - started) / 1000).toFixed(1);
    if (result.passed) {
      ++passed;
      console.log(`journey ${result.name}: passed (${seconds} s)`);
    } else {
      ++failed;
      console.log(`journey ${result.name}: FAILED (${seconds} s)\n${result.text}`);
    }
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) await main();
