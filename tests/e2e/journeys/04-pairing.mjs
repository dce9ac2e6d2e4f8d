// Pairing: the camera films a code no thing carries; a touch in its cover
// sends the pairing link, which opens the workspace's untagged things; one
// is picked, its screen offers the pairing, and the pairing is sent with the
// code; back on the scan page the code's cover is forced into the splash.
// A code the platform does not know gets the app's own cover saying so.
import { untaggedCode, workspace } from '../dataset.mjs';

// A code no scenario of the platform answers.
const unknownCode = '4zzzzzzzz';
import { signIn, scanned } from '../steps.mjs';

export default async function (j) {
  await j.launch([], { camera: untaggedCode });
  await signIn(j);
  await scanned(j, untaggedCode, { stored: false });
  await j.step(`cover corvane://pairing?q=${untaggedCode},${workspace.id}`, 'present NavigationController');
  await j.step('screen', ['screen ThingsTableViewController "Pair the tag"']);
  // Only the thing without a tag is offered.
  await j.shown('Compressor');
  let from = j.mark();
  await j.step('screen', [/^\s+label "Compressor" id=thingNameLabel$/]);
  j.refuteFrom(from, /label "(Pump|Valve)"/, 'paired things are not offered');
  await j.step('tap Compressor', ['tap Compressor', 'push ThingViewController']);
  await j.shown('S-3');
  await j.shown('Pair the scanned tag');
  from = j.mark();
  await j.step('tap PAIR', ['tap PAIR', 'dismiss NavigationController']);
  await j.shown(`cover ${untaggedCode} parked`);

  const pairing = (await j.operations()).find((operation) => operation.operationName === 'PairThingMutation');
  j.check(pairing, 'a PairThingMutation');
  j.check(pairing.variables.vxcode === untaggedCode && pairing.variables.id === 'rq:thing:3',
    `the thing paired with the code (${JSON.stringify(pairing.variables)})`);
  j.check(pairing.host.startsWith('halvane.localhost:'), `the pairing on the tenant's host (${pairing.host})`);
  const lists = (await j.operations()).filter((operation) => operation.operationName === 'GetThings');
  j.check(lists.some((list) => JSON.stringify(list.variables).includes('vxcode_exists')), 'the list asks for things without a tag');
  await j.quit();

  await j.launch([], { camera: unknownCode });
  await j.shown(`cover ${unknownCode} parked: "This tag is not recognized."`);
  await j.quit();
}
