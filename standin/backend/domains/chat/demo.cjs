'use strict';
// Demo data of the staff chat: a morning's messages in the main site's channel and in two of its
// departments' channels (General OPD and Paediatrics), from the demo accounts. The departments
// come from organisation set-up (written there when missing). Fixed ids: a second run keeps what
// is there.

const orgsetup = require('../orgsetup/api.cjs');
const { dmKey } = require('./messages.cjs');

const MINUTE = 60_000;
const ago = (at, minutes) => new Date(new Date(at).getTime() - minutes * MINUTE).toISOString();

// [id, sender role, department code (none: the site's channel), minutes ago, content]
const MESSAGES = [
  ['demo-chat-1', 'NURSE', null, 180, 'Good morning all. OPD opens at 8; two nurses on triage today.'],
  ['demo-chat-2', 'RECEPTION', null, 175, 'Morning! The queue is already at twelve, mostly reviews.'],
  ['demo-chat-3', 'DOCTOR', null, 160, 'Thanks. Please send the two antenatal reviews to room 3 first.'],
  ['demo-chat-4', 'LAB_TECHNICIAN', null, 95, 'The analyser is back up; yesterday\'s pending FBCs are coming through now.'],
  ['demo-chat-5', 'NURSE', null, 40, 'Reminder: the fire drill is at 14:00. Keep the corridor clear.'],
  ['demo-chat-6', 'NURSE', 'opd', 150, 'Triage room 2 is out of BP cuffs, borrowing one from room 1.'],
  ['demo-chat-7', 'DOCTOR', 'opd', 140, 'Noted. Stores said the new cuffs arrive this afternoon.'],
  ['demo-chat-8', 'DOCTOR', 'opd', 60, 'Patient in room 4 needs an ECG before review, please.'],
  ['demo-chat-9', 'NURSE', 'paed', 120, 'Two children on the nebuliser in the paediatric bay.'],
  ['demo-chat-10', 'DOCTOR', 'paed', 110, 'I will review both after the ward round.'],
];

function seedDemo({ store, at, sites, accounts }) {
  const departments = orgsetup.demoDepartments(store, sites, at);
  const site = sites.main.id;
  let added = 0;
  for (const [id, role, code, minutes, content] of MESSAGES) {
    const account = accounts[role];
    if (!account || store.get('chat-messages', '', id)) continue;
    const departmentId = code ? departments.main[code].id : null;
    const when = ago(at, minutes);
    store.insert('chat-messages', '', {
      id, siteId: site, conversation: departmentId ? `dept:${departmentId}` : 'site', departmentId, toUserId: null,
      from_user_id: account.id, from_user_name: account.fullName, from_user_role: role, content,
      created_at: when, createdAt: when, updatedAt: when,
    });
    added++;
  }
  // One direct exchange between the nurse and the doctor.
  const nurse = accounts.NURSE;
  const doctor = accounts.DOCTOR;
  if (nurse && doctor) {
    for (const [id, from, to, minutes, content] of [
      ['demo-chat-dm-1', nurse, doctor, 30, 'Could you look at bed 6\'s chart when you have a minute?'],
      ['demo-chat-dm-2', doctor, nurse, 25, 'On my way after this patient.'],
    ]) {
      if (store.get('chat-messages', '', id)) continue;
      const when = ago(at, minutes);
      store.insert('chat-messages', '', {
        id, siteId: site, conversation: dmKey(from.id, to.id), departmentId: null, toUserId: to.id,
        from_user_id: from.id, from_user_name: from.fullName, from_user_role: from.role, content,
        created_at: when, createdAt: when, updatedAt: when,
      });
      added++;
    }
  }
  return added ? ['Staff chat: messages in the site channel, two department channels and one direct conversation.'] : [];
}

module.exports = { seedDemo };
