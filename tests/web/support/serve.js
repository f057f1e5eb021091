// Serves the page for a browser on 127.0.0.1 until interrupted, with the
// framework's scripts and the display font mapped in as the plug-in embeds them.
import { startServer } from './server.js';

const server = await startServer();
console.log(`QUENmire page: ${server.url}  (#advanced, #b or #advanced-b pick the view and slot)`);
process.on('SIGINT', () => server.close().then(() => process.exit(0)));
