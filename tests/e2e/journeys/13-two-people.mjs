// Two people whose ids differ on one device. Ada (#42) signs in and scans
// the Pump; her history lists it. A refused request offers "Change user",
// and Bea (#77) signs in over her. From then on the device is Bea's alone:
// her history holds none of Ada's scans, her user is stored under her own
// id, and her requests and the next launch carry her bearer.
import { data, me, pairedCode, user } from '../dataset.mjs';
import { refusedAsNotAllowed, scanned, signIn } from '../steps.mjs';

const bea = { email: 'bea@halvane.test', password: 'bea-secret' };
const beaMe = { ...me, id: 'rq:user:halvane#77', email: bea.email, firstName: 'Bea', lastName: 'Other', workspaceRoles: [] };

export default async function (j) {
  await j.control('identity', {
    ...data.identity,
    people: [
      { username: user.email, password: user.password, tokens: { access_token: 'access-ada', refresh_token: 'refresh-ada' }, me },
      { username: bea.email, password: bea.password, tokens: { access_token: 'access-bea', refresh_token: 'refresh-bea' }, me: beaMe },
    ],
  });
  await j.launch();
  await signIn(j);
  await scanned(j, pairedCode);
  await j.step('swipe right', ['swipe right', /^ {2}label "1" id=numberScansLabel$/, /^ {8}label "Pump"$/]);

  // A refused change of password offers "Change user".
  await refusedAsNotAllowed(j);
  await j.step('tap Change user', ['tap Change user', 'present NavigationController']);
  await j.step(`type signin_email ${bea.email}`, 'screen HVLoginViewController');
  await j.step(`type signin_password ${bea.password}`, 'type signin_password');
  const from = (await j.requests()).length;
  await j.step('tap SIGN IN', ['tap SIGN IN', 'dismiss NavigationController', 'root NavigationController']);

  // Bea's history, beside her scan page: none of Ada's scans.
  await j.step('screen', 'screen SwipeNavigationViewController');
  await j.step('swipe right', ['swipe right', /^ {2}label "0" id=numberScansLabel$/]);
  await j.quit();

  const keychain = j.keychain();
  j.check(keychain.Authorization === 'access-bea' && keychain['Authorization-refresh'] === 'refresh-bea',
    `Bea's tokens are stored (${keychain.Authorization}, ${keychain['Authorization-refresh']})`);
  const defaults = j.defaults();
  j.check(defaults.PXData_id === beaMe.id && defaults.PXData_email === bea.email,
    `Bea is stored under her own id (${defaults.PXData_id}, ${defaults.PXData_email})`);
  const sent = (await j.requests()).slice(from).filter((request) => request.path.endsWith('/graphql/'));
  const others = sent.filter((request) => request.headers.authorization !== 'Bearer access-bea');
  j.check(sent.length > 0 && others.length === 0,
    `every request since Bea signed in carries her bearer (${others.map((request) => `${request.path} ${request.headers.authorization}`)})`);
  const history = j.sqlite('Documents/Model.sqlite', 'select count(*) as n from History where vxCode = \'4abcdefgh\'')[0].n;
  j.check(history === 1, `Ada's scan stays hers, kept on the device (${history})`);

  // The next launch is Bea's, on her bearer, with her empty history.
  await j.launch([], { camera: null });
  await j.step('screen', 'screen SwipeNavigationViewController');
  await j.awaitRequests('/user/graphql/', 'Me', 'the next launch\'s details request');
  const launchMe = (await j.requests()).filter((request) => request.path === '/user/graphql/').at(-1);
  j.check(launchMe.headers.authorization === 'Bearer access-bea', `the next launch carries Bea's bearer (${launchMe.headers.authorization})`);
  await j.step('swipe right', ['swipe right', /^ {2}label "0" id=numberScansLabel$/]);
  await j.quit();
}
