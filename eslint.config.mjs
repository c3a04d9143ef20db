// ESLint over the pages (ry/web, zuzov/web), the tools, the tests and the benches: `npx eslint`, or tools/lint.sh js.
//
// The page scripts are classic scripts, loaded in a fixed order at the end of the page, each in strict mode and each
// defining at most one global; the functions the preview turns into audio-worklet code refer to nothing outside
// themselves and their arguments but the worklet scope. The two rules of the local "house" plugin below check the
// last two, which no stock rule states.
import { readdirSync, readFileSync } from 'node:fs';
import js from '@eslint/js';
import globals from 'globals';

// The page scripts' globals, by the file that defines them.
const pageGlobals = {
  'ry/web/velloran.js': ['Velloran'],
  'ry/web/ry-window.js': ['RYWindow'],
  'ry/web/ry-host.js': ['RYHost'],
  'ry/web/velloran-audio.js': [],
  'ry/web/velloran-worklet.js': ['velloranWorkletBase'],
  'ry/web/ry-lite.js': ['RYLite'],
  // Written by the page stager from zuzov/settings.json; it lies only in the staged folder.
  'zuzov-settings.js': ['ZuzovSettings'],
  'zuzov/web/zuzov-dsp.js': ['velloranZuzovMath', 'velloranZuzovWorklet'],
  'zuzov/web/zuzov-reedmere.js': ['ZuzovReedmere'],
  'zuzov/web/zuzov-face.js': ['ZuzovFace'],
  'zuzov/web/zuzov-lite.js': ['ZuzovLite'],
  'zuzov/web/zuzov-full.js': ['ZuzovFull'],
};
const workletFiles = ['ry/web/velloran-worklet.js', 'zuzov/web/zuzov-dsp.js'];

// The page scripts' one dialect: ES2020 in strict mode; a script's one global is its only top-level `var` (so that it
// is a property of the window, where the tests and the other scripts look it up), and everything inside it uses
// `let` and `const`.

// What a page script may read of the other scripts: every global but its own.
function othersOf(file) {
  const names = {};
  for (const [other, defined] of Object.entries(pageGlobals)) {
    if (other !== file) for (const name of defined) names[name] = 'readonly';
  }
  return names;
}

// What the browser tests' fixture pages and scripts put on the window (`window.name = ...`), for the functions the
// tests run inside those pages.
function fixtureGlobals() {
  const dir = new URL('./tests/browser/fixtures/', import.meta.url);
  const names = {};
  for (const file of readdirSync(dir)) {
    for (const [, name] of readFileSync(new URL(file, dir), 'utf8').matchAll(/\bwindow\.([A-Za-z_$][\w$]*)\s*=[^=]/g)) {
      names[name] = 'readonly';
    }
  }
  return names;
}

// The top-level names a program declares, with the node that declares each.
function topLevelNames(program) {
  const names = [];
  for (const statement of program.body) {
    if (statement.type === 'VariableDeclaration') {
      for (const d of statement.declarations) names.push([d.id.name ?? '(pattern)', d]);
    } else if ((statement.type === 'FunctionDeclaration' || statement.type === 'ClassDeclaration') && statement.id) {
      names.push([statement.id.name, statement]);
    }
  }
  return names;
}

