// A loopback stand-in for the platform, for integration tests.
//
//   node platform-server.mjs start STATE_DIR   starts a server in the background,
//                                               writes STATE_DIR/port and pid
//   node platform-server.mjs stop STATE_DIR    stops it
//   node platform-server.mjs serve STATE_DIR [--port N]   runs it in the foreground
//                                               (on port N when given)
//
// It listens on 127.0.0.1 only, on a free port. Each test works in its own
// session: the base URL it gives the code under test is
// http://%@localhost:PORT/s/SESSION/, so tests running side by side never
// see each other's requests, answers or faults (libcurl resolves any
// "*.localhost" host to loopback, so tenant sub-domains reach it too).
// Paths without that prefix are the session "default".
//
// Under a session:
//   /SERVICE/graphql/  executes the request against tests/peers/schema/SERVICE.graphql,
//                      root fields answered from the session's fixtures; a
//                      multipart body carries the operation in its "graphql" part;
//                      the thing service answers from resolvers over the
//                      fixtures "things" and "thingShapes" (thing-platform.mjs);
//                      "vop" is the installation service, "tindra" the form service,
//                      "lumbo" the application service, "zarnet" the in-app message service
//   /auth/realms/REALM/protocol/openid-connect/token|logout   the identity server's forms
//   any path           a scripted answer, when one is set for it
//
// Control, as JSON over HTTP:
//   POST /control/SESSION/fixtures  {"service": "vop", "data": {"rootField": value}}
//   POST /control/SESSION/script    {"path": "/user/graphql/", "status": 500, "body": "...",
//                                    "json": {...}, "headers": {...}, "delay": ms, "times": n}
//                                   (times absent: every request)
//   POST /control/SESSION/identity  {"username", "password", "tokens": {...}, "refreshError": "...",
//                                    "refreshTokens": {...}, "delays": {"password": ms, "refresh_token": ms}}
//                                   (refreshTokens: a renewal's tokens, when they differ from a sign-in's;
//                                   delays: how long each grant's answer waits, read when it comes)
//                                   "people": [{"username", "password", "tokens", "refreshTokens", "me"}]
//                                   signs in more than one person: each person's credentials give
//                                   their tokens (a renewal of their refresh token, their
//                                   refreshTokens), and the user service's "me" answers the
//                                   person whose access token the request's bearer carries
//   GET  /control/SESSION/requests  every request received: method, path, host, headers,
//                                   body, form, parts (with "content" as text and "base64"),
//                                   at (when it came, in ms since 1970)
//   POST /control/SESSION/scenarios {"CODE": answer | null | {"errorType", "message"}}
//                                   matchingScenario's answers by scanned code; any
//                                   other code gets "rq:type#quorb-not-recognize-exception"
//   POST /control/SESSION/store     {"folders": [...], "resources": [...], "files": {NAME: {...}}}
//                                   the file store's listing (resources are filled in
//                                   from their name) and the files served under /files/
//   GET  /control/SESSION/calls     the arguments each fixture-driven resolver got:
//                                   [{"field", "args"}]
//   POST /control/SESSION/hold      {"path"}: requests to the path wait, unanswered,
//   POST /control/SESSION/release   {"path"}: until released (then answered as usual);
//                                   {"path", "grant"}: only the identity's token requests of that grant
//   POST /control/SESSION/templates {ID: template}: form templates resolvedFormTemplate answers
//   POST /control/SESSION/await     {"path", "contains", "count", "timeout"}: answers the
//                                   requests to the path whose body (or parts) holds the
//                                   text once there are "count" (default 1) of them, or
//                                   408 after "timeout" ms (default 60000)
//   POST /control/SESSION/load      {"fixture": NAME}: the scenarios, store files and
//                                   form templates of fixtures/NAME.json (the session
//                                   "default" starts with fixtures/scan-road.json and
//                                   fixtures/forms.json)
//
// A script with "close": true closes the connection without an answer.
// Texts "{origin}" in scenario answers become the session's own address.
// POST /api/event-collector/v1/event answers 200 (the event collector).
//
// Fixture-driven resolvers answer root fields that have no fixture of their
// own: scenario matchingScenario; user authenticateUser (the identity's
// credentials give its tokens and the fixture "me"); store resources,
// storeResource (keeps the uploaded part as a file), moveResource and
// deleteResource; form resolvedFormTemplate (the session's form templates by
// id, from fixture files), formDatas (pages of the fixture "formDataItems")
// and submitFormData (records its input and the names of the file parts,
// answers a new form data id). /files/NAME and
// the store address store/data/BUCKET/name[/workspace/ID]NAME serve the
// session's files with "Last-Modified", 304 for a matching
// "If-Modified-Since", 404 for an unknown name. A file is
// {"content" or "base64", "lastModified" (an HTTP date), "type"}.

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildSchema, execute, parse, validate, GraphQLError } from 'graphql';
import { withWireScalars } from './scalars.mjs';
import { thingRoot } from './thing-platform.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const serviceSchemas = { vop: 'installation', scenario: 'scenario', tindra: 'form', lumbo: 'application', zarnet: 'appmessage' };
const schemas = new Map();

