// Generates the C++ GraphQL units of the services library from their documents
// (services/api/graphql/*.graphql) and the services' schemas (schema/*.graphql),
// one unit per service, as the `units` table below lists them.
//
//   node codegen.mjs          writes the units
//   node codegen.mjs --check  fails when a committed unit differs from what
//                             the documents and schemas give
//
// Document and fragment texts are copied byte for byte into raw string literals.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  Kind, buildSchema, parse, print, validate, visit, typeFromAST, getNamedType,
  isNonNullType, isListType, isEnumType, isInputObjectType, isScalarType, isCompositeType, isAbstractType,
} from 'graphql';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');

// One unit per back-end service. `namespace` is the C++ namespace inside
// plexa (empty for the top-level services).
// `schema` is the service's schema, `documents` the operations and fragments
// the library sends, `output` the path of the unit without its extension,
// `unusedFragments` the fragments that no operation spreads but that belong to
// the unit all the same (validation rejects any other unused fragment).
const units = [
  { name: 'Installation', namespace: '', schema: 'tests/peers/schema/installation.graphql',
    documents: 'services/api/graphql/Installation.graphql', output: 'services/api/InstallationAPI' },
  { name: 'Scenario', namespace: '', schema: 'tests/peers/schema/scenario.graphql',
    documents: 'services/api/graphql/Scenario.graphql', output: 'services/api/ScenarioAPI' },
  { name: 'User', namespace: '', schema: 'tests/peers/schema/user.graphql',
    documents: 'services/api/graphql/User.graphql', output: 'services/api/UserAPI' },
  { name: 'Store', namespace: '', schema: 'tests/peers/schema/store.graphql',
    documents: 'services/api/graphql/Store.graphql', output: 'services/api/StoreAPI' },
  // ThingToSyncFragment is spread by no operation; the peer check validates it
  // in a probe query of its own.
  { name: 'Thing', namespace: 'ThingAPI', schema: 'tests/peers/schema/thing.graphql',
    documents: 'services/api/graphql/Thing.graphql', output: 'services/api/ThingAPI',
    unusedFragments: ['ThingToSyncFragment'] },
  { name: 'Form', namespace: 'FormAPI', schema: 'tests/peers/schema/form.graphql',
    documents: 'services/api/graphql/Form.graphql', output: 'services/api/FormAPI' },
  { name: 'Application', namespace: 'ApplicationAPI', schema: 'tests/peers/schema/application.graphql',
    documents: 'services/api/graphql/Application.graphql', output: 'services/api/ApplicationAPI' },
  { name: 'AppMessage', namespace: 'AppMessageAPI', schema: 'tests/peers/schema/appmessage.graphql',
    documents: 'services/api/graphql/AppMessage.graphql', output: 'services/api/AppMessageAPI' },
  // Exercises what the units above do not use: type conditions, interface
  // fields, aliases, include conditions, names C++ cannot take.
  { name: 'Sample', namespace: 'SampleAPI', schema: 'services/api/tests/graphql/schema.graphql',
    documents: 'services/api/tests/graphql/Sample.graphql', output: 'services/api/tests/SampleAPI',
    unusedFragments: ['ResourceRow'] },
];

const textScalars = new Set(['String', 'ID', 'RQRN', 'Vxcode', 'CURIE', 'Token', 'Email', 'Language', 'Country', 'Label']);
const scalarCodecs = {
  Boolean: ['graphql::Boolean', 'bool'],
  Int: ['graphql::Int', 'std::int64_t'],
  Float: ['graphql::Float', 'double'],
  Int64: ['graphql::Int64', 'std::int64_t'],
  DateTime: ['graphql::DateTime', 'TimePoint'],
  JSON: ['graphql::JSONValue', 'std::shared_ptr<JSON>'],
  URL: ['graphql::URLValue', 'platform::URL'],
};

const cppKeywords = new Set(`alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t
  char16_t char32_t class compl concept const consteval constexpr constinit const_cast continue co_await co_return
  co_yield decltype default delete do double dynamic_cast else enum explicit export extern false float for friend
  goto if inline int long mutable namespace new noexcept not not_eq nullptr operator or or_eq private protected
  public register reinterpret_cast requires return short signed sizeof static static_assert static_cast struct
  switch template this thread_local throw true try typedef typeid typename union unsigned using virtual void
  volatile wchar_t while xor xor_eq`.split(/\s+/));
