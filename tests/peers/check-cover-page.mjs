// Checks the cover container page against the script calls the cover view
// really makes. Runs cover-trace over scripted frame sequences, then:
//   --parse: every script text the cover view evaluated parses as script;
//   otherwise: loads container.html in jsdom with stand-in message handlers,
//   runs the user scripts and every recorded call in order, and checks the
//   page's functions, the messages it posts and that the cover texts arrive
//   unchanged.
// Usage: node check-cover-page.mjs COVER_TRACE CONTAINER_HTML TRACES_DIR [--parse]
//        node check-cover-page.mjs --road SCAN_ROAD_OUTPUT CONTAINER_HTML CODE
//   (the scripts scan-road printed, run in the page: the code's cover gets
//   the content of its setCoverContent call and the page reports it)
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import assert from 'node:assert/strict';

const road = process.argv[2] === '--road';
const parseOnly = process.argv.includes('--parse');
const args = process.argv.slice(2).filter((a) => a !== '--parse');
const [coverTrace, containerPath, tracesDir] = road ? [null, args[2], args[3]] : args;
if (!tracesDir) {
  console.error('usage: check-cover-page.mjs COVER_TRACE CONTAINER_HTML TRACES_DIR [--parse]');
  process.exit(2);
}
const here = dirname(fileURLToPath(import.meta.url));
const coverFile = join(here, 'cover', 'cover.json');
const cover = JSON.parse(readFileSync(coverFile, 'utf8'));
const escapedCode = 'a\'b"c\\d';

const runs = [
  ['--machine', 'mono', '--cover', coverFile, join(here, 'cover', 'escapes.frames')],
  ['--machine', 'multi', '--cover', coverFile, join(tracesDir, 'multi-three.frames')],
  ['--machine', 'splash', '--resolver', 'later:300', '--cover', coverFile, join(tracesDir, 'splash.frames')],
];

function trace(runArgs) {
  const output = execFileSync(coverTrace, runArgs, { encoding: 'utf8' });
  const lines = output.split('\n');
  const pick = (prefix) => lines.filter((l) => l.startsWith(prefix)).map((l) => l.slice(prefix.length));
  return { scripts: pick('script: '), userScripts: pick('user-script: ') };
}

const traces = road ? [] : runs.map(trace);
for (const t of traces) assert.ok(t.scripts.length > 0, 'cover-trace recorded no script');

if (parseOnly) {
  let count = 0;
  for (const t of traces) {
    for (const text of [...t.userScripts, ...t.scripts]) {
      try {
        new Function(text);
      } catch (error) {
        assert.fail(`does not parse: ${text}\n${error}`);
      }
      count++;
    }
  }
  console.log(`${count} script texts parse`);
  process.exit(0);
}

const { JSDOM, VirtualConsole } = await import('jsdom');
const html = readFileSync(containerPath, 'utf8');
const functions = ['setDefaultCoverGeometry', 'setLoader', 'initCoverOnQuorb', 'initCoverInSplash', 'removeCover',
  'setCoverContent', 'setCoverHomography', 'setCoverInSplash', 'hideCover', 'closeCover', 'closeAll'];
const messageNames = ['onCoverInteraction', 'onCoverInitialized', 'onCoverReady'];

function loadPage() {
  const posted = [];
  const errors = [];
  const virtualConsole = new VirtualConsole();
  virtualConsole.on('jsdomError', (error) => errors.push(error));
  const dom = new JSDOM(html, {
    runScripts: 'dangerously',
    virtualConsole,
    pretendToBeVisual: true,
    beforeParse(window) {
      const handlers = {};
      for (const name of messageNames) handlers[name] = { postMessage: (body) => posted.push({ name, body }) };
      window.webkit = { messageHandlers: handlers };
    },
  });
  return { window: dom.window, posted, errors };
}

function run(page, t) {
  // User scripts go in at the end of the document, as the web view does.
  for (const text of [...t.userScripts, ...t.scripts]) page.window.eval(text);
  assert.deepEqual(page.errors, [], 'the page reported errors');
}