function schemaFor(service) {
  const name = serviceSchemas[service] ?? service;
  if (!schemas.has(name)) {
    const file = path.join(here, 'schema', `${name}.graphql`);
    schemas.set(name, fs.existsSync(file) ? withWireScalars(buildSchema(fs.readFileSync(file, 'utf8'))) : null);
  }
  return schemas.get(name);
}

const sessions = new Map();
function session(id) {
  if (!sessions.has(id)) {
    sessions.set(id, {
      fixtures: {}, scripts: new Map(), identity: {}, requests: [],
      scenarios: {}, store: { folders: [], resources: [], files: {} }, calls: [], held: new Map(), formTemplates: {}, awaiting: [],
    });
    if (id === 'default') {
      loadFixture(sessions.get(id), 'scan-road');
      loadFixture(sessions.get(id), 'forms');
    }
  }
  return sessions.get(id);
}

// Adds a fixture file's scenarios, store files and form templates to a session.
function loadFixture(state, name) {
  if (!/^[A-Za-z0-9_-]+$/.test(name ?? '')) return false;
  const file = path.join(here, 'fixtures', `${name}.json`);
  if (!fs.existsSync(file)) return false;
  const fixture = JSON.parse(fs.readFileSync(file, 'utf8'));
  state.scenarios = { ...state.scenarios, ...(fixture.scenarios ?? {}) };
  state.store.files = { ...state.store.files, ...(fixture.files ?? {}) };
  state.formTemplates = { ...state.formTemplates, ...(fixture.formTemplates ?? {}) };
  return true;
}

// A quoted name or file name of a form-data part: a quote and line breaks
// travel percent-encoded.
function formDataText(text) {
  return text.replace(/%22/g, '"').replace(/%0D/g, '\r').replace(/%0A/g, '\n');
}

// Multipart form-data: the parts in order with their name, file name, type and content.
function parseMultipart(body, contentType) {
  const match = /boundary=(?:"([^"]+)"|([^;]+))/i.exec(contentType ?? '');
  if (!match) return [];
  const delimiter = Buffer.from(`--${match[1] ?? match[2]}`);
  const parts = [];
  let start = body.indexOf(delimiter);
  while (start !== -1) {
    const next = body.indexOf(delimiter, start + delimiter.length);
    if (next === -1) break;
    const chunk = body.subarray(start + delimiter.length + 2, next - 2);
    const headerEnd = chunk.indexOf('\r\n\r\n');
    if (headerEnd !== -1) {
      const head = chunk.subarray(0, headerEnd).toString('utf8');
      const disposition = /content-disposition:([^\r\n]*)/i.exec(head)?.[1] ?? '';
      const filename = /\bfilename="([^"]*)"/.exec(disposition)?.[1];
      parts.push({
        name: formDataText(/\bname="([^"]*)"/.exec(disposition)?.[1] ?? ''),
        filename: filename === undefined ? null : formDataText(filename),
        contentType: /content-type:\s*([^\r\n]*)/i.exec(head)?.[1] ?? null,
        headers: head.split('\r\n').map((line) => line.slice(0, line.indexOf(':')).trim().toLowerCase()),
        content: chunk.subarray(headerEnd + 4).toString('utf8'),
        // The exact bytes, for binary parts.
        base64: chunk.subarray(headerEnd + 4).toString('base64'),
      });
    }
    start = next;
  }
  return parts;
}