// Members of the runtime's classes that a generated member must not hide.
const reserved = {
  view: new Set(['resultFields', 'setResultFields', 'typeName', 'setTypeName', 'map', 'required', 'optional', 'write',
    'writeOptional', 'merge', 'as', 'setAs', 'withTypeName', 'fragments', 'setFragments', 'selectionList',
    'serverTypeNames', 'fragmentText', 'fragmentName']),
  input: new Set(['inputFields', 'required', 'nullable', 'write', 'writeNullable']),
  operation: new Set(['documentText', 'operationName', 'fullDocument', 'variables', 'operationKind']),
  enumeration: new Set(['rawValue', 'rawValues', 'allCases', 'kind', 'isUnknown', 'index', 'unknownCarrying']),
};

// --- names -----------------------------------------------------------------

const upperFirst = (s) => s.charAt(0).toUpperCase() + s.slice(1);
const safeName = (name, kind) => (cppKeywords.has(name) || reserved[kind]?.has(name) ? `${name}_` : name);
const setterName = (member) => `set${upperFirst(member.replace(/_$/, ''))}`;

// The English singular of a response key, for the name of its view.
function singular(key) {
  const m = /^(.*?)([A-Z]?[a-z0-9]*)$/.exec(key);
  const [head, word] = [m[1], m[2]];
  const lower = word.toLowerCase();
  const irregular = { data: 'datum', metadata: 'metadatum', datas: 'data' };
  let one = word;
  if (irregular[lower]) one = irregular[lower];
  else if (/ies$/.test(word)) one = word.slice(0, -3) + 'y';
  else if (/(ss|us|is)$/.test(word)) one = word;
  else if (/s$/.test(word)) one = word.slice(0, -1);
  if (word !== lower) one = upperFirst(one);
  return head + one;
}

// Input field member from its server key: "OR" gives or, "name_eq_insensitive"
// gives nameEqInsensitive, "_or2" stays.
function inputMemberName(key) {
  if (key === 'OR' || key === 'AND') return safeName(key.toLowerCase(), 'input');
  if (key.startsWith('_')) return safeName(key, 'input');
  return safeName(key.replace(/_([a-zA-Z])/g, (_, c) => c.toUpperCase()), 'input');
}

// Enumeration case from its raw text: "UPC_E" gives upcE, "CODE_128" code_128.
function caseName(raw) {
  return safeName(raw.toLowerCase().replace(/_([a-z])/g, (_, c) => c.toUpperCase()), 'enumeration');
}

function cppString(text) {
  return JSON.stringify(text);
}

function rawString(text) {
  if (text.includes(')graphql"')) throw new Error('document text holds the raw string delimiter');
  return `R"graphql(${text})graphql"`;
}

// --- types -----------------------------------------------------------------

class Unit {
  constructor(spec) {
    this.spec = spec;
    this.schemaPath = spec.schema;
    this.documentPath = spec.documents;
    this.schema = buildSchema(read(this.schemaPath));
    this.body = read(this.documentPath);
    this.document = parse(this.body);
    const unused = new Set(spec.unusedFragments ?? []);
    const errors = validate(this.schema, this.document)
      .filter((e) => !unused.has(/^Fragment "(\w+)" is never used\.$/.exec(e.message)?.[1]));
    if (errors.length) throw new Error(`${this.documentPath}: ${errors.map((e) => e.message).join('; ')}`);
    this.ns = spec.namespace ? `::plexa::${spec.namespace}` : '::plexa';
    this.fragments = new Map();
    for (const def of this.document.definitions) {
      if (def.kind === Kind.FRAGMENT_DEFINITION) this.fragments.set(def.name.value, def);
    }
    this.usedTypes = new Set();
    // Names of nested views: a top-level type of the same name is qualified.
    this.viewNames = new Set(['Data', 'Fragments']);
    visit(this.document, {
      Field: (node) => {
        if (node.selectionSet) this.viewNames.add(upperFirst(singular(node.alias ? node.alias.value : node.name.value)));
      },
    });
  }

  // A top-level type of the unit as code inside its namespace names it.
  ref(name) {
    return this.viewNames.has(name) ? `${this.ns}::${name}` : name;
  }

  text(def) {
    return this.body.slice(def.loc.start, def.loc.end);
  }

  // Codec and C++ value type of a GraphQL type on the input side.
  inputCodec(type) {
    if (isNonNullType(type)) return this.inputCodec(type.ofType);
    if (isListType(type)) {
      let [codec, value] = this.inputCodec(type.ofType);
      if (!isNonNullType(type.ofType)) [codec, value] = [`graphql::Optional<${codec}>`, `std::optional<${value}>`];
      return [`graphql::List<${codec}>`, `std::vector<${value}>`];
    }
    if (isInputObjectType(type)) {
      this.useType(type);
      return [`graphql::Input<${this.ref(type.name)}>`, this.ref(type.name)];
    }
    return this.leafCodec(type);
  }

