// Steps that several journeys take.
import fs from 'node:fs';
import path from 'node:path';
import { user } from './dataset.mjs';

// From the welcome screen to the scan page, through the login screen.
export async function signIn(j) {
  await j.step('screen', 'screen HVHomeViewController');
  await j.step('tap Log in', ['tap Log in', 'present NavigationController']);
  await j.step(`type signin_email ${user.email}`, 'screen HVLoginViewController');
  await j.step(`type signin_password ${user.password}`, `type signin_password "${'\u2022'.repeat([...user.password].length)}"`);
  await j.step('tap SIGN IN', ['tap SIGN IN', 'dismiss NavigationController', 'root NavigationController']);
  await j.step('screen', 'screen SwipeNavigationViewController');
}

// The GraphQL operation names the platform received, with the host's first
// label: "Me@halvane".
export async function operationNames(j) {
  return (await j.operations()).map((operation) => `${operation.operationName}@${operation.host.split('.')[0]}`);
}

// The camera's tag scanned: its cover placed, then parked once the tag has
// left the frame, with the scan's splash button offered. The tag is in the
// first frames only, so on a loaded machine the cover may already be parked
// when the screen is first read: either state shows that it was placed.
export async function scanned(j, code) {
  await j.shown(`cover ${code}`);
  await j.shown(`cover ${code} parked`);
  await j.shown('scan_exit_splash');
}

// Every folder of the home is its owner's only: the app keeps personal data
// there (tokens, history, covers, logs).
export function foldersArePrivate(j) {
  const open = [j.home, ...fs.readdirSync(j.home, { recursive: true }).map((name) => path.join(j.home, String(name)))]
    .map((folder) => [folder, fs.statSync(folder)])
    .filter(([, info]) => info.isDirectory() && (info.mode & 0o077) !== 0)
    .map(([folder, info]) => `${path.relative(j.home, folder) || '.'} ${(info.mode & 0o777).toString(8)}`);
  j.check(open.length === 0, `no folder of the home is open to others (${open.join(', ')})`);
}
