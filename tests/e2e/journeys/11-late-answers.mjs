// Answers that arrive after a sign-out write nothing back: the user's details
// asked for at launch and a scan, both held by the platform while the
// person signs out from the profile, then released. The user stays out of
// the defaults and the keychain, the scan leaves no history row, and the
// next launch is anonymous. A scan whose session the identity server ends
// (its token renewal refused while the scan waits for it) still ends, in
// the error cover, and leaves no row either. An ended session ends once:
// a sign-in whose first renewal is refused leaves no token behind and sends
// the identity server one renewal and one sign-out, not a loop of them; a
// launch with the ended session's tokens but no stored user sends one
// sign-out and renews nothing.
import fs from 'node:fs';
import { data, pairedCode, user } from '../dataset.mjs';
import { signIn } from '../steps.mjs';

const userPath = '/user/graphql/';
const scanPath = '/scenario/graphql/';
const tokenPath = '/auth/realms/halvane/protocol/openid-connect/token';
const logoutPath = '/auth/realms/halvane/protocol/openid-connect/logout';

// The identity server's requests after the first `from`: "password",
// "refresh_token" or "logout".
async function identityRequests(j, from = 0) {
  return (await j.requests()).filter((request) => request.path === tokenPath || request.path === logoutPath)
    .slice(from).map((request) => (request.path === logoutPath ? 'logout' : request.form.grant_type));
}

// Lets the program run on its own for two seconds: long enough for a loop
// of renewals to send thousands.
const settle = () => new Promise((resolve) => setTimeout(resolve, 2000));

// The identity requests of an ended session: renewals (one for each
// request that was waiting on one), then one sign-out, and nothing after.
function endedOnce(j, sent, what) {
  const renewals = sent.slice(0, -1);
  j.check(renewals.length > 0 && renewals.every((kind) => kind === 'refresh_token') && sent.at(-1) === 'logout',
    `${what}: renewals, then one sign-out, then nothing (${sent.length} requests: ${JSON.stringify(sent.slice(0, 8))}...)`);
}

// The ended session left nothing: no token item, no stored user.
function sessionGone(j, what) {
  const keychain = j.keychain();
  for (const account of ['Authorization', 'Authorization-expire', 'Authorization-refresh', 'Authorization-refresh-expire']) {
    j.check(!(account in keychain), `${what}: the keychain does not hold "${account}"`);
  }
  j.check(!('PXData_id' in j.defaults()), `${what}: no user is stored`);
}

