// Checks every GraphQL operation the services library sends, as the C++ code
// assembles it: the dump program prints each operation's service, name, full
// document and typical variables; each document must parse, validate against
// its service's schema, and execute there with its variables.
//
//   node check-operations.mjs DUMP_PROGRAM
//
// Then it makes sure the check itself catches the faults it is there for: a
// fragment appended twice or left out, an undeclared or mistyped variable, a
// 64-bit integer sent as a number, a form value or context of the wrong shape.

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  buildSchema, execute, parse, validate, getNullableType, isListType, isEnumType, isScalarType,
} from 'graphql';
import { withWireScalars } from './scalars.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const schemas = new Map();

function schemaFor(service) {
  if (!schemas.has(service)) {
    const sdl = fs.readFileSync(path.join(here, 'schema', `${service}.graphql`), 'utf8');
    schemas.set(service, withWireScalars(buildSchema(sdl)));
  }
  return schemas.get(service);
}

// A plausible value of every selected field, so execution walks the whole
// selection.
const samples = { String: 'text', ID: 'id-1', Boolean: true, Int: 1, Float: 1.5, Int64: 42n, DateTime: '2024-05-06T07:08:09.010Z', JSON: {} };
function sample(type) {
  const inner = getNullableType(type);
  if (isListType(inner)) return [sample(inner.ofType)];
  if (isEnumType(inner)) return inner.getValues()[0].value;
  if (isScalarType(inner)) return samples[inner.name] ?? 'text';
  return {};
}

// The problems of one operation; empty when it is sound.
export function problems({ service, operationName, query, variables }, schema = schemaFor(service)) {
  let document;
  try {
    document = parse(query);
  } catch (error) {
    return [`does not parse: ${error.message}`];
  }
  const invalid = validate(schema, document);
  if (invalid.length) return invalid.map((e) => e.message);
  const result = execute({
    schema, document, operationName, variableValues: variables ?? {},
    fieldResolver: (source, args, context, info) => sample(info.returnType),
    typeResolver: (value, context, info, type) => schema.getPossibleTypes(type)[0].name,
  });
  return (result.errors ?? []).map((e) => e.message);
}

function expectFailure(label, operation, schema) {
  if (problems(operation, schema).length === 0) {
    console.error(`the check accepts ${label}`);
    return 1;
  }
  return 0;
}

// Faulty copies of the dumped operations that the check must reject.
function selfTest(operations) {
  const withFragment = operations.find((o) => o.query.includes('}fragment '));
  const fragment = withFragment.query.slice(withFragment.query.indexOf('}fragment ') + 1);
  const register = operations.find((o) => o.operationName === 'RegisterInstallation' && o.variables.token);
  const scenario = operations.find((o) => o.operationName === 'MatchingScenario' && o.variables.location);
  const resolved = operations.find((o) => o.operationName === 'ResolvedFormTemplate');
  const submit = operations.find((o) => o.operationName === 'SubmitFormData' && o.variables.data.length);
  const int64Schema = withWireScalars(buildSchema('scalar Int64\ntype Query { page(total: Int64!): Boolean }'));
  const int64Query = { operationName: 'Page', query: 'query Page($total: Int64!) {\n  page(total: $total)\n}' };

  let failures = 0;
  failures += expectFailure('a fragment appended twice', { ...withFragment, query: withFragment.query + fragment });
  failures += expectFailure('a fragment left out', { ...withFragment, query: withFragment.query.slice(0, -fragment.length) });
  failures += expectFailure('an undeclared variable', { ...register, query: register.query.replace(', $token: Token', '') });
  failures += expectFailure('a variable declared with another type',
    { ...register, query: register.query.replace('$deviceId: String!', '$deviceId: Int!') });
  failures += expectFailure('a token type that is no enumeration value', { ...register, variables: { ...register.variables, tokenType: 'apns' } });
  failures += expectFailure('a latitude sent as text',
    { ...scenario, variables: { ...scenario.variables, location: { ...scenario.variables.location, lat: '45.1' } } });
  failures += expectFailure('a date sent as a number', { ...scenario, variables: { ...scenario.variables, date: 1700000000 } });
  failures += expectFailure('a JSON value sent as text', { ...scenario, variables: { ...scenario.variables, context: 'text' } });
  failures += expectFailure('a template context without its thing', { ...resolved, variables: { ...resolved.variables, context: {} } });
  failures += expectFailure('a form value of the wrong type',
    { ...submit, variables: { ...submit.variables, data: [{ name: 'pressure', floatValue: '1.5' }] } });
  failures += expectFailure('a 64-bit integer sent as a number', { ...int64Query, variables: { total: 5 } }, int64Schema);
  if (problems({ ...int64Query, variables: { total: '5' } }, int64Schema).length) {
    console.error('the check rejects a 64-bit integer sent as decimal text');
    failures += 1;
  }
  return failures;
}

const [dumpProgram] = process.argv.slice(2);
if (!dumpProgram) {
  console.error('usage: node check-operations.mjs DUMP_PROGRAM');
  process.exit(2);
}
const operations = JSON.parse(execFileSync(dumpProgram, { encoding: 'utf8' }));
let failed = 0;
for (const operation of operations) {
  const found = problems(operation);
  const label = `${operation.service} ${operation.operationName}`;
  if (found.length) {
    failed += 1;
    console.error(`FAIL ${label}:\n  ${found.join('\n  ')}`);
  } else {
    console.log(`ok   ${label}`);
  }
}
const selfTestFailures = selfTest(operations);
console.log(`${operations.length - failed} passed, ${failed + selfTestFailures} failed`);
process.exit(failed + selfTestFailures ? 1 : 0);
