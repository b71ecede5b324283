'use strict';
// Sealing of secrets kept in the records: AES-256-GCM under a key the agent
// derives from the client's wrap key and hands over at start (over IPC only;
// it is never written anywhere). A sealed value is text:
//   "sealed:v1:" + base64(iv 12 bytes | tag 16 bytes | ciphertext)
// bound to the row it belongs to (the associated data), so a sealed value
// copied onto another account does not open.

const crypto = require('node:crypto');

const PREFIX = 'sealed:v1:';

// The key the agent gives the backend for the records' secrets.
function recordsKey(wrapKey) {
  return Buffer.from(crypto.hkdfSync('sha256', wrapKey, Buffer.alloc(0), 'veltora-records-secrets', 32));
}

class SecretBox {
  constructor(key) {
    if (!Buffer.isBuffer(key) || key.length !== 32) throw new Error('the records key must be 32 bytes');
    this.key = key;
  }

  static isSealed(value) {
    return typeof value === 'string' && value.startsWith(PREFIX);
  }

  seal(text, boundTo) {
    const iv = crypto.randomBytes(12);
    const cipher = crypto.createCipheriv('aes-256-gcm', this.key, iv);
    cipher.setAAD(Buffer.from(String(boundTo), 'utf8'));
    const data = Buffer.concat([cipher.update(text, 'utf8'), cipher.final()]);
    return PREFIX + Buffer.concat([iv, cipher.getAuthTag(), data]).toString('base64');
  }

  // The text, or null when it was sealed under another key (a backup from
  // another computer) or for another row, or is damaged.
  open(value, boundTo) {
    try {
      const raw = Buffer.from(value.slice(PREFIX.length), 'base64');
      if (raw.length < 28) return null;
      const decipher = crypto.createDecipheriv('aes-256-gcm', this.key, raw.subarray(0, 12));
      decipher.setAAD(Buffer.from(String(boundTo), 'utf8'));
      decipher.setAuthTag(raw.subarray(12, 28));
      return Buffer.concat([decipher.update(raw.subarray(28)), decipher.final()]).toString('utf8');
    } catch {
      return null;
    }
  }
}

module.exports = { SecretBox, recordsKey };
