// The journeys' data set on the loopback platform, and what each journey
// starts from: its session with the data set loaded, an Info file pointing
// at it, the camera's frames drawn by quorb-render, a photo to pick.
//
// The data set: a field worker of the tenant "halvane" with a workspace and
// rights; the thing "Pump" paired with the tag 4abcdefgh, whose frames the
// camera films, and "Valve" with 4bbbbbbbb; the code 5abcdefgh not paired
// with any thing; the cover
// page's files (tests/peers/fixtures/scan-road.json) and the form template
// "F1" (tests/peers/fixtures/forms.json), "F2", a report without a
// signature, and "F3", a site visit.

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

export const user = { email: 'user@halvane.test', password: 'secret' };
export const pairedCode = '4abcdefgh';
export const untaggedCode = '5abcdefgh';
// A second paired thing, "Valve".
export const valveCode = '4bbbbbbbb';

export const workspace = { id: 'rq:workspace:1', name: 'North plant' };

export const me = {
  id: 'rq:user:halvane#42', externalId: null, firstName: 'Ada', lastName: 'Lovelace', email: user.email,
  phone: null, country: 'GB', disabled: false, verified: true,
  organization: { name: 'Halvane', avatar: null }, avatar: null, labels: [],
  workspaceRoles: [{
    user: { id: 'rq:user:halvane#42', email: user.email }, workspace,
    roles: [{ name: 'technician', privileges: { mask: 'ffffffff' } }],
  }],
  roles: [{ name: 'member', privileges: { mask: 'ff' } }],
  additionalProperties: null,
};

// A thing of the thing service, in the workspace.
function thingRecord(id, name, code, attributes) {
  const attribute = (key, value) => ({ key, value, values: [] });
  const by = { nodeId: me.id };
  return {
    __typename: 'Thing', id, name, workspace: { nodeId: workspace.id },
    quorb: code ? { vxcode: code } : null,
    nameAttribute: attribute('rq:name', name), uniqueId: attribute('rq:uniqueId', `U-${id.slice(-1)}`), image: null,
    metadata: { attributes: Object.entries(attributes).map(([key, value]) => attribute(key, value)) },
    labels: [], createdBy: by, creationDate: '2024-01-01T00:00:00.000Z', lastUpdatedBy: by, lastUpdateDate: '2024-01-01T00:00:00.000Z',
  };
}

export const things = [
  thingRecord('rq:thing:1', 'Pump', pairedCode, { serial: 'S-1' }),
  thingRecord('rq:thing:2', 'Valve', '4bbbbbbbb', { serial: 'S-2' }),
  thingRecord('rq:thing:3', 'Compressor', null, { serial: 'S-3' }),
];

// A report form without a signature (the console cannot draw one): a
// mandatory title and photos.
export const reportTemplate = {
  __typename: 'FormTemplate', id: 'F2', name: 'Pump report', title: [{ language: null, value: 'Pump report' }],
  workspace: { nodeId: workspace.id },
  components: [
    { __typename: 'InputText', type: 'INPUT_TEXT', label: [{ language: null, value: 'Title' }], order: 0,
      mandatory: true, readOnly: false, name: 'title', inputTextType: 'TEXT', value: null },
    { __typename: 'ImagePicker', type: 'IMAGE_PICKER', label: [{ language: null, value: 'Photos' }], order: 1,
      mandatory: false, readOnly: false, name: 'photos', sources: ['CAMERA', 'GALLERY'], maxImages: 3, values: null },
  ],
};

// A site visit whose labels have spaces, with a paragraph and a switch:
// what a person fills at the front by label or by name.
export const visitTemplate = {
  __typename: 'FormTemplate', id: 'F3', name: 'Site visit', title: [{ language: null, value: 'Site visit' }],
  workspace: { nodeId: workspace.id },
  components: [
    { __typename: 'InputText', type: 'INPUT_TEXT', label: [{ language: null, value: 'Inspector note' }], order: 0,
      mandatory: true, readOnly: false, name: 'note', inputTextType: 'TEXT', value: null },
    { __typename: 'InputText', type: 'INPUT_TEXT', label: [{ language: null, value: 'Work done' }], order: 1,
      mandatory: true, readOnly: false, name: 'work', inputTextType: 'PARAGRAPH', value: null },
    { __typename: 'InputText', type: 'INPUT_TEXT', label: [{ language: null, value: 'Spare parts' }], order: 2,
      mandatory: false, readOnly: false, name: 'parts', inputTextType: 'TEXT', value: null },
    { __typename: 'Checkbox', type: 'CHECKBOX', label: [{ language: null, value: 'Leak found' }], order: 3,
      mandatory: false, readOnly: false, name: 'leak', value: null },
  ],
};

export const data = {
  identity: { username: user.email, password: user.password },
  fixtures: { user: { me }, thing: { things } },
  formTemplates: { F2: reportTemplate, F3: visitTemplate },
  // Scenarios by code, the cover page's files, the form templates.
  load: ['scan-road', 'forms'],
};

