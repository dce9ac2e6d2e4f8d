// Scan: the camera films frames drawn by quorb-render carrying the paired
// thing's code; the platform is asked for the code's scenario, the scanned
// code reaches the event collector, the cover is placed on the tag, then
// parked once the tag has left the frame, and the history lists the thing.
// The home is one an earlier version left, its folders open to others: the
// app makes them private at launch, those it does not use this run too. Once
// the program has ended, each database file holds its rows alone.
import { pairedCode, me } from '../dataset.mjs';
import { signIn, scanned, foldersArePrivate, openFolders, databasesAreWhole } from '../steps.mjs';

export default async function (j) {
  // The home of an earlier version: its folders open to others. The draft
  // pictures' folders are not used by a scan.
  openFolders(j, ['Library/Preferences', 'Library/Keychains', 'Documents/covers', 'Documents/form/attachments']);
  await j.launch();
  await signIn(j);
  await scanned(j, pairedCode);
  // The history page beside it lists the scan.
  await j.step('swipe right', ['swipe right', /^ {2}label "1" id=numberScansLabel$/, /^ {8}label "Pump"$/]);

  const scenario = (await j.operations()).find((operation) => operation.operationName === 'MatchingScenario');
  j.check(scenario, 'a MatchingScenario query');
  j.check(scenario.host.startsWith('halvane.localhost:'), `MatchingScenario on the tenant's host (${scenario.host})`);
  j.check(scenario.variables.vxcode === pairedCode, `MatchingScenario for the code (${JSON.stringify(scenario.variables)})`);
  const [event] = await j.awaitRequests('/api/event-collector/v1/event', pairedCode, 'scanned-code event');
  const posted = JSON.parse(event.body);
  j.check(posted['@type'] === 'VxcodeScannedEvent', `a scanned-code event (${posted['@type']})`);
  j.check(event.host.startsWith('localhost:') || event.host.startsWith('halvane.localhost:'), 'posted to the loopback collector');
  await j.quit();

  // The history row and the cached cover files.
  const rows = j.sqlite('Documents/Model.sqlite', 'select vxCode, userId from History');
  j.check(rows.length === 1 && rows[0].vxCode === pairedCode && rows[0].userId === me.id,
    `one history row for the code and the user (${JSON.stringify(rows)})`);
  const things = j.sqlite('Documents/Model.sqlite', 'select name from HistoryThing');
  j.check(things.length === 1 && things[0].name === 'Pump', 'the row keeps its thing');
  const covers = j.files('Documents/covers');
  j.check(covers.some((file) => file.startsWith('template/')) && covers.some((file) => file.startsWith('design/')),
    `the cover's template and design are cached (${covers})`);
  // Nothing left waiting in the request queue.
  const queued = j.sqlite('Documents/DosselDatabase.sqlite', 'select count(*) as n from RequestPersist');
  j.check(queued[0].n === 0, 'the event is not left in the queue');
  foldersArePrivate(j);
  databasesAreWhole(j);
}
