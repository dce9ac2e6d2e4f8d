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

// From the history page: the person's change of password, refused (401),
// ends on the alert that offers "Change user".
export async function refusedAsNotAllowed(j) {
  await j.step('tap profilImageButton', 'push HVProfilViewController "Profile"');
  await j.step('tap more', [/^sheet: .*Change password/]);
  await j.step('tap Change password', 'push HVChangePasswordViewController "Password"');
  await j.step(`type password_old ${user.password}`, 'type password_old');
  await j.step('type password_new another-secret', 'type password_new');
  await j.step('type password_confirm another-secret', 'type password_confirm');
  await j.control('script', { path: '/user/graphql/', status: 401, body: '', times: 1 });
  await j.step('tap CHANGE PASSWORD', [/^alert "[^"]*" "You are not allowed to do this with this account\./]);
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
// A cover shows while it still loads, before the platform's answer: a code
// of a thing (`stored`) is done once its history row is there.
export async function scanned(j, code, { stored = true } = {}) {
  await j.shown(`cover ${code}`);
  await j.shown(`cover ${code} parked`);
  await j.shown('scan_exit_splash');
  if (stored) {
    await j.until(() => j.sqlite('Documents/Model.sqlite', `select count(*) as n from History where vxCode = '${code}'`)[0].n > 0,
      `the scan of ${code} in the history`);
  }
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

// A home left by an earlier version, with these folders (and those between
// them and the home) open to others, as that version made them.
export function openFolders(j, folders) {
  for (const folder of folders) {
    fs.mkdirSync(j.file(folder), { recursive: true });
    for (let at = folder; at !== '.'; at = path.dirname(at)) fs.chmodSync(j.file(at), 0o755);
  }
  fs.chmodSync(j.home, 0o755);
}

// After a normal end every database of the home is closed: its write-ahead
// log is folded into the file, so a copy of the file alone (a backup, a
// move) holds every row.
export function databasesAreWhole(j) {
  const databases = j.files('.').filter((file) => file.endsWith('.sqlite'));
  j.check(databases.length > 0, 'the home holds databases');
  for (const database of databases) {
    const wal = j.file(`${database}-wal`);
    const logged = fs.existsSync(wal) ? fs.statSync(wal).size : 0;
    j.check(logged === 0, `${database}: nothing is left in its write-ahead log (${logged} bytes)`);
    const alone = path.join(j.work, 'alone.sqlite');
    fs.rmSync(alone, { force: true });
    fs.copyFileSync(j.file(database), alone);
    const count = (file) => {
      const tables = JSON.parse(j.run('sqlite3', ['-readonly', '-json', file, "select name from sqlite_master where type = 'table'"]).stdout || '[]');
      return Object.fromEntries(tables.map(({ name }) => [name,
        JSON.parse(j.run('sqlite3', ['-readonly', '-json', file, `select count(*) as n from "${name}"`]).stdout)[0].n]));
    };
    const whole = JSON.stringify(count(j.file(database)));
    const copied = JSON.stringify(count(alone));
    j.check(copied === whole, `${database}: a copy of the file alone holds every row (${copied}, with its log ${whole})`);
    fs.rmSync(alone, { force: true });
  }
}
