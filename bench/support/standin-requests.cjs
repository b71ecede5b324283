'use strict';
// What the stand-in's benches share: one request as the program sends it, timed to the last byte
// of its reply, and the median of a list of times.

const http = require('node:http');

// One request as the program sends it; `ms` runs until the reply's last byte, before it is read.
function api(ready, method, urlPath, { body, bearer } = {}) {
  return new Promise((resolve, reject) => {
    const headers = { 'x-desktop-token': ready.desktopToken };
    if (bearer !== undefined) headers.authorization = `Bearer ${bearer}`;
    const payload = body === undefined ? undefined : JSON.stringify(body);
    if (payload !== undefined) {
      headers['content-type'] = 'application/json';
      headers['content-length'] = Buffer.byteLength(payload);
    }
    const t0 = process.hrtime.bigint();
    const req = http.request({ host: '127.0.0.1', port: ready.port, method, path: urlPath, headers, agent: false }, (res) => {
      const chunks = [];
      res.on('data', (d) => chunks.push(d));
      res.on('end', () => {
        const ms = Number(process.hrtime.bigint() - t0) / 1e6;
        const text = Buffer.concat(chunks).toString('utf8');
        let parsed = null;
        try {
          parsed = text ? JSON.parse(text) : null;
        } catch {
          parsed = null; // the CSV export
        }
        resolve({ status: res.statusCode, ms, bytes: Buffer.byteLength(text), body: parsed });
      });
    });
    req.on('error', reject);
    req.end(payload);
  });
}

function median(list) {
  const s = [...list].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

module.exports = { api, median };
