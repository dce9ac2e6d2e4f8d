// The scan history: two things scanned in two runs; the page with both, a
// search, one row deleted from its options, a row sending its code back to
// the scan page (its cover parked), then every row deleted.
import { pairedCode, valveCode } from '../dataset.mjs';
import { signIn, scanned } from '../steps.mjs';

const row = (name) => new RegExp(`^ {8}label "${name}"$`);

export default async function (j) {
  // Two scans, one a run.
  await j.launch([], { camera: valveCode });
  await signIn(j);
  await scanned(j, valveCode);
  await j.quit();
  await j.launch();
  await scanned(j, pairedCode);

  // The page: both rows, the latest first.
  await j.step('swipe right', ['swipe right', /^ {2}label "2" id=numberScansLabel$/, row('Pump'), row('Valve')]);
  // The search keeps the rows whose thing's name holds the text.
  let from = j.mark();
  await j.step('type search va', ['type search "va"', /^ {2}label "1" id=numberScansLabel$/, row('Valve')]);
  j.refuteFrom(from, row('Pump'), 'the search leaves Pump out');
  // A row sends its code back: the scan page shows that code's cover parked.
  await j.step('tap Valve', ['tap Valve']);
  await j.shown(`cover ${valveCode} parked`);
  await j.quit();

  // Delete one row from its options, then every row.
  await j.launch([], { camera: null });
  await j.step('swipe right', ['swipe right', /^ {2}label "2" id=numberScansLabel$/]);
  await j.step('tap Pump/optionsButton', [/^sheet "Pump": .*Delete/]);
  from = j.mark();
  await j.step('tap Delete', ['tap Delete']);
  await j.step('screen', [/^ {2}label "1" id=numberScansLabel$/, row('Valve')]);
  j.refuteFrom(from, row('Pump'), 'Pump is deleted');
  j.check(j.sqlite('Documents/Model.sqlite', "select count(*) as n from History where vxCode = '4abcdefgh'")[0].n === 0,
    'the deleted row is gone from the database');
  await j.step('tap deleteButton', [/^alert "Delete the history\?"/]);
  await j.step('tap Yes', ['tap Yes']);
  await j.step('screen', [/^ {2}label "0" id=numberScansLabel$/]);
  await j.quit();
  const left = j.sqlite('Documents/Model.sqlite', 'select count(*) as n from History');
  j.check(left[0].n === 0, `no history row is left (${left[0].n})`);
}
