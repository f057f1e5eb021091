// Lint rules for the page (WebUI/) and its tests (tests/web/). Run from the
// repository's root: node tests/web/node_modules/eslint/bin/eslint.js -c tests/web/eslint.config.js
// The generated parameter table and the framework's own scripts are left out.
import js from '@eslint/js';
import globals from 'globals';

export default [
  {
    ignores: ['**/node_modules/**', 'WebUI/lib/param-table.js', 'WebUI/juce/**', 'build/**', '.cache/**'],
  },
  js.configs.recommended,
  {
    files: ['WebUI/**/*.js'],
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: 'module',
      globals: { ...globals.browser },
    },
  },
  {
    files: ['tests/web/**/*.js', 'tests/web/**/*.mjs'],
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: 'module',
      globals: { ...globals.node, ...globals.browser },
    },
  },
  {
    rules: {
      'no-unused-vars': ['error', { argsIgnorePattern: '^_', caughtErrors: 'none' }],
      eqeqeq: ['error', 'always'],
      'no-var': 'error',
      'prefer-const': 'error',
    },
  },
];
