'use strict';
// The audit trail: one row an action, in a table of its own (migrations.cjs step 12) that only
// `record` writes. The router records every accepted write of a signed-in user (CREATED,
// UPDATED, DELETED, STATUS_CHANGED); the areas record their named actions (a sign-in, a
// supervised void, a visit's deletion) through audit's api.cjs. The managers' screen reads it
// a page at a time, filtered in SQL within their sites, and as one CSV of every match.

const { HttpError, FileBody } = require('../../http.cjs');
const { newId, now } = require('../../store.cjs');
const { scopeIds } = require('../../site-access.cjs');
const { staffMember } = require('../staff/api.cjs');
const { AUDIT_SITE_SHIFT } = require('../../migrations.cjs');

const DAY_TEXT = /^\d{4}-\d{2}-\d{2}$/;
const PAGE = 50;
const MAX_PAGE = 500;
// A text filter longer than this names nothing a person typed.
const MAX_FILTER = 200;

// "SITE_ADMIN" as words: "Site Admin".
const roleName = (role) => String(role ?? '').split('_').filter(Boolean)
  .map((w) => w.charAt(0) + w.slice(1).toLowerCase()).join(' ');

const text = (v) => (v === undefined || v === null ? '' : String(v));

// Sessions whose request recorded a named action: the router then adds no generic row for it.
const named = new WeakSet();

// Writes one entry. `entry`: {action, entity, entityId, user {id, fullName, role} | actorName,
// userRole, siteId, ip, approvedByUserId, before, after, meta, createdAt, session}; a fixed `id`
// (the demo's) is written once.
function record(store, entry) {
  const user = entry.user ?? entry.session?.user ?? {};
  const actorName = text(entry.actorName ?? user.fullName);
  const role = text(entry.userRole ?? user.role);
  const row = {
    id: entry.id ?? newId(), createdAt: entry.createdAt ?? now(), action: String(entry.action), entity: text(entry.entity),
    entityId: text(entry.entityId), userId: text(user.id), actorName, userRole: role, siteId: text(entry.siteId),
    approvedBy: entry.approvedByUserId ? String(entry.approvedByUserId) : null, ip: text(entry.ip),
  };
  const data = {};
  if (entry.before !== undefined && entry.before !== null) data.beforeValue = entry.before;
  if (entry.after !== undefined && entry.after !== null) data.afterValue = entry.after;
  if (entry.meta && typeof entry.meta === 'object') data.metaJson = entry.meta;
  store.db.prepare(`INSERT ${entry.id ? 'OR IGNORE ' : ''}INTO audit_log (id, created_at, action, entity, entity_id, user_id, actor_name, user_role, site_id,
      approved_by, ip, found, data) VALUES (@id, @createdAt, @action, @entity, @entityId, @userId, @actorName, @userRole, @siteId,
      @approvedBy, @ip, @found, @data)`)
    .run({ ...row, found: [actorName, row.entityId, row.action].join('\n').toLowerCase(), data: JSON.stringify(data) });
  if (entry.session) named.add(entry.session);
  return row;
}

const recordedNamed = (session) => Boolean(session) && named.has(session);

// The address of the request `ctx`, as the trail shows it.
function ipOf(ctx) {
  const raw = text(ctx?.req?.socket?.remoteAddress);
  return raw.startsWith('::ffff:') ? raw.slice(7) : raw;
}

// A local day ("YYYY-MM-DD", the clinics' clock, UTC+3) as the instant it starts; a 400 naming
// the field when it is not a day.
function dayBound(value, field, end) {
  const t = value.trim();
  const ms = DAY_TEXT.test(t) ? Date.parse(`${t}T00:00:00+03:00`) : NaN;
  if (Number.isNaN(ms) || new Date(ms + 3 * 3_600_000).toISOString().slice(0, 10) !== t) {
    throw new HttpError(400, 'BAD_QUERY', `${field} must be a day (YYYY-MM-DD).`, { field });
  }
  return new Date(ms + (end ? 86_400_000 : 0)).toISOString();
}

function filterText(q, key) {
  const v = (q.get(key) ?? '').trim();
  if (v.length > MAX_FILTER) throw new HttpError(400, 'BAD_QUERY', `${key} is too long.`, { field: key });
  return v;
}

// The index's row ids: an entry's seq, with its site's number above bit AUDIT_SITE_SHIFT.
const SEQ_MASK = 2 ** AUDIT_SITE_SHIFT - 1;

// How a search is read (the tests move these to reach every way with few entries):
// `prefixedTerms`, a search of two characters is looked up as the index's trigrams that start
// with it if there are at most so many (more make the index slower than testing each line);
// `sortedMatches`, at most so many matches are read by seq and sorted, more are found by walking
// the trail in time order, which their number makes short; `lineWalk`, testing lines is chosen
// where it reads at most so many entries, past that the index's matches sift instead.
const searchTuning = { prefixedTerms: 16, sortedMatches: 2000, lineWalk: 20000 };