// A grey PNG of one level: what the camera films once the tag is out of
// the frame.
function greyPNG(width, height, level) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, body) => {
    const head = Buffer.alloc(4);
    head.writeUInt32BE(body.length);
    const typed = Buffer.concat([Buffer.from(type, 'ascii'), body]);
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc(typed));
    return Buffer.concat([head, typed, tail]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bit depth
  header[9] = 0; // grey
  const row = Buffer.concat([Buffer.from([0]), Buffer.alloc(width, level)]);
  const raw = Buffer.concat(Array.from({ length: height }, () => row));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header), chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0)),
  ]);
}

// Draws a tag moving across five frames (quorb-render --sequence, whole
// NV21 frames as pictures), then a frame without it; gives the folder.
export function renderFrames(render, root, code) {
  execFileSync(render, ['--code', code, '--size', '640x480', '--centre', '300,240', '--radius', '100',
    '--sequence', root, code, '--frames', '5', '--nv21'], { stdio: ['ignore', 'ignore', 'pipe'] });
  const folder = path.join(root, code);
  fs.writeFileSync(path.join(folder, '000100.png'), greyPNG(640, 720, 200));
  return folder;
}

// The scenario answer of a paired code: the cover of scan-road.json's
// 4abcdefgh for another thing.
function pairedScenario(code, thing) {
  const road = JSON.parse(fs.readFileSync(new URL('../peers/fixtures/scan-road.json', import.meta.url), 'utf8'));
  const answer = road.scenarios['4abcdefgh'];
  return {
    ...answer,
    quorb: { ...answer.quorb, id: `rq:quorb:${code}`, vxcode: code, image: { href: '{origin}/files/quorb-4abcdefgh.png' } },
    thing: { ...answer.thing, ...thing },
  };
}

// A small PDF file.
const pdf = (title) => `%PDF-1.4\n1 0 obj << /Title (${title}) >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n`;

// The Pump's service book: two submitted reports (the newest today), the
// report PDF the preview downloads, and the thing's stored documents.
function serviceBook(origin) {
  const submitted = (id, date, title) => ({
    __typename: 'FormData', id, creationDate: date, formTemplate: reportTemplate,
    user: { node: { firstName: 'Ada', lastName: 'Lovelace' } },
    data: [{ name: 'title', stringValue: title, intValue: null, floatValue: null, boolValue: null, stringArrayValue: null }],
    links: { link: { href: `${origin}/files/reports/${id.split('#')[1]}.pdf` } },
  });
  // Dated at the moment the data set is loaded: today in the zone the program
  // runs in (it takes this process's zone) at any hour. A fixed hour of UTC
  // falls on the day before or after in other zones at some hours.
  const today = new Date();
  today.setMilliseconds(0);
  const reports = [submitted('rq:formdata#2', today.toISOString(), 'Weekly check'),
    submitted('rq:formdata#1', '2025-03-04T10:00:00.000Z', 'Yearly service')];
  return {
    fixtures: { tindra: { formDatas: { page: { total: reports.length, hasNext: false }, items: reports }, formData: reports[0] } },
    store: {
      folders: [],
      resources: [{ name: '/rq:thing:1/manual.pdf', type: 'application/pdf' }],
      files: {
        '/rq:thing:1/manual.pdf': { content: pdf('Pump manual'), type: 'application/pdf', lastModified: 'Thu, 04 Mar 2021 05:06:07 GMT' },
        '/reports/2.pdf': { content: pdf('Weekly check'), type: 'application/pdf', lastModified: 'Thu, 04 Mar 2021 05:06:07 GMT' },
      },
    },
  };
}

// Loads the data set into the journey's session and gets its files ready;
// `journey.launch(args)` then starts the program on them.
export async function prepare(journey, options) {
  // The store first: the fixture files add the cover page's files to it.
  const book = serviceBook(`http://localhost:${journey.port}/s/${journey.session}`);
  await journey.load({
    ...data, fixtures: { ...data.fixtures, ...book.fixtures }, store: book.store,
    scenarios: { [valveCode]: pairedScenario(valveCode, { id: 'rq:thing:2', name: 'Valve' }) },
  });
  for (const fixture of data.load) await journey.control('load', { fixture });
  const info = journey.writeInfo();
  const frames = path.join(journey.work, 'frames');
  journey.frames = { [pairedCode]: renderFrames(options.render, frames, pairedCode) };
  journey.renderFrames = (code) => {
    journey.frames[code] ??= renderFrames(options.render, frames, code);
    return journey.frames[code];
  };
  journey.photo = options.photo;
  // The program's arguments besides --home: the Info file, the camera's
  // frames of a code (none: no camera), the photo.
  journey.arguments = (args = [], { camera = pairedCode } = {}) => [
    '--info', info, ...(camera ? ['--camera', journey.renderFrames(camera)] : []),
    ...(options.photo ? ['--photo', options.photo] : []), ...args,
  ];
  journey.launch = (args, which) => journey.start(journey.arguments(args, which));
}
