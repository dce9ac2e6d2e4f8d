// Killing the program (SIGKILL) mid-journey loses nothing: a scan made while
// the event collector is down is kept in the request queue; after a restart
// with the collector up, its event arrives exactly once; the history row and
// the signed-in user are still there; a form's draft saved just before a
// kill is restored.
import { pairedCode } from '../dataset.mjs';
import { signIn, scanned } from '../steps.mjs';

const collector = '/api/event-collector/v1/event';

export default async function (j) {
  await j.control('script', { path: collector, status: 503, json: { error: 'down' } });
  await j.launch();
  await signIn(j);
  await scanned(j, pairedCode);
  // The collector refused the event: it waits in the queue.
  await j.awaitRequests(collector, pairedCode, 'refused scanned-code event');
  await j.kill();
  const attempts = async () => (await j.requests()).filter((request) => request.path === collector && request.body.includes(pairedCode));
  const refused = (await attempts()).length;
  const queued = j.sqlite('Documents/DosselDatabase.sqlite', 'select count(*) as n from RequestPersist')[0].n;
  j.check(queued >= 1, `the event is kept in the request queue (${queued} stored)`);

  // The collector is up again; the restarted program delivers it, once.
  await j.control('script', { path: collector });
  await j.launch([], { camera: null });
  await j.step('screen', 'screen SwipeNavigationViewController');
  await j.awaitRequests(collector, pairedCode, 'delivered scanned-code event', refused + 1);
  await j.step('swipe right', ['swipe right', /^ {2}label "1" id=numberScansLabel$/, /^ {8}label "Pump"$/]);
  // The platform has the event before the program has its answer: the
  // queue lets it go once the answer is handled.
  const stored = () => j.sqlite('Documents/DosselDatabase.sqlite', 'select count(*) as n from RequestPersist')[0].n;
  await j.until(() => stored() === 0, 'the delivered event to leave the queue');
  await j.quit();
  const left = stored();
  j.check(left === 0, `the queue is empty once the event is delivered (${left} left)`);
  const all = await attempts();
  j.check(all.length === refused + 1, `the event was delivered once (${all.length - refused} deliveries)`);
  const events = new Set(all.map((request) => JSON.parse(request.body).id ?? request.body));
  j.check(events.size === 1, 'every attempt carried the same event');

  // Killed again at once: the user is still signed in, the row still there.
  await j.launch([], { camera: null });
  await j.step('screen', 'screen SwipeNavigationViewController');
  await j.kill();
  j.check(j.keychain().Authorization === 'access-1', 'the session survives the kill');
  const rows = j.sqlite('Documents/Model.sqlite', 'select vxCode from History');
  j.check(rows.length === 1 && rows[0].vxCode === pairedCode, 'the history row survives the kill');
  await j.launch([], { camera: null });
  await j.step('swipe right', ['swipe right', /^ {8}label "Pump"$/]);

  // A draft saved on leaving a form, the program killed at once: the next
  // opening of the form restores it.
  const form = 'halvane://form?id=F2&thingId=rq:thing:1&tenant=halvane';
  await j.step(`open ${form}`, [`link accepted: ${form}`, 'present NavigationController']);
  await j.shown('screen PXFormViewController "Pump report"');
  await j.step('type Title Before the kill', ['type Title "Before the kill"']);
  await j.step('tap icon_close', [/^sheet "Leave the form\?" /]);
  await j.step('tap Save as draft', ['tap Save as draft', 'dismiss NavigationController']);
  await j.kill();
  await j.launch([], { camera: null });
  await j.step(`open ${form}`, [`link accepted: ${form}`, 'present NavigationController']);
  await j.shown('field "Title" text="Before the kill"');
  await j.quit();
}
