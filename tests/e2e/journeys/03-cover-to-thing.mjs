// Cover to thing: the scanned thing's cover offers its options (the user
// manages the workspace's things), "See the thing" opens the thing's screen,
// fetched by id; in edit mode an attribute is added, then renamed (the new
// key put, then the old one removed, in that order); the screen is closed
// back to the scan page; opened again, it shows the renamed attribute.
import { pairedCode, things } from '../dataset.mjs';
import { signIn, scanned } from '../steps.mjs';

const thing = things[0];
const row = (name) => new RegExp(`^ {8}label "${name}" id=nameLabel$`);

export default async function (j) {
  await j.launch();
  await signIn(j);
  await scanned(j, pairedCode);
  // The user was asked for with the workspaces and roles the rights come from.
  const [me] = (await j.operations()).filter((operation) => operation.operationName === 'Me');
  j.check(me && me.variables.withWorkspaces === true && me.variables.withRoles === true,
    `Me asks for the workspaces and roles (${JSON.stringify(me?.variables)})`);

  // The options of the cover: unpair and see the thing.
  await j.step('tap optionsButton', ['tap optionsButton', 'present ActionMenuViewController']);
  await j.step('screen', ['screen ActionMenuViewController', /^ {2}label "Unpair the thing"$/, /^ {2}label "See the thing"$/]);
  await j.step('tap See the thing', ['dismiss ActionMenuViewController', 'present NavigationController']);
  await j.shown('S-1');
  await j.step('screen', [`screen ThingViewController "${thing.name}"`, /^bar \[icon_close\] \| Pump \| \[Edit\]$/, row('serial')]);
  const [fetched] = (await j.operations()).filter((operation) => operation.operationName === 'GetThingById');
  j.check(fetched, 'a GetThingById query');
  j.check(fetched.variables.id === thing.id, `the thing fetched by its id (${JSON.stringify(fetched.variables)})`);
  j.check(fetched.host.startsWith('halvane.localhost:'), `GetThingById on the tenant's host (${fetched.host})`);

  // Edit: a new attribute from the button at the end of the list.
  await j.step('tap Edit', ['tap Edit']);
  await j.step('scroll', ['scroll to the end', /^bar \[icon_close\] \| Pump \| \[Done\]$/, /^ {2}table \(editing\)/, /^ {8}button "Add an attribute"/]);
  await j.step('tap Add an attribute', ['tap Add an attribute', 'push EditAttributeViewController "Add an attribute"']);
  await j.step('type Key size', ['type Key "size"']);
  await j.step('type Value 40', ['type Value "40"']);
  await j.step('tap Save', ['tap Save', 'pop EditAttributeViewController']);
  await j.shown('label "size" id=nameLabel');

  // Renamed from its row: the new key put, then the old one removed.
  await j.step('tap size', ['tap size', 'push EditAttributeViewController "size"']);
  await j.step('screen', [/^ {8}field "Key" text="size"/, /^ {8}field "Value" text="40"/]);
  await j.step('type Key size_mm', ['type Key "size_mm"']);
  await j.step('tap Save', ['tap Save', 'pop EditAttributeViewController']);
  await j.shown('label "size_mm" id=nameLabel');
  const from = j.mark();
  await j.step('screen', [row('serial'), row('size_mm')]);
  j.refuteFrom(from, row('size'), 'the old key is gone from the screen');

  const changes = (await j.operations()).filter((operation) => /MetadataAttribute/.test(operation.operationName ?? ''));
  const sent = changes.map((operation) => `${operation.operationName} ${operation.variables.key}`);
  j.check(JSON.stringify(sent) === JSON.stringify([
    'PutMetadataAttributeValues size', 'PutMetadataAttributeValues size_mm', 'RemoveMetadataAttribute size',
  ]), `the attribute put, then renamed as a put and a remove, in that order (${JSON.stringify(sent)})`);
  for (const change of changes) {
    j.check(change.variables.id === thing.id, `${change.operationName} for the thing (${change.variables.id})`);
    j.check(change.host.startsWith('halvane.localhost:'), `${change.operationName} on the tenant's host (${change.host})`);
  }
  const { values } = changes[1].variables;
  j.check(values.length === 1 && values[0].value === '40' && values[0].language == null,
    `the renamed attribute keeps its value (${JSON.stringify(values)})`);

  // Done, then closed: back on the scan page, its cover parked.
  await j.step('tap Done', ['tap Done']);
  await j.step('tap closeButton', ['dismiss NavigationController']);
  await j.step('screen', ['screen SwipeNavigationViewController', `cover ${pairedCode} parked`]);

  // Opened again, the thing comes from the platform with the renamed attribute.
  await j.step('tap optionsButton', ['present ActionMenuViewController']);
  await j.step('tap See the thing', ['dismiss ActionMenuViewController', 'present NavigationController']);
  await j.shown('section 3 "Attributes" rows=2');
  const again = j.mark();
  await j.step('scroll', ['scroll to the end', `screen ThingViewController "${thing.name}"`, row('serial'), row('size_mm')]);
  j.refuteFrom(again, row('size'), 'the old key is gone on the platform');
  const fetches = (await j.operations()).filter((operation) => operation.operationName === 'GetThingById');
  j.check(fetches.length === 2, `the thing fetched again (${fetches.length} GetThingById)`);
  await j.step('tap closeButton', ['dismiss NavigationController']);
  await j.quit();
}
