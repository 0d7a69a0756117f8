// Lint rules of the front end: typescript-eslint with type information, and React's hooks rules.
// `npm run lint` fails on any warning, so a missing hook dependency fails like an error.
import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import { defineConfig } from 'eslint/config';
import tseslint from 'typescript-eslint';
import sliceWriters from './lint/slice-writers.js';

// The page's modules from the bottom up, folders and the files at the top of src/: each may import
// only those before it, so no folder imports one that imports it back. Type-only imports are free;
// tests and their helpers stand outside.
const LAYERS = [
  ['shell/'],
  ['platform', 'api', 'api-types', 'errors', 'background', 'slice'],
  ['prefs/'],
  ['library/'],
  ['settings/'],
  ['playback/'],
  ['store/'],
  ['i18n/'],
  ['components/'],
  ['screens/'],
  ['App', 'main'],
];
// The screens are peers, but for the browser, which composes its panes from them.
const SCREEN_COMPOSERS = ['browser'];
const TESTS = ['src/**/*.test.{ts,tsx}', 'src/test/**'];

const bare = (name) => name.replace(/\/$/, '');

// Relative imports that reach one of these top-level names of src/, from a folder or from a file
// at the top.
const reaching = (names, fromFolder) => ({
  regex: `^${fromFolder ? '(\\.\\./)+' : '\\./'}(${names.map(bare).join('|')})(/.*)?$`,
  allowTypeImports: true,
  message: 'Imports go downwards only: this module is above the importing one.',
});

const restrict = (files, patterns, ignores = []) => ({
  files,
  ignores: [...TESTS, ...ignores],
  rules: { '@typescript-eslint/no-restricted-imports': ['error', { patterns }] },
});

function layerRules() {
  const blocks = [];
  LAYERS.forEach((layer, index) => {
    const above = LAYERS.slice(index + 1).flat();
    for (const name of layer) {
      const folder = name.endsWith('/');
      const files = folder ? [`src/${name}**/*.{ts,tsx}`] : [`src/${name}.{ts,tsx}`];
      if (name === 'screens/') {
        // A screen does not import another; its siblings are reached as '../name'.
        const sibling = { regex: '^\\.\\./[^./][^/]*(/.*)?$', allowTypeImports: true, message: 'Screens do not import each other.' };
        const composers = SCREEN_COMPOSERS.map((screen) => `src/screens/${screen}/**`);
        blocks.push(restrict(files, [reaching(above, true), sibling], composers));
        blocks.push(restrict(composers, [reaching(above, true)]));
      } else if (above.length > 0) {
        blocks.push(restrict(files, [reaching(above, folder)]));
      }
    }
  });
  return blocks;
}

export default defineConfig([
  { ignores: ['dist/', 'node_modules/'] },
  js.configs.recommended,
  tseslint.configs.recommendedTypeChecked,
  {
    languageOptions: {
      parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname },
    },
    rules: {
      // Calls fail with the back end's or the shell's error text, passed on as the string it is.
      '@typescript-eslint/prefer-promise-reject-errors': 'off',
      '@typescript-eslint/only-throw-error': 'off',
    },
  },
  {
    files: ['src/**/*.{ts,tsx}'],
    extends: [reactHooks.configs.flat.recommended],
  },
  ...layerRules(),
  {
    // A slice's `set` takes its own fields only, but a cast (`{ … } as Partial<…>`) passes any
    // field through it: no type assertion in any module handed a slice's `set`, found by what the
    // module does (lint/slice-writers.js). The type-level checks of slice.test-d.ts cast on purpose.
    files: ['src/**/*.{ts,tsx}'],
    ignores: [...TESTS, 'src/**/*.test-d.ts'],
    plugins: { local: sliceWriters },
    rules: { 'local/slice-writers': 'error' },
  },
  {
    // React's act takes async callbacks with nothing to await, to flush effects after them.
    files: ['src/**/*.test.{ts,tsx}'],
    rules: { '@typescript-eslint/require-await': 'off' },
  },
  {
    files: ['**/*.js'],
    extends: [tseslint.configs.disableTypeChecked],
  },
]);