  leafCodec(type) {
    if (isEnumType(type)) {
      this.useType(type);
      return [`graphql::Enum<${this.ref(type.name)}>`, this.ref(type.name)];
    }
    if (isScalarType(type)) {
      if (textScalars.has(type.name)) return ['graphql::Text', 'std::string'];
      if (scalarCodecs[type.name]) return scalarCodecs[type.name];
    }
    throw new Error(`no C++ form for the GraphQL type ${type}`);
  }

  useType(type) {
    if (this.usedTypes.has(type.name)) return;
    this.usedTypes.add(type.name);
    if (isInputObjectType(type)) {
      for (const field of Object.values(type.getFields())) this.inputCodec(field.type);
    }
  }
}

function read(relative) {
  return fs.readFileSync(path.join(root, relative), 'utf8');
}

// --- result views ----------------------------------------------------------

// One result view: its C++ name and qualified name, the GraphQL type it
// views, its selections and its kind ('data', 'view', 'fragment' or 'as' for
// a type-condition view). A view of an interface or union type stands for
// every possible type; type conditions give it one `As` view per group of
// types whose flattened selections are the same.
class View {
  constructor(unit, { name, qualified, type, selections, kind, fragment, typeNames }) {
    Object.assign(this, { unit, name, qualified, type, kind, fragment });
    this.possibleTypes = isAbstractType(type) ? unit.schema.getPossibleTypes(type) : [type];
    this.typeNames = typeNames ?? this.possibleTypes.map((t) => t.name);
    this.fields = [];
    this.spreads = [];
    this.children = [];
    this.narrowed = [];
    for (const selection of selections) {
      if (selection.kind === Kind.FIELD) {
        this.fields.push(this.makeField(selection));
      } else if (selection.kind === Kind.FRAGMENT_SPREAD) {
        const name = selection.name.value;
        if (!this.spreads.includes(name)) this.spreads.push(name);
        this.fields.push({ spread: name });
      } else if (!this.fields.some((f) => f.typeCondition)) {
        this.fields.push({ typeCondition: true });
      }
    }
    if (this.fields.some((f) => f.typeCondition)) this.narrow(selections);
  }

  // The `As` views: each possible type that a condition covers gets the
  // selections that apply to it, conditions on its interfaces included;
  // types with the same selections share one view.
  narrow(selections) {
    const groups = new Map();
    for (const type of this.possibleTypes) {
      if (!covers(this.unit.schema, type, selections)) continue;
      const flat = flatten(this.unit.schema, type, selections);
      const signature = flat.map((node) => print(node)).join('\n');
      if (!groups.has(signature)) groups.set(signature, { types: [], flat });
      groups.get(signature).types.push(type);
    }
    for (const { types, flat } of groups.values()) {
      const name = `As${types.map((t) => t.name).join('Or')}`;
      const view = new View(this.unit, {
        name, qualified: `${this.qualified}::${name}`, type: types[0], selections: flat, kind: 'as',
        typeNames: types.map((t) => t.name),
      });
      this.children.push(view);
      this.narrowed.push(view);
    }
  }

  makeField(node) {
    const name = node.name.value;
    const key = node.alias ? node.alias.value : name;
    const directive = (node.directives || []).find((d) => d.name.value === 'include' || d.name.value === 'skip');
    if (directive && directive.arguments[0].value.kind !== Kind.VARIABLE) {
      throw new Error(`${this.qualified}.${key}: @${directive.name.value} takes a variable here`);
    }
    if (name === '__typename') return { name, key, typeName: true };
    const definition = this.type.getFields()[name];
    const field = {
      name, key, node, type: definition.type,
      member: safeName(key, 'view'),
      condition: directive ? {
        variable: directive.arguments[0].value.name.value,
        inverted: directive.name.value === 'skip',
      } : null,
    };
    field.nullable = !isNonNullType(field.type) || !!field.condition;
    const named = getNamedType(field.type);
    if (isCompositeType(named)) {
      let viewName = upperFirst(singular(key));
      if (viewName === this.name) viewName += '_';
      field.view = new View(this.unit, {
        name: viewName, qualified: `${this.qualified}::${viewName}`, type: named,
        selections: node.selectionSet.selections, kind: 'view',
      });
      this.children.push(field.view);
    }
    [field.codec, field.value] = this.outputCodec(field.type, field.view);
    return field;
  }

