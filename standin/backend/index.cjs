'use strict';
// The local REST backend. Started by the agent with an IPC channel: the agent
// sends {desktopToken, recordsKey, dataDir, appVersion, clinicSiteId}; we answer
// {type:"listening", port} once 127.0.0.1:<port> accepts requests, or
// {type:"failed", message}. The token and the records key (64 hex digits, which
// seals secrets kept in the records) only ever travel over IPC, never in argv,
// the environment or a file. VELTORA_STANDIN_ONLINE=0 in the environment plays
// an online service that cannot be reached, unless the data folder's control
// file (domains/installcare/control.cjs) says otherwise.

const http = require('node:http');
const { openData, tightenModes } = require('./data.cjs');
const { createHandler } = require('./router.cjs');
const { onlineNow } = require('./domains/installcare/control.cjs');

function log(line) {
  process.stderr.write(`${line}\n`);
}

// Whatever this process creates (a database's -wal and -shm included) is ours alone.
process.umask(0o077);

if (typeof process.send !== 'function') {
  log('This program is started by the Veltora agent and cannot run on its own.');
  process.exit(1);
}

let server = null;
let data = null;

function stop() {
  if (server) server.closeAllConnections();
  if (data) data.close();
  process.exit(0);
}

// Lose the agent, lose our reason to run: never outlive it.
process.on('disconnect', stop);
process.on('SIGTERM', stop);
process.on('SIGINT', stop);

function fail(message) {
  log(message);
  process.send({ type: 'failed', message }, () => process.exit(1));
}

process.once('message', (msg) => {
  const { desktopToken, recordsKey, dataDir, appVersion, clinicSiteId } = msg || {};
  if (typeof desktopToken !== 'string' || desktopToken.length < 32 || typeof dataDir !== 'string' || dataDir === ''
      || typeof recordsKey !== 'string' || !/^[0-9a-f]{64}$/.test(recordsKey)) {
    fail('The start message from the agent is incomplete.');
    return;
  }
  try {
    data = openData(dataDir, log, { recordsKey: Buffer.from(recordsKey, 'hex') });
    tightenModes(dataDir);
  } catch (err) {
    fail(`The records could not be opened: ${err.message}`);
    return;
  }
  const onlineByDefault = process.env.VELTORA_STANDIN_ONLINE !== '0';
  const app = {
    ...data,
    desktopToken,
    dataDir,
    appVersion: typeof appVersion === 'string' ? appVersion : null,
    // Read on every request: the control script may switch the service off and on while we run.
    get online() { return onlineNow(dataDir, onlineByDefault); },
    clinicSiteId: typeof clinicSiteId === 'string' && clinicSiteId !== '' ? clinicSiteId : null,
  };
  server = http.createServer(createHandler(app));
  server.on('error', (err) => fail(`The backend could not listen: ${err.message}`));
  server.listen(0, '127.0.0.1', () => {
    process.send({ type: 'listening', port: server.address().port });
  });
});
