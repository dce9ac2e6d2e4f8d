// The loopback platform's thing service: resolvers over the session's things
// and thing shapes (the fixtures "things" and "thingShapes", records in the
// schema's shape). Lists apply the page, the criteria and the sorts the tests
// use; mutations change the records and answer from them. A criterion or a
// sort this stand-in does not evaluate fails the request rather than being
// ignored.

import { GraphQLError } from 'graphql';

const nameOf = (record) => record.nameAttribute?.value ?? null;

// Whether `record` meets every criterion of `filter` that holds a value.
function matches(record, filter) {
  if (!filter) return true;
  return Object.entries(filter).every(([key, wanted]) => {
    if (wanted === null || wanted === undefined) return true;
    switch (key) {
      case 'AND': return wanted.every((sub) => matches(record, sub));
      case 'OR': return wanted.some((sub) => matches(record, sub));
      case 'id': return record.id === wanted;
      case 'vxcode': return (record.quorb?.vxcode ?? null) === wanted;
      case 'vxcode_exists': return (record.quorb?.vxcode != null) === wanted;
      case 'workspace': return record.workspace?.nodeId === wanted;
      case 'name_like': return (nameOf(record) ?? '').includes(wanted);
      case 'labels_in': return (record.labels ?? []).some((label) => wanted.includes(label));
      default: throw new GraphQLError(`the loopback platform does not evaluate the criterion ${key}`);
    }
  });
}

const sortKeys = {
  name: nameOf,
  uniqueId: (record) => record.uniqueId?.value ?? null,
  creationDate: (record) => record.creationDate ?? null,
};

function compare(a, b) {
  if (a === b) return 0;
  if (a === null) return -1;
  if (b === null) return 1;
  return a < b ? -1 : 1;
}

function sorted(records, sorts) {
  const orders = (sorts ?? []).map((sort) => {
    const entries = Object.entries(sort).filter(([, direction]) => direction !== null);
    if (entries.length !== 1 || !sortKeys[entries[0][0]]) {
      throw new GraphQLError(`the loopback platform does not sort by ${JSON.stringify(sort)}`);
    }
    const [key, direction] = entries[0];
    return { read: sortKeys[key], sign: direction === 'DESC' ? -1 : 1 };
  });
  return [...records].sort((a, b) => {
    for (const { read, sign } of orders) {
      const order = compare(read(a), read(b));
      if (order) return order * sign;
    }
    return 0;
  });
}

// One page of the records that match the query.
function page(records, query) {
  const found = sorted(records.filter((record) => matches(record, query?.filter)), query?.sort);
  const start = query?.page?.start ?? 0;
  const count = query?.page?.count ?? 50;
  return {
    page: { start, total: found.length, totalPages: count ? Math.ceil(found.length / count) : 0, hasNext: start + count < found.length },
    items: found.slice(start, start + count),
  };
}

function attribute(key, value, values = []) {
  return { key, value: value ?? null, values };
}

export function thingRoot(fixtures) {
  fixtures.things ??= [];
  fixtures.thingShapes ??= [];
  const things = fixtures.things;
  const find = (id) => things.find((thing) => thing.id === id);
  // Runs `change` on the thing with `id`; an unknown id answers a null payload.
  const changing = (id, change) => {
    const thing = find(id);
    if (!thing) return null;
    const answer = change(thing);
    thing.lastUpdateDate = new Date().toISOString();
    return answer;
  };
  return {
    thing: ({ id }) => find(id) ?? null,
    things: ({ query }) => page(things, query),
    thingShapes: ({ query }) => page(fixtures.thingShapes, query),
    pairThing: ({ input }) => changing(input.id, (thing) => {
      thing.quorb = { vxcode: input.vxcode };
      return { thing };
    }),
    unpairThing: ({ input }) => changing(input.id, (thing) => {
      thing.quorb = null;
      return { thing };
    }),
    putMetadataAttributeValues: ({ input }) => changing(input.id, (thing) => {
      thing.metadata ??= { attributes: [] };
      const plain = input.values.filter((v) => v.language == null).at(-1);
      const localized = input.values.filter((v) => v.language != null).map((v) => ({ language: v.language, value: v.value }));
      const others = thing.metadata.attributes.filter((a) => a.key !== input.key);
      thing.metadata.attributes = [...others, attribute(input.key, plain?.value, localized)];
      return { item: { __typename: 'Thing', id: thing.id } };
    }),
    removeMetadataAttribute: ({ input }) => changing(input.id, (thing) => {
      thing.metadata.attributes = thing.metadata.attributes.filter((a) => a.key !== input.key);
      return { item: { __typename: 'Thing', id: thing.id } };
    }),
    updateThingImage: ({ input }) => changing(input.id, (thing) => {
      thing.image = attribute(input.imageAttributeKey ?? thing.image?.key ?? 'image', input.value);
      return { image: thing.image };
    }),
    updateThingName: ({ input }) => changing(input.id, (thing) => {
      thing.nameAttribute = attribute(input.nameAttributeKey ?? thing.nameAttribute?.key ?? 'name', input.value);
      thing.name = input.value ?? '';
      return { nameAttribute: thing.nameAttribute };
    }),
    updateThingUniqueId: ({ input }) => {
      const thing = find(input.id);
      if (!thing) return null;
      const holder = things.find((other) => other !== thing && input.value != null
        && other.workspace?.nodeId === thing.workspace?.nodeId && other.uniqueId?.value === input.value);
      if (holder) {
        return new GraphQLError(`unique id ${input.value} is already used in this workspace`, {
          extensions: { type: 'rq:type#resource-conflict-exception', field: 'uniqueId_1_workspace_1' },
        });
      }
      return changing(input.id, () => {
        thing.uniqueId = attribute(input.uniqueIdAttributeKey ?? thing.uniqueId?.key ?? 'uniqueId', input.value);
        return { uniqueId: thing.uniqueId };
      });
    },
    createThing: ({ input }) => {
      const shape = fixtures.thingShapes.find((s) => s.id === input.thingShapeId);
      if (!shape) return null;
      const now = new Date().toISOString();
      const creator = { nodeId: 'rq:user#loopback' };
      const thing = {
        __typename: 'Thing',
        id: `rq:thing#${things.length + 1}-${Date.now()}`,
        name: nameOf(shape) ?? '',
        workspace: { nodeId: input.workspace },
        quorb: input.vxcode != null ? { vxcode: input.vxcode } : null,
        nameAttribute: shape.nameAttribute ?? attribute('name', null),
        uniqueId: null,
        image: shape.image ?? null,
        metadata: { attributes: [] },
        labels: [...(shape.labels ?? [])],
        createdBy: creator,
        creationDate: now,
        lastUpdatedBy: creator,
        lastUpdateDate: now,
      };
      things.push(thing);
      return { thing };
    },
  };
}