  // `scope` qualifies the name of a nested view, for code outside the view
  // that holds it.
  outputCodec(type, view, scope = '') {
    if (isNonNullType(type)) return this.outputCodec(type.ofType, view, scope);
    if (isListType(type)) {
      let [codec, value] = this.outputCodec(type.ofType, view, scope);
      if (!isNonNullType(type.ofType)) [codec, value] = [`graphql::Optional<${codec}>`, `std::optional<${value}>`];
      return [`graphql::List<${codec}>`, `std::vector<${value}>`];
    }
    if (view) return [`graphql::Object<${scope}${view.name}>`, `${scope}${view.name}`];
    return this.unit.leafCodec(type);
  }

  outputType(type, view) {
    if (isNonNullType(type)) return `graphql::nonNull(${this.outputType(type.ofType, view)})`;
    if (isListType(type)) return `graphql::list(${this.outputType(type.ofType, view)})`;
    if (view) return `graphql::object(${view.name}::selectionList())`;
    return `graphql::scalar<${this.unit.leafCodec(type)[0]}>()`;
  }

  // The fields this view selects itself, each response key once (a type
  // condition may select a common field again).
  ownFields() {
    return this.fields.filter((f, i) => f.key && !f.typeName && this.fields.findIndex((g) => g.key === f.key) === i);
  }

  // Fields that the field-wise constructor takes; none for a view of several
  // types or with type conditions, which are built by their factories.
  constructorFields() {
    if (this.typeNames.length > 1 || this.narrowed.length) return null;
    return this.factoryFields();
  }

  // The fields a view of one type is built from; null when a spread fragment
  // selects objects.
  factoryFields() {
    const fields = [];
    const add = (list) => {
      for (const f of list) {
        if (fields.some((known) => known.key === f.key)) continue;
        fields.push(f);
      }
    };
    for (const f of this.fields) {
      if (f.typeName || f.typeCondition) continue;
      if (f.spread) {
        const fragment = this.unit.fragmentView(f.spread);
        const inner = fragment.factoryFields();
        if (!inner || inner.some((x) => x.view)) return null;
        add(inner);
      } else {
        add([f]);
      }
    }
    return fields;
  }

  declaration(indent) {
    const pad = ' '.repeat(indent);
    const lines = [];
    lines.push(`${pad}struct ${this.name} : ResultView {`);
    for (const child of this.children) lines.push(...child.declaration(indent + 4), '');
    if (this.spreads.length) {
      lines.push(`${pad}    // The spread fragments, over this view's map.`);
      lines.push(`${pad}    struct Fragments : ResultView {`);
      lines.push(`${pad}        using ResultView::ResultView;`);
      for (const spread of this.spreads) {
        const member = safeName(spread.charAt(0).toLowerCase() + spread.slice(1), 'view');
        lines.push(`${pad}        ${this.unit.ref(spread)} ${member}() const { return ${this.unit.ref(spread)}(map()); }`);
        lines.push(`${pad}        void ${setterName(member)}(const ${this.unit.ref(spread)}& value) { merge(value); }`);
      }
      lines.push(`${pad}    };`, '');
    }
    if (this.kind === 'fragment') {
      lines.push(`${pad}    static constexpr std::string_view fragmentName = ${cppString(this.fragment)};`);
      lines.push(`${pad}    static const std::string& fragmentText();`);
    }
    lines.push(`${pad}    using ResultView::ResultView;`);
    const ctor = this.constructorFields();
    if (ctor) lines.push(`${pad}    ${ctor.length === 1 ? 'explicit ' : ''}${this.name}(${this.parameters(ctor)});`);
    lines.push(`${pad}    static const std::vector<std::string>& serverTypeNames();`);
    lines.push(`${pad}    static graphql::SelectionList selectionList();`);
    for (const a of this.accessors()) lines.push(`${pad}    ${a.declaration}`);
    if (this.spreads.length) {
      lines.push(`${pad}    Fragments fragments() const { return Fragments(map()); }`);
      lines.push(`${pad}    void setFragments(const Fragments& value) { merge(value); }`);
    }
    for (const factory of this.factories()) {
      lines.push(`${pad}    static ${this.name} make${factory.type}(${this.parameters(factory.fields)});`);
    }
    lines.push(`${pad}};`);
    return lines;
  }

