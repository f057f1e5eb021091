// A small static server for the page on 127.0.0.1 (random free port): serves
// WebUI/, maps /juce/ to the framework's web-bridge scripts in the JUCE tree,
// /fonts/ to the system's fonts that the plug-in embeds and /_shot.html to
// the screenshot frame of the test support.
import http from 'node:http';
import fs from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '../../..');
export const webRoot = path.join(repoRoot, 'WebUI');

const juceTree = process.env.JUCE_DIR || path.join(repoRoot, '.cache/JUCE');
export const juceScripts = path.join(juceTree, 'modules/juce_gui_extra/native/javascript');
export const displayFont = '/usr/share/fonts/truetype/dseg/DSEG7Classic-Regular.ttf';
// The fonts the plug-in embeds under fonts/, from the system's packages
// (fonts-dseg, fonts-dejavu-extra), by the names the page asks for.
export const FONTS = Object.freeze({
  '/fonts/digital-7.ttf': displayFont,
  '/fonts/segment14.ttf': '/usr/share/fonts/truetype/dseg/DSEG14Classic-Regular.ttf',
  '/fonts/condensed.ttf': '/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf',
  '/fonts/condensed-bold.ttf': '/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf',
});

const MIME = {
  '.html': 'text/html',
  '.css': 'text/css',
  '.js': 'text/javascript',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.ttf': 'font/ttf',
  '.svg': 'image/svg+xml',
  '.json': 'application/json',
};

// The file behind a request path, or null when it would leave its folder.
export function resolveRequest(urlPath, root = webRoot) {
  const clean = decodeURIComponent(urlPath.split('?')[0]);
  if (FONTS[clean]) return FONTS[clean];
  if (clean === '/_shot.html') return path.join(here, 'shot.html');
  const [base, rel] = clean.startsWith('/juce/')
    ? [juceScripts, clean.slice('/juce/'.length)]
    : [root, clean === '/' ? 'index.html' : clean.slice(1)];
  const file = path.resolve(base, rel);
  return file.startsWith(base + path.sep) ? file : null;
}

// root: the page's folder (another copy of WebUI/ for side-by-side measurements).
export async function startServer({ root = webRoot } = {}) {
  const server = http.createServer(async (req, res) => {
    const file = resolveRequest(req.url, root);
    try {
      if (!file) throw new Error('outside');
      const body = await fs.readFile(file);
      res.writeHead(200, {
        'Content-Type': MIME[path.extname(file).toLowerCase()] || 'application/octet-stream',
        'Cache-Control': 'no-store',
      });
      res.end(body);
    } catch {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('not found');
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