function send(response, status, body, headers = {}) {
  const text = typeof body === 'string' ? body : JSON.stringify(body);
  response.writeHead(status, { 'Content-Type': 'application/json', ...headers });
  response.end(text);
}

// The file store's view of one stored file: what a listing or a mutation
// answers, filled in from its name and its file.
function storedResource(state, origin, entry) {
  const name = entry.name ?? '/file';
  const file = state.store.files[name];
  const basename = name.slice(name.lastIndexOf('/') + 1);
  return {
    id: `rq:resource:halvane:${name}`, basename, extension: basename.includes('.') ? basename.slice(basename.lastIndexOf('.') + 1) : '',
    size: file ? Buffer.byteLength(file.content ?? '') : 0, displaySize: '1 KB', md5: 'd41d8cd98f00b204e9800998ecf8427e',
    creationDate: '2021-03-04T05:06:07.000Z', lastUpdateDate: '2021-03-04T05:06:07.000Z',
    link: { href: `${origin}/files${encodeURI(name).replace(/[?#]/g, encodeURIComponent)}` }, type: null, metadata: { attributes: [] },
    bucket: { name: 'document' }, ...entry, name,
  };
}

// Root fields answered from the session's scenarios and store.
function resolvers(state, context) {
  const call = (field, args) => state.calls.push({
    field, args: JSON.parse(JSON.stringify(args, (_key, value) => (typeof value === 'bigint' ? String(value) : value))),
  });
  const found = (id) => state.store.resources.findIndex((entry) => storedResource(state, context.origin, entry).id === id);
  const notFound = { errorType: 'rq:type#resource-not-found-exception', message: 'no such resource' };
  return {
    scenario: {
      matchingScenario: (args) => {
        call('matchingScenario', args);
        const code = args.context?.vxcode;
        if (!Object.hasOwn(state.scenarios, code)) {
          return { errorType: 'rq:type#quorb-not-recognize-exception', message: `quorb ${code} is not recognized` };
        }
        const answer = state.scenarios[code];
        return answer && JSON.parse(JSON.stringify(answer).replaceAll('{origin}', context.origin));
      },
    },
    user: {
      // The identity's credentials sign in; the user is the fixture "me".
      authenticateUser: (args) => {
        call('authenticateUser', { input: { email: args.input.email } });
        const config = state.identity;
        const person = personSigningIn(state, args.input.email, args.input.password);
        if (!person && (args.input.email !== (config.username ?? 'user@halvane.test') || args.input.password !== (config.password ?? 'secret'))) {
          return { errorType: 'rq:type#bad-credentials-exception', message: 'Invalid user credentials' };
        }
        const tokens = { access_token: 'access-1', refresh_token: 'refresh-1', expires_in: 300, ...(config.tokens ?? {}), ...(person?.tokens ?? {}) };
        return {
          user: person ? person.me : (state.fixtures.user?.me ?? null),
          auth: { accessToken: tokens.access_token, refreshToken: tokens.refresh_token, expiresIn: tokens.expires_in },
        };
      },
    },
    store: {
      resources: (args) => {
        call('resources', args);
        const resources = state.store.resources.map((entry) => storedResource(state, context.origin, entry));
        return {
          page: { start: args.query?.page?.start ?? 0, total: resources.length, totalPages: 1, hasNext: false },
          folders: state.store.folders, resources,
        };
      },
      storeResource: (args) => {
        call('storeResource', args);
        const part = context.parts.find((candidate) => candidate.name === args.input.partName);
        if (!part) return { errorType: 'rq:type#bad-request-exception', message: 'no file part' };
        const name = (part.filename ?? '').startsWith('/') ? part.filename : `/${part.filename ?? ''}`;
        state.store.files[name] = { content: part.content, lastModified: new Date().toUTCString() };
        state.store.resources = state.store.resources.filter((entry) => entry.name !== name);
        state.store.resources.push({ name, type: part.contentType });
        return { resource: storedResource(state, context.origin, { name }) };
      },
      moveResource: (args) => {
        call('moveResource', args);
        const index = found(args.input.id);
        if (index < 0) return notFound;
        const entry = state.store.resources[index];
        const name = args.input.targetName;
        if (state.store.files[entry.name]) {
          state.store.files[name] = state.store.files[entry.name];
          delete state.store.files[entry.name];
        }
        const { basename, link, ...kept } = entry;
        state.store.resources[index] = { ...kept, name, id: storedResource(state, context.origin, entry).id };
        return { resource: storedResource(state, context.origin, state.store.resources[index]) };
      },
      deleteResource: (args) => {
        call('deleteResource', args);
        const index = found(args.input.id);
        if (index < 0) return notFound;
        const [entry] = state.store.resources.splice(index, 1);
        return { resource: storedResource(state, context.origin, entry) };
      },
    },
    tindra: {
      // Pages of the submitted forms kept under the fixture "formDataItems"
      // (a test that sets "formDatas" itself answers every page with it);
      // a page's start counts pages.
      formDatas: (args) => {
        call('formDatas', args);
        const items = state.fixtures.tindra?.formDataItems ?? [];
        const count = args.query?.page?.count ?? 50;
        const start = args.query?.page?.start ?? 0;
        const first = start * count;
        return { page: { start, total: items.length, hasNext: first + count < items.length }, items: items.slice(first, first + count) };
      },
      // The session's form templates by id (tests may still set a fixture).
      resolvedFormTemplate: (args) => {
        call('resolvedFormTemplate', args);
        return state.formTemplates[args.id] ?? null;
      },
      submitFormData: (args) => {
        call('submitFormData', { ...args, parts: context.parts.filter((part) => part.name !== 'graphql').map((part) => part.name) });
        return { formData: { id: `rq:formdata#${state.calls.length}` } };
      },
    },
  };
}