  // Views of an interface or union type are built per possible type, from the
  // fields of the `As` view that covers it, else from their own fields.
  // A narrowed view that covers several types has one factory per type.
  factories() {
    if (this.kind === 'as') {
      if (this.typeNames.length < 2) return [];
      const fields = this.factoryFields();
      if (!fields) throw new Error(`${this.qualified}: its factories would take a fragment's objects`);
      return this.typeNames.map((type) => ({ type, fields, as: this }));
    }
    if (this.possibleTypes.length === 1 && !isAbstractType(this.type)) return [];
    return this.possibleTypes.map((type) => {
      const as = this.narrowed.find((view) => view.typeNames.includes(type.name));
      let fields = as ? as.factoryFields() : this.factoryFields();
      if (!fields) throw new Error(`${this.qualified}: make${type.name} would take a fragment's objects`);
      // Object fields take the narrowed view's own nested views.
      if (as) {
        fields = fields.map((f) => {
          if (!f.view) return f;
          const [codec, value] = as.outputCodec(f.type, f.view, `${as.name}::`);
          return { ...f, codec, value };
        });
      }
      return { type: type.name, fields, as };
    });
  }

  parameters(fields) {
    return fields.map((f) => `${this.paramType(f)} ${f.member}`).join(', ');
  }

  paramType(f) {
    return f.nullable ? `std::optional<${f.value}>` : f.value;
  }

  // The fields' and narrowed views' getters and setters: declared in the
  // view, defined in the unit's source, so a file that includes the header
  // does not instantiate the codecs of every field it never reads.
  accessors() {
    const out = [];
    const add = (type, member, body, setterParameter, setterBody) => {
      out.push(accessor(this.qualified, `${member}() const`, type, body));
      out.push(accessor(this.qualified, `${setterName(member)}(const ${setterParameter}& value)`, 'void', setterBody));
    };
    for (const f of this.ownFields()) {
      const key = cppString(f.key);
      if (f.nullable) {
        add(`std::optional<${f.value}>`, f.member, `return optional<${f.codec}>(${key});`,
          `std::optional<${f.value}>`, `writeOptional<${f.codec}>(${key}, value);`);
      } else {
        add(`Required<${f.value}>`, f.member, `return required<${f.codec}>(${key});`, f.value, `write<${f.codec}>(${key}, value);`);
      }
    }
    for (const as of this.narrowed) {
      const member = as.name.charAt(0).toLowerCase() + as.name.slice(1);
      add(`std::optional<${as.name}>`, member, `return as<${as.name}>();`, `std::optional<${as.name}>`, 'setAs(value);');
    }
    return out;
  }

  definitions() {
    const out = [];
    for (const child of this.children) out.push(...child.definitions());
    const q = this.qualified;
    const ctor = this.constructorFields();
    if (ctor) {
      out.push(`${q}::${this.name}(${this.parameters(ctor)})`);
      out.push(`    : ResultView(withTypeName(${cppString(this.typeNames[0])}))`);
      out.push('{', ...writes('', ctor), '}', '');
    }
    for (const factory of this.factories()) {
      out.push(`${q} ${q}::make${factory.type}(${this.parameters(factory.fields)})`, '{');
      out.push(`    ${this.name} view(withTypeName(${cppString(factory.type)}));`);
      out.push(...writes('view.', factory.fields), '    return view;', '}', '');
    }
    if (this.kind === 'fragment') {
      out.push(`const std::string& ${q}::fragmentText()`, '{');
      out.push(`    static const std::string text = ${rawString(this.unit.text(this.unit.fragments.get(this.fragment)))};`);
      out.push('    return text;', '}', '');
    }
    const accessors = this.accessors();
    for (const a of accessors) out.push(a.definition);
    if (accessors.length) out.push('');
    out.push(`const std::vector<std::string>& ${q}::serverTypeNames()`, '{');
    out.push(`    static const std::vector<std::string> names{${this.typeNames.map(cppString).join(', ')}};`);
    out.push('    return names;', '}', '');
    out.push(`graphql::SelectionList ${q}::selectionList()`, '{');
    out.push('    return {');
    for (const f of this.fields) out.push(`        ${this.selection(f)},`);
    out.push('    };', '}', '');
    return out;
  }