const phrase = (text) => `"${text.replaceAll('"', '""')}"`;

// The index's question for `search` (in small letters, trimmed), or null when each line is to
// be tested instead. Three characters or more: one quoted phrase, the trigrams of all its
// characters in order, so exactly the lines holding it. Two: any trigram that starts with them
// (every line is indexed with two line breaks after it, and a trimmed search cannot end in one,
// so these are exactly the lines holding it); none such, the bare search, which finds nothing.
// One character: null.
function questionOf(db, search) {
  const length = [...search].length;
  if (length >= 3) return phrase(search);
  if (length < 2) return null;
  const terms = [];
  for (const { term } of db.prepare('SELECT term FROM audit_terms WHERE term >= ? ORDER BY term').iterate(search)) {
    if (!term.startsWith(search)) break;
    if (terms.length === searchTuning.prefixedTerms) return null;
    terms.push(phrase(term));
  }
  return terms.length ? terms.join(' OR ') : phrase(search);
}

// The entries in the user's sites whose searched line holds `search`, as a subquery of their
// seqs and its parameters, read from the index alone; null when the index cannot answer it.
function matchesOf(db, search, sites) {
  const question = questionOf(db, search);
  if (question === null) return null;
  const params = [question];
  let sql = `SELECT rowid & ${SEQ_MASK} FROM audit_text WHERE audit_text MATCH ?`;
  if (sites) {
    sql += ` AND rowid >> ${AUDIT_SITE_SHIFT} IN (SELECT n FROM audit_sites WHERE site_id IN (${['', ...sites].map(() => '?').join(', ')}))`;
    params.push('', ...sites);
  }
  return { sql, params };
}

// The query's filters: `where` and `params` the conditions other than the search and the sites,
// `search` in small letters ('' for none), `sites` the user's (null for all), `matches` the
// index's subquery of an indexed search (else null).
function filtersOf(ctx, { userKey = 'user_id' } = {}) {
  const q = ctx.url.searchParams;
  const where = [];
  const params = [];
  const eq = (column, key) => {
    const v = filterText(q, key);
    if (v) {
      where.push(`${column} = ?`);
      params.push(v);
    }
  };
  eq('entity', 'entity');
  eq('action', 'action');
  eq('user_id', userKey);
  eq('site_id', 'site_id');
  const from = filterText(q, 'date_from');
  const to = filterText(q, 'date_to');
  if (from) {
    where.push('created_at >= ?');
    params.push(dayBound(from, 'date_from', false));
  }
  if (to) {
    where.push('created_at < ?');
    params.push(dayBound(to, 'date_to', true));
  }
  const search = filterText(q, 'search').toLowerCase();
  const sites = scopeIds(ctx.sites);
  const matches = search ? matchesOf(ctx.app.store.db, search, sites) : null;
  return { where, params, search, sites, matches };
}

// The WHERE clause (and its parameters) of `filters`, the search and the sites tested `by`:
// 'none' not at all, 'line' on each entry's line, 'index' as a sift of the index's matches (the
// unary + keeps the planner from reading every match's whole row when the other filters' indexes
// can lead), 'seq' as the entries to read by seq.
function clauseOf(filters, by) {
  const where = [...filters.where];
  const params = [...filters.params];
  if (by === 'none') return { sql: where.length ? `WHERE ${where.join(' AND ')}` : '', params };
  if (by === 'line') {
    if (filters.search) {
      where.push('instr(found, ?) > 0');
      params.push(filters.search);
    }
    if (filters.sites) {
      where.push(`site_id IN (${['', ...filters.sites].map(() => '?').join(', ')})`);
      params.push('', ...filters.sites);
    }
  } else {
    where.push(`${by === 'index' ? '+' : ''}seq IN (${filters.matches.sql})`);
    params.push(...filters.matches.params);
  }
  return { sql: where.length ? `WHERE ${where.join(' AND ')}` : '', params };
}

// Every entry of the filters, newest first: a search through the index where it has one.
function allOf(db, filters) {
  const { sql, params } = clauseOf(filters, filters.matches ? 'index' : 'line');
  return db.prepare(`SELECT * FROM audit_log ${sql} ${NEWEST}`).iterate(...params);
}

// A stored row as the screens read it.
function entryOf(row) {
  const data = JSON.parse(row.data);
  const out = {
    id: row.id, action: row.action, entity: row.entity, entityId: row.entity_id, userId: row.user_id || null,
    actorName: row.actor_name, userName: row.actor_name, userRole: row.user_role, userRoleName: roleName(row.user_role),
    siteId: row.site_id || null, ip: row.ip, createdAt: row.created_at,
  };
  if (row.approved_by) out.approvedByUserId = row.approved_by;
  return { ...out, ...data };
}

