// Sign out from the profile: the options sheet's log out, confirmed; the
// identity server's logout form with the refresh token; the tokens gone
// from the keychain; back at the welcome screen, also at the next launch.
import { pairedCode } from '../dataset.mjs';
import { signIn, scanned } from '../steps.mjs';

export default async function (j) {
  await j.launch();
  await signIn(j);
  await scanned(j, pairedCode);
  await j.step('swipe right', ['swipe right', /^ {8}label "Pump"$/]);
  await j.step('tap profilImageButton', 'push HVProfilViewController "Profile"');
  await j.step('tap more', [/^sheet: .*Log out/]);
  await j.step('tap Log out', [/^alert "Log out" /]);
  await j.step('tap Yes', ['dismiss AlertController "Log out"', 'root NavigationController']);
  await j.step('screen', ['screen HVHomeViewController', '  button "Log in"']);

  const [logout] = await j.awaitRequests('/auth/realms/halvane/protocol/openid-connect/logout', 'refresh_token', 'logout form');
  j.check(logout.form.refresh_token === 'refresh-1', `the logout form carries the refresh token (${JSON.stringify(logout.form)})`);
  await j.quit();

  // The tokens are gone; the history row stays with its user, out of an
  // anonymous person's sight.
  const keychain = j.keychain();
  for (const account of ['Authorization', 'Authorization-refresh', 'Authorization-expire', 'Authorization-refresh-expire']) {
    j.check(!(account in keychain), `the keychain no longer holds "${account}"`);
  }
  j.check(!('PXData_email' in j.defaults()), 'the user is gone from the defaults');
  const rows = j.sqlite('Documents/Model.sqlite', 'select vxCode, userId from History');
  j.check(rows.length === 1 && rows[0].userId === 'rq:user:halvane#42', `the history row keeps its user (${JSON.stringify(rows)})`);

  // The next launch is anonymous: the welcome screen.
  await j.launch([], { camera: null });
  await j.step('screen', 'screen HVHomeViewController');
  await j.quit();
}