function assertTextBodies(posted) {
  for (const { name, body } of posted) {
    assert.ok(messageNames.includes(name), `unknown message ${name}`);
    assert.equal(typeof body, 'object');
    for (const value of Object.values(body)) assert.equal(typeof value, 'string', `${name} body is not all texts`);
  }
}

if (road) {
  const lines = readFileSync(args[1], 'utf8').split('\n');
  const pick = (prefix) => lines.map((l) => l.trim()).filter((l) => l.startsWith(prefix)).map((l) => l.slice(prefix.length));
  const t = { scripts: pick('script: '), userScripts: pick('user-script: ') };
  const code = tracesDir;
  assert.ok(t.scripts.some((s) => s.startsWith(`setCoverContent('${code}'`)), `no cover content for ${code}`);
  const page = loadPage();
  run(page, t);
  const entry = page.window.eval('covers').get(code);
  assert.ok(entry && entry.content, `no cover for ${code}`);
  assert.equal(typeof entry.content.templateHTML, 'string');
  assert.ok(page.posted.some((m) => m.name === 'onCoverInitialized' && m.body.vxcode === code), 'no initialized message');
  assertTextBodies(page.posted);
  console.log(`scan road of ${code}: ${t.scripts.length} script calls check out in the container page`);
  process.exit(0);
}

// Mono: the escaped code and cover texts arrive unchanged, both page
// messages come, a tap on the link posts the interaction.
{
  const page = loadPage();
  for (const name of functions) assert.equal(typeof page.window[name], 'function', `${name} is missing`);
  run(page, traces[0]);
  const meta = page.window.document.querySelector('meta[name=viewport]');
  assert.ok(meta && meta.content.includes('user-scalable=no'), 'viewport script did not run');

  const entry = page.window.eval('covers').get(escapedCode);
  assert.ok(entry, 'no cover for the escaped code');
  assert.deepEqual({ ...entry.content }, cover, 'cover texts changed on the way');
  assert.match(entry.element.style.transition, /none|0ms/, 'parked cover did not end without animation');

  const codes = (name) => page.posted.filter((m) => m.name === name).map((m) => m.body.vxcode);
  assert.deepEqual(codes('onCoverInitialized'), [escapedCode]);
  assert.deepEqual(codes('onCoverReady'), [escapedCode]);
  entry.element.querySelector('a').click();
  const interaction = page.posted.find((m) => m.name === 'onCoverInteraction');
  assert.deepEqual({ ...interaction.body }, { action: "halvane://pair?code=4ABCDEFGH&name='x'", vxcode: escapedCode });
  assertTextBodies(page.posted);
}

// Multi: three covers made and filled in list order; the one that went
// missing is hidden.
{
  const page = loadPage();
  run(page, traces[1]);
  const order = (name) => page.posted.filter((m) => m.name === name).map((m) => m.body.vxcode);
  assert.deepEqual(order('onCoverInitialized'), ['4ABCDEFGH', '7Q2xR9mKp', '5ZZZZZZZZ']);
  assert.deepEqual(order('onCoverReady'), ['4ABCDEFGH', '7Q2xR9mKp', '5ZZZZZZZZ']);
  const covers = page.window.eval('covers');
  assert.ok(covers.get('5ZZZZZZZZ').element.classList.contains('hidden'));
  assert.ok(!covers.get('4ABCDEFGH').element.classList.contains('hidden'));
  assert.match(covers.get('4ABCDEFGH').element.style.transform, /^matrix3d\(/);
  page.window.eval('closeAll()');
  assert.equal(page.window.document.querySelectorAll('.cover').length, 0);
  assertTextBodies(page.posted);
}

// Splash: a parked cover filled later; a second tag makes no cover.
{
  const page = loadPage();
  run(page, traces[2]);
  assert.equal(page.window.document.querySelectorAll('.cover').length, 1);
  assert.deepEqual({ ...page.window.eval('covers').get('4ABCDEFGH').content }, cover);
}

console.log('container page: functions, messages and escaped texts check out');