const house = {
  rules: {
    // A classic script's top-level declarations are globals shared by every script of the page.
    'one-global': {
      meta: { type: 'problem', schema: [], messages: { more: "'{{name}}' is a second global; a page script defines at most one." } },
      create(context) {
        return {
          Program(program) {
            for (const [name, node] of topLevelNames(program).slice(1)) {
              context.report({ node, messageId: 'more', data: { name } });
            }
          },
        };
      },
    },
    // Worklet code travels as the text of top-level functions: anything they read from the file around them (a
    // sibling function, a top-level constant) is missing in the audio thread.
    'self-contained': {
      meta: {
        type: 'problem',
        schema: [],
        messages: {
          state: "'{{name}}': worklet code files hold only self-contained functions.",
          outside: "'{{name}}' lies outside '{{fn}}', which is turned into worklet code and must stand alone.",
        },
      },
      create(context) {
        return {
          'Program:exit'(program) {
            for (const statement of program.body) {
              if (statement.type === 'VariableDeclaration' || statement.type === 'ClassDeclaration') {
                const [[name]] = topLevelNames({ body: [statement] });
                context.report({ node: statement, messageId: 'state', data: { name } });
              }
              if (statement.type !== 'FunctionDeclaration') continue;
              const scope = context.sourceCode.getScope(statement);
              for (const ref of scope.through) {
                const variable = ref.resolved;
                if (variable && variable.defs.length > 0) {
                  context.report({
                    node: ref.identifier,
                    messageId: 'outside',
                    data: { name: ref.identifier.name, fn: statement.id.name },
                  });
                }
              }
            }
          },
        };
      },
    },
  },
};

export default [
  { ignores: ['build*/**', 'node_modules/**', 'artifacts/**'] },
  js.configs.recommended,
  {
    linterOptions: { reportUnusedDisableDirectives: 'error' },
    rules: {
      'no-unused-vars': ['error', { args: 'after-used', argsIgnorePattern: '^_', caughtErrors: 'none' }],
      eqeqeq: ['error', 'always', { null: 'ignore' }],
    },
  },

  // The page scripts: classic scripts in the browser (and the web view), strict mode, one global each.
  {
    files: ['ry/web/**/*.js', 'zuzov/web/**/*.js'],
    plugins: { house },
    languageOptions: { ecmaVersion: 2020, sourceType: 'script', globals: { ...globals.browser } },
    rules: {
      strict: ['error', 'global'],
      'house/one-global': 'error',
      // A script's own global is used by the scripts after it.
      'no-unused-vars': ['error', { vars: 'local', args: 'after-used', argsIgnorePattern: '^_', caughtErrors: 'none' }],
    },
  },
  ...Object.keys(pageGlobals).map((file) => ({ files: [file], languageOptions: { globals: othersOf(file) } })),
  {
    files: ['ry/web/**/*.js', 'zuzov/web/**/*.js'],
    rules: {
      'no-restricted-syntax': ['error', {
        selector: ':not(Program) > VariableDeclaration[kind="var"]',
        message: 'Inside a page script, declare with let or const; `var` is for its one global.',
      }],
      'prefer-const': 'error',
    },
  },
  // The window script calls a palette script's RYFinish when a page has one.
  { files: ['ry/web/ry-window.js'], languageOptions: { globals: { RYFinish: 'readonly' } } },
  // The worklet code: only the worklet scope's globals, and no page global, in its functions.
  {
    files: workletFiles,
    languageOptions: { globals: { ...globals.audioWorklet } },
    rules: { 'house/one-global': 'off', 'house/self-contained': 'error' },
  },
  ...workletFiles.map((file) => ({
    files: [file],
    languageOptions: {
      globals: Object.fromEntries(
        Object.keys({ ...globals.browser, ...othersOf(file) })
          .filter((name) => !(name in globals.audioWorklet) && !(name in globals.builtin))
          .map((name) => [name, 'off'])),
    },
  })),

  // Scripts the browser tests inject into pages or worklets.
  {
    files: ['tests/**/*.js'],
    languageOptions: { ecmaVersion: 2020, sourceType: 'script', globals: { ...globals.browser, ...globals.audioWorklet } },
  },

  // The tools, the tests and the benches: ES modules in node.
  {
    files: ['**/*.mjs', 'eslint.config.mjs'],
    languageOptions: { ecmaVersion: 'latest', sourceType: 'module', globals: { ...globals.node } },
  },
  // Tests and benches that drive a browser also hold functions that run inside the page.
  {
    files: ['tests/browser/**/*.mjs', 'tests/e2e/**/*.mjs', 'bench/**/*.mjs'],
    languageOptions: { globals: { ...globals.browser, ...othersOf(null), ...fixtureGlobals() } },
  },
];