function wholeParam(q, key, fallback, max) {
  const raw = (q.get(key) ?? '').trim();
  if (raw === '') return fallback;
  if (!/^\d+$/.test(raw) || Number(raw) > max) {
    throw new HttpError(400, 'BAD_QUERY', `${key} must be a whole number up to ${max}.`, { field: key });
  }
  return Number(raw);
}

const NEWEST = 'ORDER BY created_at DESC, seq DESC';
const OLDEST = 'ORDER BY created_at, seq';

// One page of the entries of `filters` and their number, the cheapest way the search allows.
function pageOf(db, filters, limit, offset) {
  // `head`, the clause of the search tested `by`, then `tail`, run with `extra` after its parameters.
  const run = (by, head, tail, extra = []) => {
    const clause = clauseOf(filters, by);
    return db.prepare(`${head} ${clause.sql} ${tail}`).all(...clause.params, ...extra);
  };
  const counted = (by) => run(by, 'SELECT COUNT(*) AS n FROM audit_log', '')[0].n;
  const page = (by, from = 'audit_log') => run(by, `SELECT * FROM ${from}`, `${NEWEST} LIMIT ? OFFSET ?`, [limit, offset]);
  if (!filters.matches) return { rows: page('line'), total: counted('line') };
  // With other filters whose indexes reach few entries, testing those entries' lines is cheapest.
  const reached = filters.where.length ? counted('none') : 0;
  if (filters.where.length && reached <= searchTuning.lineWalk) return { rows: page('line'), total: counted('line') };
  // The index counts the matches in the user's sites without reading an entry.
  const { sql, params } = filters.matches;
  const { n } = db.prepare(`SELECT count(*) AS n FROM (${sql})`).get(...params);
  if (n > searchTuning.sortedMatches && filters.where.length) {
    // Many matches and other filters reaching many entries: those filters' indexes lead. The page
    // tests each line as read, which soon finds a page among many matches; the count sifts by the
    // index's matches, which reads no entry where those indexes hold the filters, unless the
    // filters leave out no entry at all (a period longer than the trail): then it is the index's.
    const { every } = db.prepare('SELECT count(*) AS every FROM audit_log').get();
    return { rows: page('line'), total: reached === every ? n : counted('index') };
  }
  if (n <= searchTuning.sortedMatches) {
    // Few: read them and sort (the other filters sift them as read).
    const rows = page('seq', 'audit_log NOT INDEXED');
    return { rows, total: filters.where.length ? counted('seq') : n };
  }
  if (offset >= n) return { rows: [], total: n };
  // The search alone, with many matches, one in every (entries / n): a walk down the time index
  // testing each line reads about (offset + limit) of those, if that is short; else the walk
  // sifts by the matches, from the end of the trail nearer the page (LIMIT and OFFSET mirrored,
  // the rows turned back).
  const { last } = db.prepare('SELECT max(seq) AS last FROM audit_log').get();
  if (((offset + limit) * last) / n <= searchTuning.lineWalk) {
    return { rows: page('line', 'audit_log INDEXED BY audit_log_by_time'), total: n };
  }
  const walked = (order, count, skip) => run('seq', 'SELECT * FROM audit_log INDEXED BY audit_log_by_time', `${order} LIMIT ? OFFSET ?`,
    [count, skip]);
  if (offset + limit <= n / 2) return { rows: walked(NEWEST, limit, offset), total: n };
  const skip = Math.max(0, n - offset - limit);
  return { rows: walked(OLDEST, n - offset - skip, skip).reverse(), total: n };
}

// GET /api/audit-logs?limit&offset&entity&action&user_id&site_id&date_from&date_to&search
function list(ctx) {
  const q = ctx.url.searchParams;
  const limit = Math.max(1, wholeParam(q, 'limit', PAGE, MAX_PAGE));
  const offset = wholeParam(q, 'offset', 0, 1e9);
  const { rows, total } = pageOf(ctx.app.store.db, filtersOf(ctx), limit, offset);
  return { status: 200, body: { rows: rows.map(entryOf), total, limit, offset } };
}

