// The platform's custom GraphQL scalars, accepting only their wire forms, so
// that a request carrying a value in another form fails as on the platform.

import { GraphQLError, Kind, isScalarType, isSpecifiedScalarType } from 'graphql';

const text = (name) => ({
  parseValue(value) {
    if (typeof value !== 'string') throw new GraphQLError(`${name} takes a string, not ${JSON.stringify(value)}`);
    return value;
  },
  parseLiteral(node) {
    if (node.kind !== Kind.STRING) throw new GraphQLError(`${name} takes a string literal`);
    return node.value;
  },
  serialize: (value) => String(value),
});

// 64-bit integers travel as decimal text in requests and as numbers in answers.
const int64 = {
  parseValue(value) {
    if (typeof value !== 'string' || !/^-?\d+$/.test(value)) {
      throw new GraphQLError(`Int64 takes decimal digits in a string, not ${JSON.stringify(value)}`);
    }
    const number = BigInt(value);
    if (number < -(2n ** 63n) || number >= 2n ** 63n) throw new GraphQLError(`Int64 out of range: ${value}`);
    return number;
  },
  parseLiteral(node) {
    if (node.kind !== Kind.STRING && node.kind !== Kind.INT) throw new GraphQLError('Int64 takes an integer literal');
    return BigInt(node.value);
  },
  serialize: (value) => Number(value),
};

// "yyyy-MM-dd'T'HH:mm:ss.SSSXXXXX" or the same without milliseconds.
const dateForm = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{3})?(Z|[+-]\d{2}:\d{2}(:\d{2})?)$/;
const dateTime = {
  parseValue(value) {
    if (typeof value !== 'string' || !dateForm.test(value)) {
      throw new GraphQLError(`DateTime takes a date text, not ${JSON.stringify(value)}`);
    }
    return value;
  },
  parseLiteral(node) {
    if (node.kind !== Kind.STRING || !dateForm.test(node.value)) throw new GraphQLError('DateTime takes a date text');
    return node.value;
  },
  serialize: (value) => value,
};

// The free JSON value: an array or an object, never a bare scalar.
const json = {
  parseValue(value) {
    if (value === null || typeof value !== 'object') {
      throw new GraphQLError(`JSON takes an array or an object, not ${JSON.stringify(value)}`);
    }
    return value;
  },
  parseLiteral() {
    throw new GraphQLError('JSON is passed as a variable');
  },
  serialize: (value) => value,
};

const forms = { Int64: int64, DateTime: dateTime, JSON: json };

// Gives every custom scalar of `schema` its wire-form rules.
export function withWireScalars(schema) {
  for (const type of Object.values(schema.getTypeMap())) {
    if (!isScalarType(type) || isSpecifiedScalarType(type)) continue;
    Object.assign(type, forms[type.name] ?? text(type.name));
  }
  return schema;
}