// A stored file: its content with "Last-Modified", 304 when the copy asked
// about is as recent, 404 for an unknown name.
function serveFile(state, request, response, name) {
  const file = state.store.files[name];
  if (!file) return send(response, 404, { error: 'not found' });
  const lastModified = file.lastModified ?? 'Thu, 04 Mar 2021 05:06:07 GMT';
  const since = request.headers['if-modified-since'];
  if (since && Date.parse(since) >= Date.parse(lastModified)) {
    response.writeHead(304, { 'Last-Modified': lastModified });
    return response.end();
  }
  response.writeHead(200, { 'Content-Type': file.type ?? 'application/octet-stream', 'Last-Modified': lastModified });
  return response.end(file.base64 !== undefined ? Buffer.from(file.base64, 'base64') : (file.content ?? ''));
}

// Executes one GraphQL request: root fields come from the fixtures, the rest
// follows the schema (so __typename, nullability and @include are real).
async function graphql(state, service, request, context) {
  const schema = schemaFor(service);
  if (!schema) return [404, { errors: [{ message: `no schema for service ${service}` }] }];
  let document;
  try {
    document = parse(request.query ?? '');
  } catch (error) {
    return [400, { errors: [{ message: error.message }] }];
  }
  const problems = validate(schema, document);
  if (problems.length) return [400, { errors: problems.map((e) => ({ message: e.message })) }];
  const fixtures = { ...(resolvers(state, context)[service] ?? {}), ...(state.fixtures[service] ?? {}) };
  // "me" is whoever the bearer signs in, when the identity knows them.
  const person = service === 'user' ? personOfBearer(state, context.authorization) : undefined;
  if (person?.me) fixtures.me = person.me;
  const result = await execute({
    schema,
    document,
    operationName: request.operationName || undefined,
    variableValues: request.variables ?? undefined,
    // The thing service answers through resolvers over its fixtures.
    rootValue: service === 'thing' ? thingRoot(fixtures) : fixtures,
    fieldResolver: (source, args, _context, info) => {
      let value = source?.[info.fieldName];
      if (typeof value === 'function') value = value(args);
      if (value && typeof value === 'object' && value.errorType !== undefined && value.message !== undefined) {
        return new GraphQLError(value.message, { extensions: { type: value.errorType, ...(value.extensions ?? {}) } });
      }
      return value;
    },
    typeResolver: (value) => value?.__typename,
  });
  return [200, JSON.parse(JSON.stringify(result))];
}