  selection(f) {
    if (f.spread) return `graphql::fragment<${this.unit.ref(f.spread)}>()`;
    if (f.typeCondition) {
      const byType = this.narrowed.flatMap((as) => as.typeNames.map((t) => `{${cppString(t)}, ${as.name}::selectionList()}`));
      return `graphql::typeCondition({${byType.join(', ')}}, {})`;
    }
    if (f.typeName) return 'graphql::field("__typename", graphql::nonNull(graphql::scalar<graphql::Text>()))';
    const args = [cppString(f.name), this.outputType(f.type, f.view)];
    const argumentList = f.node.arguments || [];
    if (argumentList.length || f.node.alias) {
      args.push(`{${argumentList.map((a) => `{${cppString(a.name.value)}, ${argument(a.value)}}`).join(', ')}}`);
    }
    if (f.node.alias) args.push(cppString(f.key));
    const field = `graphql::field(${args.join(', ')})`;
    if (!f.condition) return field;
    return `graphql::include(${cppString(f.condition.variable)}, {${field}}${f.condition.inverted ? ', true' : ''})`;
  }
}

// The writes of a field-wise constructor or factory into `target`.
function writes(target, fields) {
  return fields.map((f) => `    ${target}${f.nullable ? 'writeOptional' : 'write'}<${f.codec}>(${cppString(f.key)}, ${f.member});`);
}

// Whether `condition` (a type condition's type) applies to the object type `type`.
function applies(schema, condition, type) {
  return condition === type || (isAbstractType(condition) && schema.isSubType(condition, type));
}

// Whether a type condition among `selections` applies to `type`.
function covers(schema, type, selections) {
  return selections.some((s) => s.kind === Kind.INLINE_FRAGMENT
    && (!s.typeCondition || applies(schema, schema.getType(s.typeCondition.name.value), type))
    && (s.typeCondition || covers(schema, type, s.selectionSet.selections)));
}

// The fields and spreads of `selections` that apply to `type`, conditions
// that apply to it flattened in place.
function flatten(schema, type, selections) {
  return selections.flatMap((s) => {
    if (s.kind !== Kind.INLINE_FRAGMENT) return [s];
    if (s.directives?.length) throw new Error('conditions on type conditions are not generated');
    const condition = s.typeCondition && schema.getType(s.typeCondition.name.value);
    return !condition || applies(schema, condition, type) ? flatten(schema, type, s.selectionSet.selections) : [];
  });
}

function argument(value) {
  switch (value.kind) {
    case Kind.VARIABLE: return `graphql::Argument::variable(${cppString(value.name.value)})`;
    case Kind.OBJECT:
      return `graphql::Argument::object({${value.fields.map((f) => `{${cppString(f.name.value)}, ${argument(f.value)}}`).join(', ')}})`;
    case Kind.LIST: return `graphql::Argument::list({${value.values.map(argument).join(', ')}})`;
    case Kind.ENUM: case Kind.STRING: return `graphql::Argument::literal(${cppString(value.value)})`;
    case Kind.BOOLEAN: return `graphql::Argument::literal(${value.value})`;
    case Kind.INT: case Kind.FLOAT: return `graphql::Argument::literal(${value.value})`;
    case Kind.NULL: return 'graphql::Argument::literal(nullptr)';
    default: throw new Error(`argument of kind ${value.kind}`);
  }
}

Unit.prototype.fragmentView = function fragmentView(name) {
  this.fragmentViews ??= new Map();
  if (!this.fragmentViews.has(name)) {
    const def = this.fragments.get(name);
    const type = this.schema.getType(def.typeCondition.name.value);
    this.fragmentViews.set(name, new View(this, {
      name, qualified: name, type, selections: def.selectionSet.selections, kind: 'fragment', fragment: name,
    }));
  }
  return this.fragmentViews.get(name);
};

// --- operations, inputs, enumerations ------------------------------------------

