// The runner's guard against loops of identity requests.
import assert from 'node:assert/strict';
import test from 'node:test';
import { identityPaceFault } from './run.mjs';

// `count` requests `every` ms apart, from `start`.
const paced = (count, every, start = 0) => Array.from({ length: count }, (_, i) => start + i * every);

test('a healthy journey passes', () => {
  for (const times of [
    [],
    paced(5, 100),
    [...paced(5, 150), ...paced(5, 200, 1200), ...paced(6, 300, 4000)],
    paced(25, 400),
  ]) {
    assert.equal(identityPaceFault(times), null, JSON.stringify(times));
  }
});

test('a loop fails, fast or slow', () => {
  for (const [times, window] of [
    [paced(2000, 1), '1 s'],
    [paced(11, 90), '1 s'],
    [paced(40, 250), '10 s'],
    [paced(26, 380), '10 s'],
  ]) {
    assert.match(identityPaceFault(times) ?? '', new RegExp(`within ${window} `), `${times.length} requests`);
  }
});