// The person of the identity's "people" whose credentials these are, or
// whose tokens hold the refresh token or the request's bearer.
const personSigningIn = (state, username, password) =>
  (state.identity.people ?? []).find((person) => person.username === username && person.password === password);
const personHolding = (state, key, value) => (state.identity.people ?? []).find((person) =>
  value !== undefined && [person.tokens?.[key], person.refreshTokens?.[key]].includes(value));
const personOfBearer = (state, authorization) =>
  personHolding(state, 'access_token', /^Bearer (.+)$/.exec(authorization ?? '')?.[1]);

function identity(state, action, form) {
  const config = state.identity;
  const tokens = {
    access_token: 'access-1', refresh_token: 'refresh-1', expires_in: 300, refresh_expires_in: 1800, ...(config.tokens ?? {}),
  };
  if (action === 'logout') return [204, ''];
  if (form.grant_type === 'password') {
    const person = personSigningIn(state, form.username, form.password);
    if (person) return [200, { ...tokens, ...person.tokens }];
    if (form.username === (config.username ?? 'user@halvane.test') && form.password === (config.password ?? 'secret')) {
      return [200, tokens];
    }
    return [401, { error: 'invalid_grant', error_description: 'Invalid user credentials' }];
  }
  if (form.grant_type === 'refresh_token') {
    if (config.refreshError) return [400, { error: 'invalid_grant', error_description: config.refreshError }];
    const person = personHolding(state, 'refresh_token', form.refresh_token);
    if (person) return [200, { ...tokens, ...person.tokens, ...(person.refreshTokens ?? {}) }];
    return [200, { ...tokens, ...(config.refreshTokens ?? {}) }];
  }
  return [400, { error: 'unsupported_grant_type', error_description: 'Unsupported grant type' }];
}

// What a hold is kept under: the path, and the grant when only the token
// requests of one grant wait.
const heldKey = (path, grant) => (grant ? `${path}#${grant}` : path);

// Answers once the session holds enough matching requests (checked again
// at each request it records), or 408 at the bound.
function awaitRequests(state, input, response) {
  const wanted = input.count ?? 1;
  const holds = (request) => request.path === input.path && (input.contains === undefined
    || request.body.includes(input.contains) || request.parts.some((part) => part.content.includes(input.contains)));
  let timer;
  const check = () => {
    const found = state.requests.filter(holds);
    if (found.length < wanted) return false;
    clearTimeout(timer);
    state.awaiting = state.awaiting.filter((other) => other !== check);
    send(response, 200, found);
    return true;
  };
  if (check()) return undefined;
  state.awaiting.push(check);
  timer = setTimeout(() => {
    state.awaiting = state.awaiting.filter((other) => other !== check);
    send(response, 408, state.requests.filter(holds));
  }, input.timeout ?? 60000);
  return undefined;
}

