'use strict';
// The knowledge base the analyses cite: clinical documents uploaded as a file (a multipart form:
// title, optional departmentId, file) or pasted as text, each optionally filed under a department
// (and so at that department's site; one without a department is the organisation's). Text,
// Markdown and CSV files, and pasted text, are split into chunks with token counts; other kinds
// are kept by name and size without content, with no chunks. The list leaves the content out.

const { HttpError, notFound, readJsonObject } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { inScope } = require('../../site-access.cjs');
const { readForm } = require('../../multipart.cjs');
const orgsetup = require('../orgsetup/api.cjs');
const { me, text, atUserSites, prepared } = require('./common.cjs');

const DOCUMENTS = 'kb-documents';
// Whole files up to 20 MB; the form's own lines on top.
const UPLOAD_LIMIT = 20 * 1024 * 1024;
const FORM_LIMIT = UPLOAD_LIMIT + 64 * 1024;
const CHUNK_CHARS = 1000;
const TEXT_KINDS = /\.(txt|text|md|markdown|csv)$/i;

// Words and marks, as a simple tokenizer counts them.
const tokensIn = (s) => (s.match(/[\p{L}\p{N}]+|[^\s\p{L}\p{N}]/gu) ?? []).length;

// The text in chunks of about CHUNK_CHARS characters, cut between paragraphs where it can, else
// between words: [{index, content, tokenCount}].
function chunksOf(content) {
  const pieces = [];
  for (const paragraph of content.split(/\n\s*\n/).map((p) => p.trim()).filter(Boolean)) {
    let rest = paragraph;
    while (rest.length > CHUNK_CHARS) {
      const cut = rest.lastIndexOf(' ', CHUNK_CHARS);
      const at = cut > CHUNK_CHARS / 2 ? cut : CHUNK_CHARS;
      pieces.push(rest.slice(0, at).trim());
      rest = rest.slice(at).trim();
    }
    if (rest) pieces.push(rest);
  }
  const chunks = [];
  for (const piece of pieces) {
    const last = chunks[chunks.length - 1];
    if (last && last.length + 2 + piece.length <= CHUNK_CHARS) chunks[chunks.length - 1] = `${last}\n\n${piece}`;
    else chunks.push(piece);
  }
  return chunks.map((c, index) => ({ index, content: c, tokenCount: tokensIn(c) }));
}

// The department a document is filed under ({id, siteId}), or null for none; 400 for an unknown
// one (one of another site was refused before the handler ran).
function departmentOf(value) {
  return (store) => {
    const id = text(value);
    if (id === '') return null;
    const department = orgsetup.departmentById(store, id);
    if (!department) throw new HttpError(400, 'BAD_FIELD', 'No department has this id.', { field: 'departmentId' });
    return department;
  };
}

function titleOf(value) {
  const title = text(value);
  if (title === '') throw new HttpError(400, 'MISSING_FIELD', 'The document needs a title.', { field: 'title' });
  return title;
}

function file(ctx, { title, department, sourceType, fileName = null, contentType = null, sizeBytes = null, content }) {
  const at = now();
  const chunks = content === null ? [] : chunksOf(content);
  const record = {
    id: newId(), title, departmentId: department?.id ?? null, siteId: department?.siteId ?? null, isActive: true,
    sourceType, fileName, contentType, sizeBytes, content, chunks, chunkCount: chunks.length,
    createdBy: me(ctx).id, createdAt: at, updatedAt: at,
  };
  ctx.app.store.insert(DOCUMENTS, '', record);
  return { status: 201, body: listed(record) };
}

const listed = ({ content, chunks, ...rest }) => rest;

// POST /api/admin/kb/documents {title, content, departmentId}
async function addText(ctx) {
  const body = await readJsonObject(ctx.req);
  const title = titleOf(body.title);
  const content = typeof body.content === 'string' ? body.content : '';
  if (content.trim() === '') throw new HttpError(400, 'MISSING_FIELD', 'Paste the document\'s text.', { field: 'content' });
  const department = departmentOf(body.departmentId)(ctx.app.store);
  return file(ctx, { title, department, sourceType: 'TEXT', content });
}

// POST /api/admin/kb/documents/upload (multipart: title, departmentId?, file)
async function upload(ctx) {
  const form = await readForm(ctx.req, FORM_LIMIT);
  const title = titleOf(form.fields.title);
  const department = departmentOf(form.fields.departmentId)(ctx.app.store);
  const part = form.files.find((f) => f.name === 'file');
  if (!part) throw new HttpError(400, 'MISSING_FIELD', 'Choose the file to upload.', { field: 'file' });
  if (part.bytes.length > UPLOAD_LIMIT) throw new HttpError(413, 'TOO_LARGE', 'The file is larger than 20 MB.', { field: 'file' });
  // A name is kept as a name: no control characters, at most 255 characters.
  const fileName = (part.fileName ?? '').replace(/[\u0000-\u001f\u007f]/g, '').trim().slice(0, 255) || 'document';
  let content = null;
  if (TEXT_KINDS.test(fileName)) {
    try {
      content = new TextDecoder('utf-8', { fatal: true }).decode(part.bytes).replace(/^\uFEFF/, '').replace(/\r\n?/g, '\n');
    } catch {
      content = null; // not UTF-8 text: kept like any other file
    }
  }
  return file(ctx, { title, department, sourceType: 'FILE', fileName, contentType: part.contentType, sizeBytes: part.bytes.length, content });
}

// GET /api/admin/kb/documents: the documents of the user's sites and the organisation's, newest
// first, without their content.
function listDocuments(ctx) {
  const { from, where, args } = atUserSites(ctx, DOCUMENTS);
  const rows = prepared(ctx.app.store.db, `SELECT json_remove(data, '$.content', '$.chunks') AS data ${from} WHERE ${where.join(' AND ')} ORDER BY seq DESC`)
    .all(...args).map((r) => JSON.parse(r.data));
  return { status: 200, body: { data: rows } };
}

function documentOf(ctx) {
  const doc = ctx.app.store.get(DOCUMENTS, '', ctx.params.id);
  if (!doc || !inScope(ctx.sites, doc.siteId)) throw notFound();
  return doc;
}

// GET /api/admin/kb/documents/:id: the document with `content` and `chunks`.
function readDocument(ctx) {
  return { status: 200, body: documentOf(ctx) };
}

// PATCH /api/admin/kb/documents/:id {isActive}
async function switchDocument(ctx) {
  const body = await readJsonObject(ctx.req);
  if (typeof body.isActive !== 'boolean') throw new HttpError(400, 'MISSING_FIELD', 'Say whether the document is active.', { field: 'isActive' });
  const { store } = ctx.app;
  return store.transaction(() => {
    const doc = documentOf(ctx);
    return { status: 200, body: listed(store.update(DOCUMENTS, '', { ...doc, isActive: body.isActive, updatedAt: now() })) };
  });
}

module.exports = { DOCUMENTS, FORM_LIMIT, chunksOf, addText, upload, listDocuments, readDocument, switchDocument };
