'use strict';
// The encrypted backup file (.vtbk):
//
//   "VTBK" | version (1 byte) | header length (4 bytes, big-endian) | header JSON
//   | AES-256-GCM ciphertext of the SQLite file | 16-byte GCM tag
//
// The header (createdAt, documents, scrypt parameters, salt, iv) is bound to the
// ciphertext as additional authenticated data, so it cannot be altered unnoticed.

const crypto = require('node:crypto');
const { promisify } = require('node:util');

const scrypt = promisify(crypto.scrypt);

const MAGIC = Buffer.from('VTBK', 'ascii');
const VERSION = 1;
const PREFIX = MAGIC.length + 1 + 4;
const TAG_BYTES = 16;
const SQLITE_MAGIC = Buffer.from('SQLite format 3\0', 'ascii');
// scrypt at N=2^15 needs 32 MiB; allow headroom over Node's default limit.
const KDF = { N: 1 << 15, r: 8, p: 1 };
const MAXMEM = 96 * 1024 * 1024;

class BackupFileError extends Error {
  constructor(code, message) {
    super(message);
    this.code = code;
  }
}

const notABackup = () => new BackupFileError('BAD_FILE', 'This file is not a backup.');

function deriveKey(passphrase, salt, kdf) {
  return scrypt(Buffer.from(passphrase, 'utf8'), salt, 32, { N: kdf.N, r: kdf.r, p: kdf.p, maxmem: MAXMEM });
}

async function sealBackup(sqliteBytes, passphrase, { createdAt, documents }) {
  const salt = crypto.randomBytes(16);
  const iv = crypto.randomBytes(12);
  const header = Buffer.from(JSON.stringify({
    createdAt,
    documents,
    kdf: 'scrypt',
    ...KDF,
    salt: salt.toString('base64'),
    iv: iv.toString('base64'),
  }), 'utf8');
  const prefix = Buffer.alloc(PREFIX);
  MAGIC.copy(prefix, 0);
  prefix.writeUInt8(VERSION, MAGIC.length);
  prefix.writeUInt32BE(header.length, MAGIC.length + 1);
  const aad = Buffer.concat([prefix, header]);

  const key = await deriveKey(passphrase, salt, KDF);
  const cipher = crypto.createCipheriv('aes-256-gcm', key, iv);
  cipher.setAAD(aad);
  const body = Buffer.concat([cipher.update(sqliteBytes), cipher.final()]);
  return Buffer.concat([aad, body, cipher.getAuthTag()]);
}

function readHeader(file) {
  if (file.length < PREFIX || !file.subarray(0, MAGIC.length).equals(MAGIC)) throw notABackup();
  if (file.readUInt8(MAGIC.length) !== VERSION) {
    throw new BackupFileError('BAD_FILE', 'This backup was made by a newer version and cannot be read here.');
  }
  const headerLength = file.readUInt32BE(MAGIC.length + 1);
  if (PREFIX + headerLength + TAG_BYTES > file.length) throw notABackup();
  let header;
  try {
    header = JSON.parse(file.subarray(PREFIX, PREFIX + headerLength).toString('utf8'));
  } catch {
    throw notABackup();
  }
  const ok = header && header.kdf === 'scrypt'
    && [header.N, header.r, header.p].every((n) => Number.isInteger(n) && n > 0)
    && header.N <= KDF.N * 4 && header.r <= 32 && header.p <= 16
    && typeof header.salt === 'string' && typeof header.iv === 'string'
    && typeof header.createdAt === 'string' && Number.isInteger(header.documents);
  if (!ok) throw notABackup();
  return { header, aadLength: PREFIX + headerLength };
}

// Returns the header and the SQLite bytes; throws BackupFileError on a file that
// is not a backup or a passphrase that does not open it.
async function openBackup(file, passphrase) {
  const { header, aadLength } = readHeader(file);
  const key = await deriveKey(passphrase, Buffer.from(header.salt, 'base64'), header);
  const decipher = crypto.createDecipheriv('aes-256-gcm', key, Buffer.from(header.iv, 'base64'));
  decipher.setAAD(file.subarray(0, aadLength));
  decipher.setAuthTag(file.subarray(file.length - TAG_BYTES));
  let plain;
  try {
    plain = Buffer.concat([decipher.update(file.subarray(aadLength, file.length - TAG_BYTES)), decipher.final()]);
  } catch {
    throw new BackupFileError('BAD_PASSPHRASE', 'The passphrase does not open this backup.');
  }
  if (!plain.subarray(0, SQLITE_MAGIC.length).equals(SQLITE_MAGIC)) throw notABackup();
  return { header, sqliteBytes: plain };
}

module.exports = { sealBackup, openBackup, BackupFileError };