// The trail's CSV rule, as the desktop's own exports write it: a cell a spreadsheet would run as
// a formula (=, +, -, @, a tab or CR first) gets a leading apostrophe, unless it is a plain
// number or a lone "-"; a comma, quote or line break quotes the cell.
const PLAIN_NUMBER = /^[+-]?\d+([ ,]\d+)*(\.\d+)?%?$/;
function csvCell(value) {
  let t = text(value);
  if (/^[=+\-@\t\r]/.test(t) && t !== '-' && !PLAIN_NUMBER.test(t)) t = `'${t}`;
  return /[",\r\n]/.test(t) ? `"${t.replaceAll('"', '""')}"` : t;
}

const CSV_HEAD = ['Time', 'Action', 'Resource', 'Resource ID', 'Staff', 'Role', 'Site', 'IP', 'Supervisor', 'Details'];

// GET /api/audit-logs/export?<the same filters>: every match, newest first.
function exportCsv(ctx) {
  const lines = [CSV_HEAD.map(csvCell).join(',')];
  for (const row of allOf(ctx.app.store.db, filtersOf(ctx))) {
    const data = JSON.parse(row.data);
    lines.push([row.created_at, row.action, row.entity, row.entity_id, row.actor_name, roleName(row.user_role), row.site_id,
      row.ip, row.approved_by ?? '', Object.keys(data).length ? JSON.stringify(data) : ''].map(csvCell).join(','));
  }
  const day = new Date(Date.now() + 3 * 3_600_000).toISOString().slice(0, 10);
  return { status: 200, body: new FileBody(Buffer.from(`\uFEFF${lines.join('\r\n')}`, 'utf8'), 'text/csv; charset=utf-8', `audit-export-${day}.csv`) };
}

// GET /api/audit/staff-report?user_id&date_from&date_to: one staff member's actions, newest
// first, and who they are.
function staffReport(ctx) {
  const userId = (ctx.url.searchParams.get('user_id') ?? '').trim();
  if (!userId) throw new HttpError(400, 'BAD_QUERY', 'Choose a staff member (user_id).', { field: 'user_id' });
  // Only an account the manager may see: one of another site is not found.
  const account = staffMember(ctx, userId);
  if (!account) throw new HttpError(404, 'NOT_FOUND', 'No such staff member.', { field: 'user_id' });
  const rows = [...allOf(ctx.app.store.db, filtersOf(ctx))];
  return { status: 200, body: { rows: rows.map(entryOf), staff: { id: account.id, fullName: account.fullName, role: account.role } } };
}

// The trail's rows as the rules read them.
function allEntries(db) {
  return db.prepare('SELECT * FROM audit_log ORDER BY seq').all().map(entryOf);
}

module.exports = { record, recordedNamed, ipOf, list, exportCsv, staffReport, roleName, csvCell, allEntries, searchTuning };

// The trail's resource codes of the first path segments that name one.
const ENTITY_OF = {
  invoices: 'invoice', 'invoice-items': 'invoice', patients: 'patient', visits: 'visit', 'prescription-items': 'prescription_item',
  prescriptions: 'prescription_item', users: 'users', admissions: 'admission', payments: 'payment', 'lab-orders': 'lab_order',
  refunds: 'refund', 'refund-requests': 'refund', 'adverse-drug-reactions': 'adverse_drug_reaction', items: 'item',
  inventory: 'inventory_batch', 'stock-movements': 'stock_movement',
};
// Body fields never written to the trail, whatever route takes them.
const SECRET = /pass|secret|token|code|pin|otp|key/i;

const isRecord = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// Records the generic entry of an accepted write of a signed-in user: the resource by the
// path's last segment that names one (the trail's code, else the segment itself), its id by
// the address or the reply, and the checked body without any secret as the after object.
function recordWrite(ctx, route, reply, body) {
  const segments = route.compiled.segments;
  let entity = '';
  let entityId = '';
  for (let i = segments.length - 1; i >= 1 && !entity; i--) {
    const lit = segments[i].literal;
    if (lit === undefined || lit === 'api') continue;
    const next = segments[i + 1];
    const named = ENTITY_OF[lit];
    if (named || i === 1) {
      entity = named ?? lit;
      entityId = next?.param ? text(ctx.params[next.param]) : '';
    }
  }
  if (!entityId && isRecord(reply) && (typeof reply.id === 'string' || typeof reply.id === 'number')) entityId = String(reply.id);
  const last = segments.at(-1).literal;
  const keys = isRecord(body) ? Object.keys(body) : [];
  let action = { POST: 'CREATED', DELETE: 'DELETED' }[route.method] ?? 'UPDATED';
  if (route.method === 'POST' && segments.at(-1).literal && segments.some((s) => s.param) && !ENTITY_OF[last]) action = 'UPDATED';
  if (last === 'status' || (route.method !== 'POST' && keys.includes('status'))) action = 'STATUS_CHANGED';
  const after = {};
  for (const key of keys) if (!SECRET.test(key)) after[key] = body[key];
  const siteId = (isRecord(reply) && (reply.siteId ?? reply.site_id)) || (isRecord(body) && body.siteId) || ctx.session.claims?.siteId || '';
  record(ctx.app.store, {
    action, entity, entityId, session: null, user: ctx.session.user, siteId: text(siteId), ip: ipOf(ctx),
    after: Object.keys(after).length ? after : null, meta: { method: route.method, path: route.path },
  });
}

module.exports.recordWrite = recordWrite;
