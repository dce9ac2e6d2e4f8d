// The service book: the link opens the thing's reports by period; a report's
// preview, its PDF downloaded (200), then, opened again, asked for with its
// date and answered 304; the documents tab lists the thing's folder "/T/";
// a stored file downloaded and shown; opened again with the listing of the
// documents answered with a 500, then with GraphQL errors: the error alert,
// whose button closes the book.
import { signIn } from '../steps.mjs';

const link = 'halvane://servicebook?thingId=rq:thing:1&thingName=Pump&tenant=halvane';
const reportPath = '/files/reports/2.pdf';

export default async function (j) {
  await j.launch([], { camera: null });
  await signIn(j);
  await j.step(`open ${link}`, [`link accepted: ${link} -> serviceBook`, 'present NavigationController']);
  await j.shown('Weekly check');
  await j.step('screen', ['screen ServiceBookTabBarViewController "Pump"', /^\s+section 0 "Today" rows=1$/, /^\s+label "Weekly check" id=report_name$/,
    /^\s+section 1 "Previous years" rows=1$/, /^\s+label "Yearly service" id=report_name$/]);
  const [list] = (await j.operations()).filter((operation) => operation.operationName === 'GetAllFormDatas');
  j.check(list.variables.query.filter.thingId === 'rq:thing:1', `the reports of the thing (${JSON.stringify(list.variables)})`);

  // The preview and its PDF, twice.
  for (const round of [1, 2]) {
    await j.step('tap Weekly check', ['tap Weekly check', 'push FormPreviewViewController']);
    await j.shown('field "Title" text="Weekly check"');
    await j.step('tap icon_pdf', ['tap form_preview_pdf', /^push DocumentViewController /]);
    await j.shown('.pdf loaded');
    const downloads = await j.awaitRequests(reportPath, undefined, `report PDF download ${round}`, round);
    j.check(downloads.length === round, `one download a round (${downloads.length})`);
    await j.step('back', ['pop DocumentViewController']);
    await j.step('back', ['pop FormPreviewViewController']);
  }
  const [first, second] = (await j.requests()).filter((request) => request.path === reportPath);
  j.check(!first.headers['if-modified-since'], 'the first download asks for the whole file');
  j.check(second.headers['if-modified-since'] === 'Thu, 04 Mar 2021 05:06:07 GMT',
    `the second asks with the copy's date, answered 304 (${second.headers['if-modified-since']})`);
  const cached = j.files('Library/Caches/store');
  j.check(cached.some((file) => /^report-Weekly check-.*\.pdf$/.test(file)), `the report is kept in the caches (${cached})`);

  // The documents tab: the thing's folder.
  await j.step('tap DOCUMENTS', ['tap DOCUMENTS']);
  await j.shown('manual.pdf');
  const [documents] = (await j.operations()).filter((operation) => operation.operationName === 'FindResources');
  j.check(documents.variables.query.within === '/rq:thing:1/', `the documents within the thing's folder (${JSON.stringify(documents.variables)})`);
  await j.step('tap manual.pdf', ['tap manual.pdf', /^push DocumentViewController /]);
  await j.shown('manual.pdf loaded');
  await j.awaitRequests('/files/rq:thing:1/manual.pdf', undefined, 'stored file download');
  await j.step('back', ['pop DocumentViewController']);
  await j.step('tap Done', ['tap Done', 'dismiss NavigationController']);

  // A failed listing of the documents is told, and its alert closes the book.
  for (const [failure, message] of [[{ status: 500, body: 'down' }, 'internalServerError'],
    [{ status: 200, json: { errors: [{ message: 'store down' }] } }, 'unknown']]) {
    await j.control('script', { path: '/store/graphql/', times: 1, ...failure });
    await j.step(`open ${link}`, [`link accepted: ${link} -> serviceBook`, 'present NavigationController',
      `alert "Error" "Something went wrong (${message}).": 1. Cancel (cancel)`]);
    await j.step('tap Cancel', ['tap Cancel', 'dismiss NavigationController']);
    await j.step('screen', 'screen SwipeNavigationViewController');
  }
  await j.quit();
  j.check(j.files('Library/Caches/store').includes('rq:thing:1/manual.pdf'), 'the stored file is kept in the caches, in its folder');
}
