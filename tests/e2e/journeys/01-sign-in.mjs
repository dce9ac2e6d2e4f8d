// Sign in from the welcome screen: the identity server's realm "halvane",
// the user fetched on the tenant's host, the tenant remembered, the scan
// navigation made the root; the next launch starts signed in. While the
// token request is on its way, the overlay covers the form: SIGN IN cannot
// be tapped a second time.
import fs from 'node:fs';
import { user } from '../dataset.mjs';
import { operationNames } from '../steps.mjs';

const tokenPath = '/auth/realms/halvane/protocol/openid-connect/token';

export default async function (j) {
  await j.launch([], { camera: null });
  await j.step('screen', 'screen HVHomeViewController');
  await j.step('tap Log in', ['tap Log in', 'present NavigationController']);
  await j.step(`type signin_email ${user.email}`, 'screen HVLoginViewController');
  await j.step(`type signin_password ${user.password}`, `type signin_password "${'\u2022'.repeat([...user.password].length)}"`);
  await j.control('hold', { path: tokenPath });
  await j.step('tap SIGN IN', ['tap SIGN IN']);
  await j.awaitRequests(tokenPath, undefined, 'the token request');
  await j.step('screen', [/^ {2}hud/]);
  await j.step('tap SIGN IN', [/^error: "SIGN IN" lies under a progress overlay/]);
  const mark = j.mark();
  await j.control('release', { path: tokenPath });
  await j.expectFrom(mark, ['dismiss NavigationController', 'root NavigationController']);
  await j.step('screen', 'screen SwipeNavigationViewController');
  // The history page, beside the scan page in the pager, shows the user's name.
  await j.step('swipe right', 'swipe right');
  await j.shown('Ada Lovelace');

  const requests = await j.requests();
  const tokens = requests.filter((request) => request.path === tokenPath);
  j.check(tokens.length === 1, `one token request (${tokens.length})`);
  const [token] = tokens;
  j.check(token, 'a token request to the realm "halvane"');
  j.check(token.form.grant_type === 'password' && token.form.username === user.email, 'the password grant for the user');
  const names = await operationNames(j);
  j.check(names.includes('Me@halvane'), `Me on the tenant's host (sent: ${names})`);
  await j.quit();

  // What the home keeps: the tenant and the tokens in the keychain, the
  // user's fields in the defaults, the password nowhere.
  const keychain = j.keychain();
  j.check(keychain.last_tenant_name === 'halvane', `"last_tenant_name" is "halvane" (${JSON.stringify(keychain)})`);
  j.check(keychain.Authorization === 'access-1' && keychain['Authorization-refresh'] === 'refresh-1', 'the tokens are in the keychain');
  j.check(j.defaults().PXData_email === user.email, 'the user is kept in the defaults');
  for (const value of Object.values(keychain)) j.check(!value.includes(user.password), 'no keychain item holds the password');
  for (const file of j.files()) {
    j.check(!fs.readFileSync(j.file(file)).includes(user.password), `${file} does not hold the password`);
  }

  // Signed in at the next launch: straight to the scan page.
  await j.launch([], { camera: null });
  await j.step('screen', 'screen SwipeNavigationViewController');
  await j.quit();
}