async function handle(request, response, body) {
  const url = new URL(request.url, 'http://localhost');
  const control = /^\/control\/([^/]+)\/(fixtures|script|identity|requests|scenarios|store|calls|hold|release|load|templates|await)$/
    .exec(url.pathname);
  if (control) {
    const state = session(control[1]);
    const input = body.length ? JSON.parse(body.toString('utf8')) : {};
    switch (control[2]) {
      case 'fixtures': state.fixtures[input.service] = { ...(state.fixtures[input.service] ?? {}), ...input.data }; break;
      case 'script': state.scripts.set(input.path, input); break;
      case 'identity': state.identity = input; break;
      case 'requests': return send(response, 200, state.requests);
      case 'scenarios': state.scenarios = { ...state.scenarios, ...input }; break;
      case 'store': state.store = { folders: [], resources: [], files: {}, ...input }; break;
      case 'calls': return send(response, 200, state.calls);
      case 'hold': if (!state.held.has(heldKey(input.path, input.grant))) state.held.set(heldKey(input.path, input.grant), []); break;
      case 'release': {
        const key = heldKey(input.path, input.grant);
        const waiting = state.held.get(key) ?? [];
        state.held.delete(key);
        waiting.forEach((resume) => resume());
        break;
      }
      case 'templates': state.formTemplates = { ...state.formTemplates, ...input }; break;
      case 'await': return awaitRequests(state, input, response);
      case 'load': if (!loadFixture(state, input.fixture)) return send(response, 404, { error: 'no such fixture' }); break;
    }
    return send(response, 200, {});
  }

  // Paths outside /s/SESSION/ belong to the session "default".
  const scoped = /^\/s\/([^/]+)(\/.*)$/.exec(url.pathname) ?? [null, 'default', url.pathname];
  const state = session(scoped[1]);
  const local = scoped[2];
  const contentType = request.headers['content-type'] ?? '';
  const parts = contentType.startsWith('multipart/form-data') ? parseMultipart(body, contentType) : [];
  const form = contentType.startsWith('application/x-www-form-urlencoded')
    ? Object.fromEntries(new URLSearchParams(body.toString('utf8'))) : {};
  state.requests.push({
    method: request.method, path: local, query: url.search, host: request.headers.host, headers: request.headers,
    body: parts.length ? '' : body.toString('utf8'), form, parts, at: Date.now(),
  });
  state.awaiting.forEach((check) => check());

  const held = state.held.get(local) ?? state.held.get(heldKey(local, form.grant_type));
  if (held) await new Promise((resume) => held.push(resume));

  const script = state.scripts.get(local);
  if (script) {
    if (script.times !== undefined && --script.times <= 0) state.scripts.delete(local);
    if (script.delay) await new Promise((resolve) => setTimeout(resolve, script.delay));
    if (script.close) return request.socket.destroy();
    if (script.status !== undefined || script.body !== undefined || script.json !== undefined) {
      return send(response, script.status ?? 200, script.json !== undefined ? script.json : (script.body ?? ''), script.headers);
    }
  }

  const file = /^\/files(\/.*)$/.exec(local);
  if (file && request.method === 'GET') return serveFile(state, request, response, decodeURIComponent(file[1]));
  // A file's store address: the bucket, "/name", an optional workspace, then the name.
  const stored = /^\/store\/data\/[^/]+\/name(?:\/workspace\/[^/]+)?(\/.*)$/.exec(local);
  if (stored && request.method === 'GET') return serveFile(state, request, response, decodeURIComponent(stored[1]));

  if (local === '/api/event-collector/v1/event' && request.method === 'POST') return send(response, 200, {});

  const auth = /^\/auth\/realms\/([^/]+)\/protocol\/openid-connect\/(token|logout)$/.exec(local);
  if (auth && request.method === 'POST') {
    const delay = state.identity.delays?.[form.grant_type];
    if (delay) await new Promise((resolve) => setTimeout(resolve, delay));
    return send(response, ...identity(state, auth[2], form));
  }

  const endpoint = /^\/([^/]+)\/graphql\/$/.exec(local);
  if (endpoint && request.method === 'POST') {
    let operation;
    try {
      const graphqlPart = parts.find((part) => part.name === 'graphql');
      operation = JSON.parse(graphqlPart ? graphqlPart.content : body.toString('utf8'));
    } catch {
      return send(response, 400, { errors: [{ message: 'body is not JSON' }] });
    }
    // An upload names the part that holds its file; that part comes before
    // the operation, which comes last.
    const partName = operation?.variables?.partName;
    if (parts.length && (parts.at(-1).name !== 'graphql'
        || (partName !== undefined && !parts.slice(0, -1).some((part) => part.name === partName)))) {
      return send(response, 400, { errors: [{ message: 'the file parts must come before the "graphql" part' }] });
    }
    const origin = `http://${request.headers.host}${scoped[1] === 'default' ? '' : `/s/${scoped[1]}`}`;
    return send(response, ...(await graphql(state, endpoint[1], operation, { origin, parts, authorization: request.headers.authorization })));
  }
  return send(response, 404, { error: 'not found' });
}

