// A form: the form link touched in the cover opens the report form for the
// thing; leaving it keeps a draft, which the next opening restores with its
// snack bar; a photo is added from the library, the form sent as one
// multipart SubmitFormData with the photo as a JPEG part, the screen closed
// and the draft gone; the overlay shown while it is sent covers the form,
// so it is sent once. Then a form with spaced labels and a switch, filled
// through the front alone.
import { pairedCode } from '../dataset.mjs';
import { signIn, scanned } from '../steps.mjs';

const link = 'halvane://form?id=F2&thingId=rq:thing:1&tenant=halvane';
const visitLink = 'halvane://form?id=F3&thingId=rq:thing:1&tenant=halvane';

export default async function (j) {
  await j.launch();
  await signIn(j);
  await scanned(j, pairedCode);
  await j.step(`cover ${link}`, [`opened ${link}`]);
  await j.shown('screen PXFormViewController "Pump report"');
  await j.step('type Title Weekly check', ['type Title "Weekly check"']);
  await j.step('tap icon_close', [/^sheet "Leave the form\?" .*Save as draft/]);
  await j.step('tap Save as draft', ['tap Save as draft', 'dismiss NavigationController']);
  const drafts = j.sqlite('Documents/Model.sqlite', 'select count(*) as n from FormDraft')[0].n;
  j.check(drafts === 1, `one draft is stored (${drafts})`);

  // Opened again: the draft restored, with its snack bar.
  await j.step(`cover ${link}`, [`opened ${link}`]);
  await j.shown('field "Title" text="Weekly check"');
  await j.step('screen', ['label "Your last draft was restored."']);

  // A photo from the library (the picker answers with --photo), then send.
  await j.step('tap Photos', [/^sheet "Photos" .*Choose from the library/]);
  await j.step('tap Choose from the library', ['tap Choose from the library', /^pick /]);
  // While the submission is on its way, the overlay covers the form: Send
  // cannot be tapped and confirmed a second time.
  await j.step('tap Send', ['tap Send', /^alert "Send the report" /]);
  await j.control('hold', { path: '/tindra/graphql/' });
  await j.step('tap Send', ['tap Send']);
  await j.awaitRequests('/tindra/graphql/', 'SubmitFormData', 'multipart SubmitFormData');
  await j.step('screen', [/^ {2}hud/]);
  await j.step('tap Send', [/^error: "Send" lies under a progress overlay/]);
  const mark = j.mark();
  await j.control('release', { path: '/tindra/graphql/' });
  await j.expectFrom(mark, ['dismiss NavigationController']);

  const reports = (await j.requests()).filter((request) => request.parts.some((part) => part.content?.includes('SubmitFormData')));
  j.check(reports.length === 1, `one report is sent (${reports.length})`);
  const [submitted] = await j.awaitRequests('/tindra/graphql/', 'SubmitFormData', 'multipart SubmitFormData');
  const names = submitted.parts.map((part) => part.name);
  j.check(names.at(-1) === 'graphql', `the operation is the last part (${names})`);
  const pictures = submitted.parts.filter((part) => part.name !== 'graphql');
  j.check(pictures.length === 1, `one picture part (${names})`);
  j.check(pictures[0].contentType === 'image/jpeg' && Buffer.from(pictures[0].base64, 'base64').subarray(0, 2).toString('hex') === 'ffd8',
    `the picture is sent as JPEG (${pictures[0].contentType})`);
  j.check(submitted.host.startsWith('halvane.localhost:'), `sent on the tenant's host (${submitted.host})`);
  const operation = JSON.parse(submitted.parts.at(-1).content);
  j.check(operation.query.startsWith('mutation SubmitFormData('), 'the operation is SubmitFormData');
  j.check(JSON.stringify(operation.variables).includes(pictures[0].name), 'the photo component names its part');
  j.check(JSON.stringify(operation.variables).includes('Weekly check'), 'the title is submitted');
  j.check(JSON.stringify(operation.variables).includes('rq:thing:1'), 'for the thing');
  const left = j.sqlite('Documents/Model.sqlite', 'select count(*) as n from FormDraft')[0].n;
  j.check(left === 0, `the draft is deleted once the form is sent (${left} left)`);

  // A form whose labels have spaces, filled through the front alone: rows
  // named by label (in quotes) or by name, a text typed over another, a
  // field emptied with "", a switch turned on.
  await j.step(`open ${visitLink}`, [`link accepted: ${visitLink}`]);
  await j.shown('screen PXFormViewController "Site visit"');
  await j.step('type "Inspector note" All good', ['type "Inspector note" "All good"']);
  await j.step('type note Seal checked', ['type note "Seal checked"']);
  await j.step('type "Work done" Valve cleaned', ['type "Work done" "Valve cleaned"']);
  await j.step('type parts O-ring', ['type parts "O-ring"']);
  await j.step('type "Spare parts" ""', ['type "Spare parts" ""']);
  await j.step('switch "Leak found" on', ['switch "Leak found" on']);
  await j.step('tap Send', ['tap Send', /^alert "Send the report" /]);
  await j.step('tap Send', ['tap Send', 'dismiss NavigationController']);
  const visit = (await j.awaitRequests('/tindra/graphql/', 'SubmitFormData', 'SubmitFormData of both forms', 2)).at(-1);
  const { variables } = JSON.parse(visit.parts.find((part) => part.name === 'graphql')?.content ?? visit.body);
  j.check(variables.formTemplateId === 'F3', `the visit is sent (${variables.formTemplateId})`);
  const sent = Object.fromEntries(variables.data.map((datum) => [datum.name, datum]));
  j.check(sent.note?.stringValue === 'Seal checked', `the note is the text typed last (${JSON.stringify(sent.note)})`);
  j.check(sent.work?.stringValue === 'Valve cleaned', `the paragraph is sent (${JSON.stringify(sent.work)})`);
  j.check(!sent.parts?.stringValue, `the emptied field sends no text (${JSON.stringify(sent.parts)})`);
  j.check(sent.leak?.boolValue === true, `the switch is on (${JSON.stringify(sent.leak)})`);
  await j.quit();
}
