// "Change user" while the session it replaces still waits on the identity
// server. The person is signed in with tokens that are already stale; a
// change of password is refused (401), and its alert offers "Change user".
// The app comes back to the foreground meanwhile, and its request asks for
// a renewal of the first session, which the identity server answers late.
// The person changes user and signs in as someone else. Whether that late
// renewal is refused or granted, the new person stays signed in on their own
// tokens: nobody is signed out. The identity server hears of no refresh
// token but the first session's, in its renewal, and, when granted, of the
// late grant's end: no program keeps or sends it.
import { data } from '../dataset.mjs';
import { refusedAsNotAllowed, signIn } from '../steps.mjs';

const tokenPath = '/auth/realms/halvane/protocol/openid-connect/token';
const logoutPath = '/auth/realms/halvane/protocol/openid-connect/logout';
const other = { email: 'other@halvane.test', password: 'other-secret' };
const otherTokens = { access_token: 'access-other', refresh_token: 'refresh-other', expires_in: 300 };

async function renewals(j) {
  return (await j.requests()).filter((request) => request.path === tokenPath && request.form.grant_type === 'refresh_token');
}

// Lets the program run on its own after an answer that must change nothing
// and sends nothing: a slower machine only shows a fault later, never fails
// a sound program.
const settle = () => new Promise((resolve) => setTimeout(resolve, 1500));

export default async function (j) {
  // The other person's sign-outs so far (one at the end of each part).
  let othersEnded = 0;
  for (const late of [{ refreshError: 'Session not active' }, { refreshTokens: { access_token: 'access-late', refresh_token: 'refresh-late' } }]) {
    const what = late.refreshError ? 'the late refusal' : 'the late renewal';
    const logoutsBefore = (await j.requests()).filter((request) => request.path === logoutPath).length;
    await j.control('identity', { ...data.identity, tokens: { expires_in: 0 } });
    await j.launch([], { camera: null });
    await signIn(j);
    await j.step('swipe right', 'swipe right');
    await refusedAsNotAllowed(j);

    // The first session's renewal waits at the identity server while the
    // person changes user; the identity server knows only the other person now.
    await j.control('identity', { username: other.email, password: other.password, tokens: otherTokens, ...late });
    await j.control('hold', { path: tokenPath, grant: 'refresh_token' });
    const before = (await renewals(j)).length;
    await j.step('foreground', []);
    await j.awaitRequests(tokenPath, 'grant_type=refresh_token', `${what}: the renewal that waits`, before + 1);
    await j.step('tap Change user', ['tap Change user', 'present NavigationController']);
    await j.step(`type signin_email ${other.email}`, 'screen HVLoginViewController');
    await j.step(`type signin_password ${other.password}`, 'type signin_password');
    await j.step('tap SIGN IN', ['tap SIGN IN', 'dismiss NavigationController']);
    const [renewal] = (await renewals(j)).slice(before);
    j.check(renewal.form.refresh_token === 'refresh-1', `${what}: the renewal carries the first session's refresh token`);

    // The late answer comes; the other person stays signed in. A late
    // grant is ended at once: its sign-out is what shows it was handled.
    await j.control('release', { path: tokenPath, grant: 'refresh_token' });
    if (late.refreshError) await settle();
    else await j.awaitRequests(logoutPath, 'refresh_token=refresh-late', `${what}: the late grant's end`);
    await j.step('screen', 'screen SwipeNavigationViewController');
    await j.quit();
    const logouts = (await j.requests()).filter((request) => request.path === logoutPath).slice(logoutsBefore);
    const ended = logouts.map((request) => request.form.refresh_token);
    j.check(late.refreshError ? ended.length === 0 : ended.length === 1 && ended[0] === 'refresh-late',
      `${what}: nobody was signed out, and only a late grant ended (${JSON.stringify(ended)})`);
    const keychain = j.keychain();
    j.check(keychain.Authorization === 'access-other' && keychain['Authorization-refresh'] === 'refresh-other',
      `${what}: the other person's tokens are stored (${keychain.Authorization}, ${keychain['Authorization-refresh']})`);
    j.check('PXData_id' in j.defaults(), `${what}: the other person is stored`);

    // The next launch is the other person's, on their own bearer.
    await j.launch([], { camera: null });
    await j.step('screen', 'screen SwipeNavigationViewController');
    await j.awaitRequests('/user/graphql/', 'Me', `${what}: the next launch's details request`);
    const me = (await j.requests()).filter((request) => request.path === '/user/graphql/').at(-1);
    j.check(me.headers.authorization === 'Bearer access-other', `${what}: the next launch carries the other person's bearer`);
    await j.quit();

    // The next part starts anonymous.
    await j.launch([], { camera: null });
    await j.step('swipe right', 'swipe right');
    await j.step('tap profilImageButton', 'push HVProfilViewController "Profile"');
    await j.step('tap more', [/^sheet: .*Log out/]);
    await j.step('tap Log out', [/^alert "Log out" /]);
    await j.step('tap Yes', ['dismiss AlertController "Log out"', 'root NavigationController']);
    // Its notice to the identity server belongs to this part, not the next.
    othersEnded += 1;
    await j.awaitRequests(logoutPath, 'refresh_token=refresh-other', `${what}: the other person's sign-out`, othersEnded);
    await j.quit();
  }
}