function serve(stateDir, port = 0) {
  const server = http.createServer((request, response) => {
    const chunks = [];
    request.on('data', (chunk) => chunks.push(chunk));
    request.on('end', () => {
      handle(request, response, Buffer.concat(chunks)).catch((error) => send(response, 500, { error: String(error) }));
    });
  });
  // Idle connections stay open until their client closes them: a journey
  // that ran a program to its end (which holds its process) sends its next
  // request on a kept-alive connection, which this server would have closed
  // after five seconds, failing that request.
  server.keepAliveTimeout = 10 * 60 * 1000;
  // A server left behind by an interrupted run ends on its own.
  const idle = () => setTimeout(() => process.exit(0), 30 * 60 * 1000).unref();
  let timer = idle();
  server.on('request', () => { clearTimeout(timer); timer = idle(); });
  server.listen(port, '127.0.0.1', () => {
    fs.mkdirSync(stateDir, { recursive: true });
    fs.writeFileSync(path.join(stateDir, 'port.tmp'), String(server.address().port));
    fs.renameSync(path.join(stateDir, 'port.tmp'), path.join(stateDir, 'port'));
  });
  process.on('SIGTERM', () => server.close(() => process.exit(0)));
}

async function start(stateDir) {
  fs.mkdirSync(stateDir, { recursive: true });
  await stop(stateDir);
  fs.rmSync(path.join(stateDir, 'port'), { force: true });
  const log = fs.openSync(path.join(stateDir, 'server.log'), 'w');
  const child = spawn(process.execPath, [fileURLToPath(import.meta.url), 'serve', stateDir], {
    detached: true, stdio: ['ignore', log, log],
  });
  fs.writeFileSync(path.join(stateDir, 'pid'), String(child.pid));
  child.unref();
  for (let waited = 0; waited < 10000; waited += 50) {
    if (fs.existsSync(path.join(stateDir, 'port'))) return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error('the platform server did not start; see server.log');
}

async function stop(stateDir) {
  const pidFile = path.join(stateDir, 'pid');
  if (!fs.existsSync(pidFile)) return;
  const pid = Number(fs.readFileSync(pidFile, 'utf8'));
  fs.rmSync(pidFile, { force: true });
  fs.rmSync(path.join(stateDir, 'port'), { force: true });
  try {
    process.kill(pid, 'SIGTERM');
  } catch {
    // already gone
  }
}

const [command, stateDir] = process.argv.slice(2);
if (!stateDir) {
  console.error('usage: platform-server.mjs start|stop|serve STATE_DIR');
  process.exit(2);
}
const portAt = process.argv.indexOf('--port');
const port = portAt > 0 ? Number(process.argv[portAt + 1]) : 0;
if (!Number.isInteger(port) || port < 0 || port > 65535) {
  console.error('--port takes a port number');
  process.exit(2);
}
if (command === 'serve') serve(stateDir, port);
else if (command === 'start') await start(stateDir);
else if (command === 'stop') await stop(stateDir);
else {
  console.error(`unknown command ${command}`);
  process.exit(2);
}
