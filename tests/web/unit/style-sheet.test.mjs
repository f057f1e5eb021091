// The plug-in's own sheet takes every colour from the house tokens: apart
// from black shadows its only colour literal is the logo's glow.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';

const sheet = (name) =>
  fs.readFileSync(new URL(`../../../WebUI/${name}`, import.meta.url), 'utf8').replace(/\/\*[\s\S]*?\*\//g, '');

const NAMED =
  /(?<![\w-])(white|black|red|green|blue|yellow|gray|grey|silver|orange|purple|teal|navy|olive|maroon|lime|aqua|fuchsia)(?![\w-])/gi;

function colourLiterals(css) {
  const found = [];
  for (const m of css.matchAll(/#[0-9a-f]{3,8}\b|\b(?:rgba?|hsla?)\([^)]*\)/gi)) found.push(m[0].replace(/\s+/g, ''));
  for (const m of css.matchAll(NAMED)) found.push(m[0].toLowerCase());
  return found;
}

test('style.css carries no colour literal beyond the logo glow and black shadows', () => {
  const isBlackShadow = (c) => /^rgba\(0,0,0,[\d.]+\)$/.test(c);
  const others = colourLiterals(sheet('style.css')).filter((c) => !isBlackShadow(c));
  assert.deepEqual(others, ['rgba(181,227,208,0.28)']);
});

test('the check itself sees literals of every kind', () => {
  assert.deepEqual(colourLiterals('a{color:#fff;background:rgb(1, 2, 3);border-color:hsl(1,2%,3%);fill:Red}'), [
    '#fff',
    'rgb(1,2,3)',
    'hsl(1,2%,3%)',
    'red',
  ]);
});

test('every B token is one of the five and the palette turns only them', () => {
  const house = sheet('ostra-ui.css');
  const block = /:root\.slot-b\s*\{([^}]*)\}/.exec(house)[1];
  const tokens = [...block.matchAll(/(--[\w-]+)\s*:/g)].map((m) => m[1]);
  assert.deepEqual(tokens, ['--accent', '--accent-deep', '--accent-soft', '--accent-glow', '--scope-level']);
});
