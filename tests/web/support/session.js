// One page server and one browser for a whole test file, closed at its end.
import { before, after } from 'node:test';
import { startServer } from './server.js';
import { launchBrowser } from './browser.js';

export function useBrowserSession() {
  let server;
  let browser;
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });
  return {
    get url() {
      return server.url;
    },
    get context() {
      return browser.context;
    },
  };
}
