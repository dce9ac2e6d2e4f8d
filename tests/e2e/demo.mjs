// The demo: the app's main roads one after the other, at the pace the
// runner is given (scripts/demo), also run as a check (e2e_demo).
// Sign in, scan the Pump's tag (its cover placed on the tag, then parked),
// the history with a search and a row sending its code back, a link touched
// in the cover (pairing: the untagged things of the workspace), a thing's
// screen, then sign out from the profile.
import { pairedCode, untaggedCode, workspace } from './dataset.mjs';
import { signIn, scanned } from './steps.mjs';

export default async function (j) {
  await j.launch();
  await signIn(j);
  await scanned(j, pairedCode);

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