export default async function (j) {
  await j.launch([], { camera: null });
  await signIn(j);
  await j.quit();

  // Signed in at launch: the details request and the camera's scan wait.
  await j.control('hold', { path: userPath });
  await j.control('hold', { path: scanPath });
  await j.launch();
  await j.step('screen', 'screen SwipeNavigationViewController');
  await j.awaitRequests(userPath, 'Me', 'held user details request');
  await j.awaitRequests(scanPath, pairedCode, 'held scan request');

  await j.step('swipe right', 'swipe right');
  await j.step('tap profilImageButton', 'push HVProfilViewController "Profile"');
  await j.step('tap more', [/^sheet: .*Log out/]);
  await j.step('tap Log out', [/^alert "Log out" /]);
  await j.step('tap Yes', ['dismiss AlertController "Log out"', 'root NavigationController']);
  await j.step('screen', ['screen HVHomeViewController', '  button "Log in"']);
  await j.awaitRequests('/auth/realms/halvane/protocol/openid-connect/logout', 'refresh_token', 'logout form');

  // The answers come now, to a program signed out. A sign-in refused by
  // the identity server is a round trip after them: by its alert, the late
  // answers have been handled.
  await j.control('release', { path: userPath });
  await j.control('release', { path: scanPath });
  await j.step('tap Log in', ['tap Log in', 'present NavigationController']);
  await j.step(`type signin_email ${user.email}`, 'screen HVLoginViewController');
  await j.step('type signin_password not-the-password', 'type signin_password');
  await j.step('tap SIGN IN', ['tap SIGN IN', /^alert "Sign-in failed" /]);
  await j.step('screen', 'screen HVLoginViewController');
  await j.quit();

  const defaults = j.defaults();
  for (const key of ['PXData_id', 'PXData_email', 'PXData_firstName', 'PXData_workspaces', 'PXData_roles', 'PXData_organizationName']) {
    j.check(!(key in defaults), `the defaults do not hold "${key}" again (${JSON.stringify(defaults[key])})`);
  }
  const keychain = j.keychain();
  for (const account of ['Authorization', 'Authorization-refresh']) {
    j.check(!(account in keychain), `the keychain does not hold "${account}" again`);
  }
  const rows = j.sqlite('Documents/Model.sqlite', 'select vxCode, userId from History');
  j.check(rows.length === 0, `the late scan left no history row (${JSON.stringify(rows)})`);

  // The next launch is anonymous: the welcome screen.
  await j.launch([], { camera: null });
  await j.step('screen', 'screen HVHomeViewController');

  // Signed in again with tokens that are already stale: every request
  // renews them first. The identity server then ends the session, and at
  // the next launch the renewal waits while the camera's scan waits on it.
  await j.control('identity', { ...data.identity, tokens: { expires_in: 0 } });
  await signIn(j);
  await j.quit();
  await j.control('identity', { ...data.identity, refreshError: 'Session not active' });
  await j.control('hold', { path: tokenPath });
  const renewed = (await j.requests()).filter((request) => request.path === tokenPath && request.form.grant_type === 'refresh_token');
  const logouts = (await j.requests()).filter((request) => request.path === logoutPath).length;
  await j.launch();
  await j.awaitRequests(tokenPath, 'grant_type=refresh_token', 'held token renewal', renewed.length + 1);
  await j.shown(`cover ${pairedCode} parked (loading)`);
  await j.control('release', { path: tokenPath });
  await j.shown(`cover ${pairedCode} parked: "This cover cannot be shown."`);
  // The ended session's sign-out belongs to this part, not to the next one's count.
  await j.awaitRequests(logoutPath, 'refresh_token', 'the sign-out of the refused renewal\'s session', logouts + 1);
  await j.quit();
  j.check(!('Authorization' in j.keychain()), 'the refused renewal removed the tokens');
  const after = j.sqlite('Documents/Model.sqlite', 'select vxCode, userId from History');
  j.check(after.length === 0, `the scan of the ended session left no history row (${JSON.stringify(after)})`);

  // A sign-in whose tokens are already stale, on an identity server that
  // has ended the session: the sign-in reads its user with its own bearer
  // and completes, then the renewal its first request (back in the
  // foreground) asks for is refused, and the session ends there, keeping no
  // token. (A second's gap first:
  // the parts above send their few identity requests close together, and
  // the runner counts them by the second.)
  await new Promise((resolve) => setTimeout(resolve, 1000));
  await j.control('identity', { ...data.identity, tokens: { expires_in: 0 }, refreshError: 'Session not active' });
  let before = (await identityRequests(j)).length;
  await j.launch([], { camera: null });
  await j.step('screen', 'screen HVHomeViewController');
  await j.step('tap Log in', ['tap Log in', 'present NavigationController']);
  await j.step(`type signin_email ${user.email}`, 'screen HVLoginViewController');
  await j.step(`type signin_password ${user.password}`, 'type signin_password');
  await j.step('tap SIGN IN', ['tap SIGN IN', 'dismiss NavigationController']);
  await j.step('foreground', []);
  await j.awaitRequests(logoutPath, 'refresh_token', 'the sign-out of the ended sign-in',
    (await j.requests()).filter((request) => request.path === logoutPath).length + 1);
  await settle();
  await j.quit();
  const sent = await identityRequests(j, before);
  j.check(sent[0] === 'password', `the sign-in came first (${JSON.stringify(sent.slice(0, 8))}...)`);
  endedOnce(j, sent.slice(1), 'the ended sign-in');
  sessionGone(j, 'the ended sign-in');

  // Signed in with stale tokens while the session lasts, then the session
  // ends and the defaults are lost: the next launch holds the tokens of an
  // ended session and no user. They are what the ended session left: the
  // identity server is told once, nothing is renewed, and they are removed.
  await j.control('identity', { ...data.identity, tokens: { expires_in: 0 } });
  await j.launch([], { camera: null });
  await signIn(j);
  await j.quit();
  j.check('Authorization-refresh' in j.keychain(), 'the signed-in session is stored');
  fs.writeFileSync(j.file('Library/Preferences/com.halvane.app.json'), 'not the defaults');
  await j.control('identity', { ...data.identity, refreshError: 'Session not active' });
  const earlier = await identityRequests(j);
  before = earlier.length;
  await j.launch([], { camera: null });
  await j.step('screen', 'screen HVHomeViewController');
  await j.awaitRequests(logoutPath, 'refresh_token', 'the sign-out of the ended session',
    earlier.filter((kind) => kind === 'logout').length + 1);
  await settle();
  await j.quit();
  const told = await identityRequests(j, before);
  j.check(told.length === 1 && told[0] === 'logout',
    `the launch with an ended session: one sign-out, nothing renewed (${JSON.stringify(told.slice(0, 8))})`);
  sessionGone(j, 'the launch with an ended session');
}
