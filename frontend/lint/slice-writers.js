// A slice's `set` (OwnSet of src/slice.ts) takes that slice's own fields only, but a type
// assertion or a type-check directive passes any field through it. This rule finds the modules
// that are handed such a `set` by what they do, not by their names: a module writes through one
// (however it reached the module), hands one on, or calls a function whose argument is a slice
// creator (ownSlice). In such a module every type assertion and every type-check directive
// (ts-expect-error, ts-ignore, ts-nocheck) is an error, and so is handing the `set` on as another
// type, which would hide its next holder from this rule.

const SLICE_MODULE = /[\\/]src[\\/]slice\.ts$/;
const WRITER = 'OwnSet';
const CREATOR = 'SliceCreator';
// A comment TypeScript may take as a directive: one of its lines begins with one past slashes,
// asterisks and blanks. TypeScript reads a line comment whole and a block comment (a JSX one too)
// by its last line, ts-nocheck in any case; this reads every line in any case, wider, never
// narrower.
const DIRECTIVE = /^[\s*/]*@ts-(expect-error|ignore|nocheck)/i;
const LINE_BREAK = /\r\n|[\r\n\u2028\u2029]/;

function isDirective(comment) {
  return comment.value.split(LINE_BREAK).some((line) => DIRECTIVE.test(line));
}

// The type is the alias of that name declared in the slice module (or a union holding it).
function isAlias(type, name) {
  if (!type) return false;
  if (type.isUnion?.()) return type.types.some((member) => isAlias(member, name));
  const alias = type.aliasSymbol;
  if (!alias || alias.getName() !== name) return false;
  return (alias.getDeclarations() ?? []).some((d) => SLICE_MODULE.test(d.getSourceFile().fileName));
}

// `as const` narrows a literal and cannot widen what it is given.
const isConst = (type) => type.type === 'TSTypeReference' && type.typeName.type === 'Identifier' && type.typeName.name === 'const';

// An identifier or member read as a value, not a callee, a declared name or a key.
function isValueRead(node) {
  const parent = node.parent;
  if (!parent) return false;
  switch (parent.type) {
    case 'CallExpression':
    case 'NewExpression':
      return parent.callee !== node;
    case 'MemberExpression':
      return false;
    case 'Property':
      return parent.value === node && parent.parent?.type === 'ObjectExpression';
    case 'VariableDeclarator':
      return parent.init === node;
    case 'AssignmentExpression':
      return parent.right === node;
    case 'ReturnStatement':
    case 'ArrayExpression':
    case 'SpreadElement':
    case 'JSXExpressionContainer':
    case 'ConditionalExpression':
    case 'LogicalExpression':
    case 'SequenceExpression':
    case 'AwaitExpression':
    case 'TSAsExpression':
    case 'TSTypeAssertion':
    case 'TSSatisfiesExpression':
    case 'TSNonNullExpression':
      return true;
    case 'ArrowFunctionExpression':
      return parent.body === node;
    default:
      return false;
  }
}

export const sliceWriters = {
  meta: {
    type: 'problem',
    docs: { description: 'No type assertion in a module handed a slice\'s set' },
    messages: {
      assertion:
        'This module is handed a slice\'s `set`: a type assertion here can pass another slice\'s fields through it.',
      directive:
        'This module is handed a slice\'s `set`: a type-check directive here can pass another slice\'s fields through it.',
      handedOn:
        'A slice\'s `set` is handed on only as OwnSet, so that the module receiving it stays under the rule against type assertions.',
    },
    schema: [],
  },
  create(context) {
    const services = context.sourceCode.parserServices;
    if (!services?.program) return {};
    const typeOf = (node) => services.getTypeAtLocation(node);
    let writer = false;
    const assertions = [];

    const holds = (node) => isAlias(typeOf(node), WRITER);
    const checkRead = (node) => {
      if (!isValueRead(node) || !holds(node)) return;
      writer = true;
      const expected = services.getContextualType(node);
      if (expected && !isAlias(expected, WRITER)) context.report({ node, messageId: 'handedOn' });
    };
    const checkCall = (call) => {
      if (holds(call.callee)) writer = true;
      for (const argument of call.arguments) {
        if (argument.type === 'SpreadElement') continue;
        if (isAlias(services.getContextualType(argument), CREATOR)) writer = true;
      }
    };

    return {
      CallExpression: checkCall,
      NewExpression: checkCall,
      Identifier: checkRead,
      MemberExpression: checkRead,
      TSAsExpression(node) {
        if (!isConst(node.typeAnnotation)) assertions.push(node);
      },
      TSTypeAssertion(node) {
        if (!isConst(node.typeAnnotation)) assertions.push(node);
      },
      'Program:exit'() {
        if (!writer) return;
        for (const node of assertions) context.report({ node, messageId: 'assertion' });
        for (const comment of context.sourceCode.getAllComments()) {
          if (isDirective(comment)) context.report({ loc: comment.loc, messageId: 'directive' });
        }
      },
    };
  },
};

export default { rules: { 'slice-writers': sliceWriters } };
