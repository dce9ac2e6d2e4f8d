// The demo: the app's main roads one after the other, at the pace the
// runner is given (scripts/demo), also run as a check (e2e_demo).
// Sign in; scan the Pump's tag (its cover placed on the tag, then parked);
// links touched in the cover: the report form, filled with a photo and sent,
// then the service book with a report's PDF and the thing's documents; the
// history with a search and a row sending its code back; the pairing link
// with a thing's screen; sign out from the profile.
import { pairedCode, untaggedCode, workspace } from './dataset.mjs';
import { signIn, scanned } from './steps.mjs';

const form = 'halvane://form?id=F2&thingId=rq:thing:1&tenant=halvane';
const book = 'halvane://servicebook?thingId=rq:thing:1&thingName=Pump&tenant=halvane';

export default async function (j) {
  await j.launch();
  await signIn(j);
  await scanned(j, pairedCode);

  await j.step(`cover ${form}`, [`opened ${form}`]);
  await j.shown('screen PXFormViewController "Pump report"');
  await j.step('type Title Weekly check', ['type Title "Weekly check"']);
  await j.step('tap Photos', [/^sheet "Photos" /]);
  await j.step('tap Choose from the library', [/^pick /]);
  await j.step('tap Send', [/^alert "Send the report" /]);
  await j.step('tap Send', ['dismiss NavigationController']);

  await j.step(`cover ${book}`, [`opened ${book}`]);
  await j.shown('Yearly service');
  await j.step('screen', ['screen ServiceBookTabBarViewController "Pump"']);
  await j.step('tap Weekly check', ['push FormPreviewViewController']);
  await j.shown('field "Title" text="Weekly check"');
  await j.step('tap icon_pdf', [/^push DocumentViewController /]);
  await j.shown('.pdf loaded');
  await j.step('back', ['pop DocumentViewController']);
  await j.step('back', ['pop FormPreviewViewController']);
  await j.step('tap DOCUMENTS', ['tap DOCUMENTS']);
  await j.shown('manual.pdf');
  await j.step('tap manual.pdf', [/^push DocumentViewController /]);
  await j.shown('manual.pdf loaded');
  await j.step('back', ['pop DocumentViewController']);
  await j.step('tap Done', ['dismiss NavigationController']);

  await j.step('swipe right', ['swipe right', /^ {8}label "Pump"$/]);
  await j.step('type search pu', ['type search "pu"', /^ {8}label "Pump"$/]);
  await j.step('tap Pump', 'tap Pump');
  await j.shown(`cover ${pairedCode} parked`);

  await j.step(`cover corvane://pairing?q=${untaggedCode},${workspace.id}`, 'present NavigationController');
  await j.shown('Compressor');
  await j.step('tap Compressor', ['tap Compressor', 'push ThingViewController']);
  await j.shown('S-3');
  await j.step('screen', ['screen ThingViewController "Compressor"', /^\s+label "serial" id=nameLabel$/]);
  await j.step('back', ['pop ThingViewController']);
  await j.step('tap icon_close', ['dismiss NavigationController']);

  await j.step('swipe right', ['swipe right', /^ {8}label "Pump"$/]);
  await j.step('tap profilImageButton', 'push HVProfilViewController "Profile"');
  await j.step('tap more', [/^sheet: .*Log out/]);
  await j.step('tap Log out', [/^alert "Log out" /]);
  await j.step('tap Yes', ['root NavigationController']);
  await j.step('screen', 'screen HVHomeViewController');
  await j.quit();
}
