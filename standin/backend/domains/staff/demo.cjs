'use strict';
// The demo's shifts: a Day and a Night type (the Night one with its times under the older snake
// case keys only), today's roster at the main hospital (the demo nurse on it, not yet clocked in;
// the ward nurse in late, the midwife absent, the doctor and the receptionist in on time) and at
// the clinic, last night's shift with its handover notes for today, coverage rules (the OPD's
// doctors one short), and 30 days of attendance behind them for the report; three people seen
// with the program open; and a visiting doctor. The accounts beyond one per role (the night nurse, the clinic's nurse, the supervisor)
// are made by tools/seed-demo.cjs and come here as `moreAccounts`.

const orgsetup = require('../orgsetup/api.cjs');
const { dayStart, clinicDay, DAY } = require('../reports/api.cjs');
const { expectedTimes } = require('./shifts.cjs');

const MIN = 60_000;

function seedDemo({ store, at, sites: { main, other }, accounts, moreAccounts = {} }) {
  const nowMs = Date.parse(at);
  const today = clinicDay(nowMs);
  const dayAgo = (n) => clinicDay(dayStart(today) - n * DAY + 12 * 3600_000);
  const iso = (ms) => new Date(ms).toISOString();
  let filed = 0;
  const put = (collection, record) => {
    if (store.get(collection, '', record.id)) return;
    store.insert(collection, '', { createdAt: at, updatedAt: at, ...record });
    filed += 1;
  };

  const types = {
    day: { id: 'demo-shift-day', name: 'Day Shift', code: 'DAY', defaultStartTime: '08:00', defaultEndTime: '17:00', isActive: true },
    night: { id: 'demo-shift-night', name: 'Night Shift', code: 'NIGHT', default_start_time: '20:00', default_end_time: '08:00', isActive: true },
  };
  for (const type of Object.values(types)) put('shift-types', type);

  const deps = orgsetup.demoDepartments(store, { main, other }, at);
  const opd = deps.main?.opd?.id ?? null;
  const maternity = deps.main?.mat?.id ?? null;
  const clinicOpd = deps.other?.opd?.id ?? null;

  // [id, account, type, day, site, department, attendance: null | {in, out?, breakAt?, status} in
  // minutes from the expected start, or 'ABSENT']
  const who = (key) => accounts[key] ?? moreAccounts[key] ?? null;
  const roster = [
    ['demo-sh-nurse', 'NURSE', 'day', today, main, opd, null, 'Triage bay; cover the antenatal clinic from 14:00.'],
    ['demo-sh-ward-nurse', 'ward.nurse', 'day', today, main, opd, { in: 25, status: 'LATE' }],
    ['demo-sh-midwife', 'MIDWIFE', 'day', today, main, maternity, 'ABSENT'],
    ['demo-sh-doctor', 'DOCTOR', 'day', today, main, opd, { in: -5, status: 'ON_TIME' }],
    ['demo-sh-reception', 'RECEPTION', 'day', today, main, null, { in: -10, status: 'ON_TIME' }],
    ['demo-sh-night-tonight', 'night.nurse', 'night', today, main, opd, null],
    ['demo-sh-night-last', 'night.nurse', 'night', dayAgo(1), main, opd, { in: -5, out: 12 * 60 + 5, status: 'ON_TIME' }],
  ];
  if (other) roster.push(['demo-sh-clinic-nurse', 'clinic.nurse', 'day', today, other, clinicOpd, { in: 0, status: 'ON_TIME' }]);
  // 30 days behind: the day team's shifts, each with its attendance (a few late, absent, early or over).
  const PATTERN = ['ON_TIME', 'ON_TIME', 'LATE', 'ON_TIME', 'OVERTIME', 'ON_TIME', 'EARLY_EXIT', 'ON_TIME', 'ABSENT', 'ON_TIME', 'ON_TIME'];
  const team = ['NURSE', 'ward.nurse', 'DOCTOR', 'RECEPTION'];
  for (let n = 1; n <= 30; n++) {
    team.forEach((key, i) => {
      const status = PATTERN[(n * 3 + i) % PATTERN.length];
      const att = status === 'ABSENT' ? 'ABSENT' : {
        in: status === 'LATE' ? 20 + i : -5, out: { OVERTIME: 9 * 60 + 50, EARLY_EXIT: 7 * 60 }[status] ?? 9 * 60, status,
        breakAt: 4 * 60,
      };
      roster.push([`demo-sh-${n}-${i}`, key, 'day', dayAgo(n), main, key === 'RECEPTION' ? null : opd, att]);
    });
  }

  for (const [id, key, typeKey, shiftDate, site, departmentId, att, notes = null] of roster) {
    const account = who(key);
    if (!account || !site) continue;
    const { startMs, endMs } = expectedTimes(types[typeKey], shiftDate);
    put('shifts', {
      id, userId: account.id, shiftTypeId: types[typeKey].id, siteId: site.id, departmentId, shiftDate, notes,
      expectedStartAt: iso(startMs), expectedEndAt: iso(endMs), status: 'SCHEDULED', createdById: accounts.SITE_ADMIN?.id ?? null,
      createdAt: iso(Math.min(nowMs, startMs) - DAY),
    });
    if (att === null) continue;
    const base = { id: `${id}-att`, shiftId: id, userId: account.id, siteId: site.id, shiftDate, breaks: [] };
    if (att === 'ABSENT') {
      put('shift-attendance', { ...base, clockInAt: null, clockOutAt: null, breakStartAt: null, breakEndAt: null, attendanceStatus: 'ABSENT' });
      continue;
    }
    const t = (m) => (m === undefined ? null : iso(startMs + m * MIN));
    const breaks = att.breakAt === undefined ? [] : [{ startAt: t(att.breakAt), endAt: t(att.breakAt + 30) }];
    put('shift-attendance', {
      ...base, clockInAt: t(att.in), clockOutAt: t(att.out), breakStartAt: breaks[0]?.startAt ?? null, breakEndAt: breaks[0]?.endAt ?? null,
      breaks, attendanceStatus: att.status, createdAt: t(att.in), updatedAt: t(att.out ?? att.in),
    });
  }

  // Last night's notes for today's day team, written before it began.
  const nightNurse = who('night.nurse');
  if (nightNurse) {
    const written = Math.min(dayStart(today) + 7 * 60 * MIN, nowMs - 10 * MIN);
    [
      ['demo-note-1', 'Bed 3 (Mr Okello) spiked 38.6 at 02:00; paracetamol given, recheck at 10:00.', 20],
      ['demo-note-2', 'Two admissions overnight from Emergency; both on the ward board. Oxygen cylinder B is nearly empty.', 5],
    ].forEach(([id, text, minutesBefore]) => put('handover-notes', {
      id, siteId: main.id, departmentId: opd, shiftTypeId: types.night.id, shiftDate: today, writtenByUserId: nightNurse.id,
      authorName: nightNurse.fullName, notes: text, createdAt: iso(written - minutesBefore * MIN), updatedAt: iso(written - minutesBefore * MIN),
    }));
    if (other) {
      put('handover-notes', {
        id: 'demo-note-clinic', siteId: other.id, departmentId: clinicOpd, shiftTypeId: types.day.id, shiftDate: today,
        writtenByUserId: who('clinic.nurse')?.id ?? nightNurse.id, authorName: who('clinic.nurse')?.fullName ?? nightNurse.fullName,
        notes: 'Vaccine fridge reading 6°C at opening.', createdAt: iso(written), updatedAt: iso(written),
      });
    }
  }

  // Coverage: the OPD's nurses are covered; its doctors are one short.
  if (opd) {
    put('coverage-rules', { id: 'demo-cov-opd-nurse', siteId: main.id, departmentId: opd, role: 'NURSE', shiftTypeId: types.day.id, minimumRequired: 1 });
    put('coverage-rules', { id: 'demo-cov-opd-doctor', siteId: main.id, departmentId: opd, role: 'DOCTOR', shiftTypeId: types.day.id, minimumRequired: 2 });
  }
  if (clinicOpd) {
    put('coverage-rules', { id: 'demo-cov-clinic-nurse', siteId: null, departmentId: clinicOpd, role: 'NURSE', shiftTypeId: types.day.id, minimumRequired: 1 });
  }

  // Who had the program open shortly before the demo was made (seen today on the live board).
  [['DOCTOR', 'VISIT_WORKSPACE', 3], ['ward.nurse', 'INPATIENT', 6], ['RECEPTION', 'FRONT_DESK', 12]].forEach(([key, module, minutesAgo]) => {
    const account = who(key);
    const seen = iso(Math.max(nowMs - minutesAgo * MIN, dayStart(today)));
    if (account) put('presence', { id: account.id, userId: account.id, siteId: main.id, currentModule: module, lastSeenAt: seen, createdAt: seen, updatedAt: seen });
  });

  put('visiting-doctors', {
    id: 'demo-visiting-1', firstName: 'Sarah', lastName: 'Namukasa', fullName: 'Sarah Namukasa', specialization: 'Cardiology',
    siteId: main.id, visitingDoctorCode: 'VD-0001', isVisiting: true, isActive: true,
  });

  return filed ? [`Shifts: Day and Night types, today's roster at ${main.name ?? 'the main site'}${other ? ' and the clinic' : ''} (the nurse not yet in, a late arrival, an absence), last night's handover notes, coverage rules (the OPD one doctor short) and 30 days of attendance.`] : [];
}

module.exports = { seedDemo };