function operation(unit, def) {
  const kind = def.operation;
  const name = upperFirst(def.name.value) + upperFirst(kind);
  const rootType = kind === 'query' ? unit.schema.getQueryType() : unit.schema.getMutationType();
  const data = new View(unit, {
    name: 'Data', qualified: `${name}::Data`, type: rootType, selections: def.selectionSet.selections, kind: 'data',
  });
  const variables = (def.variableDefinitions || []).map((v) => {
    const type = typeFromAST(unit.schema, v.type);
    const [codec, value] = unit.inputCodec(type);
    const required = isNonNullType(type) && !v.defaultValue;
    return { key: v.variable.name.value, member: safeName(v.variable.name.value, 'operation'), codec, value, required };
  });
  // Optional variables may be left out only after the last required one.
  const lastRequired = variables.findLastIndex((v) => v.required);
  const param = (v, i, withDefault) => {
    const type = v.required ? v.value : `std::optional<${v.value}>`;
    return `${type} ${v.member}${withDefault && i > lastRequired ? ' = std::nullopt' : ''}`;
  };

  const h = [];
  h.push(`class ${name} final {`, 'public:');
  h.push(`    static constexpr OperationKind operationKind = OperationKind::${kind};`, '');
  h.push(...data.declaration(4), '');
  h.push(`    ${variables.length === 1 ? 'explicit ' : ''}${name}(${variables.map((v, i) => param(v, i, true)).join(', ')});`, '');
  h.push('    const std::string& documentText() const;');
  h.push('    const std::string& operationName() const;');
  h.push('    std::string fullDocument() const;');
  h.push('    std::optional<InputMap> variables() const;', '');
  for (const v of variables) h.push(`    ${v.required ? v.value : `std::optional<${v.value}>`} ${v.member};`);
  h.push('};');

  const q = name;
  const c = [];
  c.push(...data.definitions());
  c.push(`${q}::${name}(${variables.map((v, i) => param(v, i, false)).join(', ')})`);
  if (variables.length) c.push(`    : ${variables.map((v) => `${v.member}(std::move(${v.member}))`).join(', ')}`);
  c.push('{', '}', '');
  c.push(`const std::string& ${q}::documentText() const`, '{');
  c.push(`    static const std::string text = ${rawString(unit.text(def))};`);
  c.push('    return text;', '}', '');
  c.push(`const std::string& ${q}::operationName() const`, '{');
  c.push(`    static const std::string name = ${cppString(def.name.value)};`);
  c.push('    return name;', '}', '');
  c.push(`std::string ${q}::fullDocument() const`, '{');
  c.push('    return graphql::fullDocument(documentText(), Data::selectionList());', '}', '');
  c.push(`std::optional<InputMap> ${q}::variables() const`, '{');
  if (!variables.length) {
    c.push('    return std::nullopt;', '}', '');
  } else {
    c.push('    InputMap map;');
    for (const v of variables) {
      const value = v.required ? `graphql::writeInput<${v.codec}>(${v.member})` : `graphql::optionalInput<${v.codec}>(${v.member})`;
      c.push(`    map.set(${cppString(v.key)}, ${value});`);
    }
    c.push('    return map;', '}', '');
  }
  return { h, c };
}

function enumeration(unit, type) {
  const values = type.getValues();
  const h = [];
  h.push(`class ${type.name} final : public Enumeration<${type.name}> {`, 'public:');
  h.push(`    enum class Case { ${values.map((v) => caseName(v.name)).join(', ')}, unknown_ };`);
  h.push(`    static constexpr std::array<std::string_view, ${values.length}> rawValues{${values.map((v) => cppString(v.name)).join(', ')}};`, '');
  h.push('    using Enumeration::Enumeration;');
  for (const v of values) h.push(`    static const ${type.name} ${caseName(v.name)};`);
  h.push(`    static ${type.name} unknown_(std::string rawValue) { return unknownCarrying(std::move(rawValue)); }`, '');
  h.push('    Case kind() const { return static_cast<Case>(index()); }', '');
  h.push('private:', `    friend class Enumeration<${type.name}>;`, '};', '');
  values.forEach((v, i) => h.push(`inline const ${type.name} ${type.name}::${caseName(v.name)}{Index{${i}}};`));
  return { h, c: [] };
}

// A member function of the class named `qualified`: its declaration in the
// class and its one-line definition. The definition's return type trails, so
// it names the class's own nested views as the declaration does.
function accessor(qualified, signature, type, body) {
  return {
    declaration: `${type} ${signature};`,
    definition: type === 'void' ? `void ${qualified}::${signature} { ${body} }` : `auto ${qualified}::${signature} -> ${type} { ${body} }`,
  };
}

