'use strict';
// The agent's own settings file (<data dir>/agent-settings.json). Secrets in it
// are sealed with AES-256-GCM under a key derived from the client's wrap key,
// which lives only in the keychain and in this process's memory.

const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');

const FILE_NAME = 'agent-settings.json';

function defaults() {
  return {
    backup: null,
    clinic: null, // {siteId}: the clinic this computer works for
    update: {
      autoCheck: false,
      channel: 'stable',
      installMode: 'ask',
      quietStart: '02:00',
      quietEnd: '05:00',
      lastCheckAt: null,
      history: [],
    },
  };
}

// A file that cannot be read is moved aside rather than overwritten, so
// nothing in it is lost; the agent then starts from defaults.
function loadSettings(dataDir, log) {
  if (!dataDir) return defaults();
  const file = path.join(dataDir, FILE_NAME);
  let text;
  try {
    text = fs.readFileSync(file, 'utf8');
  } catch (err) {
    if (err.code !== 'ENOENT') log(`settings could not be read (${err.code}); using defaults`);
    return defaults();
  }
  try {
    const stored = JSON.parse(text);
    const base = defaults();
    return {
      backup: stored.backup && typeof stored.backup === 'object' ? stored.backup : null,
      clinic: stored.clinic && typeof stored.clinic.siteId === 'string' ? { siteId: stored.clinic.siteId } : null,
      update: { ...base.update, ...(stored.update && typeof stored.update === 'object' ? stored.update : {}) },
    };
  } catch {
    const aside = `${file}.unreadable-${Date.now()}`;
    try {
      fs.renameSync(file, aside);
      log(`settings file was not valid JSON; kept as ${path.basename(aside)}, using defaults`);
    } catch {
      log('settings file was not valid JSON; using defaults');
    }
    return defaults();
  }
}

function saveSettings(dataDir, settings) {
  const file = path.join(dataDir, FILE_NAME);
  const tmp = `${file}.${process.pid}.tmp`;
  fs.writeFileSync(tmp, `${JSON.stringify(settings, null, 2)}\n`, { mode: 0o600 });
  fs.renameSync(tmp, file);
}

function settingsKey(wrapKey) {
  return Buffer.from(crypto.hkdfSync('sha256', wrapKey, Buffer.alloc(0), 'veltora-agent-settings', 32));
}

function sealSecret(wrapKey, text) {
  const iv = crypto.randomBytes(12);
  const cipher = crypto.createCipheriv('aes-256-gcm', settingsKey(wrapKey), iv);
  const data = Buffer.concat([cipher.update(text, 'utf8'), cipher.final()]);
  return { iv: iv.toString('base64'), tag: cipher.getAuthTag().toString('base64'), data: data.toString('base64') };
}

// Returns null when the sealed value cannot be opened with this wrap key.
function openSecret(wrapKey, sealed) {
  try {
    const decipher = crypto.createDecipheriv('aes-256-gcm', settingsKey(wrapKey), Buffer.from(sealed.iv, 'base64'));
    decipher.setAuthTag(Buffer.from(sealed.tag, 'base64'));
    return Buffer.concat([decipher.update(Buffer.from(sealed.data, 'base64')), decipher.final()]).toString('utf8');
  } catch {
    return null;
  }
}

module.exports = { loadSettings, saveSettings, sealSecret, openSecret };