function inputObject(unit, type) {
  const fields = Object.values(type.getFields()).map((f) => {
    const [codec, value] = unit.inputCodec(f.type);
    return { key: f.name, member: inputMemberName(f.name), codec, value, required: isNonNullType(f.type) && f.defaultValue === undefined };
  });
  const lastRequired = fields.findLastIndex((f) => f.required);
  const param = (f, i, withDefault) => f.required ? `${f.value} ${f.member}`
    : `Nullable<${f.value}> ${f.member}${withDefault && i > lastRequired ? ' = {}' : ''}`;
  const h = [];
  h.push(`class ${type.name} final : public InputObject {`, 'public:', '    using InputObject::InputObject;');
  h.push(`    explicit ${type.name}(${fields.map((f, i) => param(f, i, true)).join(', ')});`, '');
  const q = type.name;
  const accessors = fields.flatMap((f) => {
    const key = cppString(f.key);
    const [type, reader, writer] = f.required ? [f.value, 'required', 'write'] : [`Nullable<${f.value}>`, 'nullable', 'writeNullable'];
    return [
      accessor(q, `${f.member}() const`, f.required ? `Required<${f.value}>` : type, `return ${reader}<${f.codec}>(${key});`),
      accessor(q, `${setterName(f.member)}(const ${type}& value)`, 'void', `${writer}<${f.codec}>(${key}, value);`),
    ];
  });
  for (const a of accessors) h.push(`    ${a.declaration}`);
  h.push('};');
  const c = [];
  c.push(`${q}::${type.name}(${fields.map((f, i) => param(f, i, false)).join(', ')})`, '{');
  for (const f of fields) {
    c.push(`    ${f.required ? 'write' : 'writeNullable'}<${f.codec}>(${cppString(f.key)}, ${f.member});`);
  }
  c.push('}', '');
  if (accessors.length) c.push(...accessors.map((a) => a.definition), '');
  return { h, c };
}

// --- files -----------------------------------------------------------------

function generate(spec) {
  const unit = new Unit(spec);
  const fragments = [...unit.fragments.keys()].map((name) => unit.fragmentView(name));
  const operations = unit.document.definitions
    .filter((d) => d.kind === Kind.OPERATION_DEFINITION)
    .map((d) => operation(unit, d));
  // Enumerations used by result fields, found while building the views.
  const typeOrder = Object.keys(unit.schema.getTypeMap());
  const used = [...unit.usedTypes].sort((a, b) => typeOrder.indexOf(a) - typeOrder.indexOf(b));
  const enums = used.map((n) => unit.schema.getType(n)).filter(isEnumType).map((t) => enumeration(unit, t));
  const inputs = orderInputs(unit, used.map((n) => unit.schema.getType(n)).filter(isInputObjectType))
    .map((t) => inputObject(unit, t));

  const source = `${unit.documentPath} and ${unit.schemaPath}`;
  const nsOpen = spec.namespace ? `namespace plexa::${spec.namespace} {` : 'namespace plexa {';
  const nsClose = spec.namespace ? `} // namespace plexa::${spec.namespace}` : '} // namespace plexa';
  const banner = [`// Generated by tests/peers/codegen.mjs from ${source}.`, '// Do not edit: change the documents or the schema and run the generator again.'];

  const sections = [...enums, ...inputs].map((p) => p.h.join('\n'));
  sections.push(...fragments.map((f) => f.declaration(0).join('\n')));
  sections.push(...operations.map((o) => o.h.join('\n')));
  const header = [
    '#pragma once', ...banner, '', '#include "services/api/GraphQL.h"', '', nsOpen, '',
    sections.join('\n\n'), '', nsClose, '',
  ].join('\n');

  const definitions = [
    ...inputs.flatMap((p) => p.c),
    ...fragments.flatMap((f) => f.definitions()),
    ...operations.flatMap((o) => o.c),
  ];
  while (definitions.at(-1) === '') definitions.pop();
  const cpp = [
    ...banner, '', `#include "${spec.output}.h"`, '', nsOpen, '', ...definitions, '', nsClose, '',
  ].join('\n');
  return [[`${spec.output}.h`, header], [`${spec.output}.cpp`, cpp]];
}

// Input objects before the input objects that hold them.
function orderInputs(unit, inputs) {
  const ordered = [];
  const visit = (type, stack) => {
    if (ordered.includes(type) || stack.includes(type)) return;
    for (const field of Object.values(type.getFields())) {
      const named = getNamedType(field.type);
      if (isInputObjectType(named) && named !== type) visit(named, [...stack, type]);
    }
    ordered.push(type);
  };
  inputs.forEach((t) => visit(t, []));
  return ordered;
}

const check = process.argv.includes('--check');
let stale = 0;
for (const spec of units) {
  for (const [relative, content] of generate(spec)) {
    const file = path.join(root, relative);
    const current = fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : null;
    if (current === content) continue;
    if (check) {
      console.error(`${relative} differs from what the generator gives; run node tests/peers/codegen.mjs`);
      stale += 1;
    } else {
      fs.writeFileSync(file, content);
      console.log(`wrote ${relative}`);
    }
  }
}
if (stale) process.exit(1);
if (check) console.log('generated units are up to date');
