'use strict';
// Sign-in: the welcome screen's set-up, sign-in with its multi-factor step,
// sign-out, password change, and who the signed-in user is and may do.
// Accounts, sessions and permissions themselves live in backend/ (every
// request's sign-in check needs them).

const { setup } = require('./setup.cjs');
const { login, mfa, logout, changePassword, me, myPermissions } = require('./auth.cjs');
const { stepUp } = require('./step-up.cjs');

// Named as the handlers' own messages name them.
const EMAIL = { kind: 'text', label: 'The e-mail address' };
const PASSWORD = { kind: 'text', label: 'The password' };
const SETUP_FIELDS = {
  organizationName: { kind: 'text', label: 'The organisation name' }, fullName: { kind: 'text', label: 'The full name' },
  email: EMAIL, password: PASSWORD,
};

module.exports = {
  routes: [
    { method: 'POST', path: '/api/desktop/setup', fields: SETUP_FIELDS, handler: setup, public: true },
    { method: 'POST', path: '/api/auth/login', fields: { email: EMAIL, password: PASSWORD }, handler: login, public: true },
    { method: 'POST', path: '/api/auth/mfa', fields: { mfaTicket: { kind: 'text', label: 'The sign-in ticket', max: 4000 }, code: { kind: 'text', label: 'The code' } }, handler: mfa, public: true },
    { method: 'POST', path: '/api/auth/mfa/step-up', fields: { token: { kind: 'text', label: 'The code', max: 20 }, recoveryCode: { kind: 'text', label: 'The recovery code', max: 40 } },
      handler: stepUp, keyed: false, trail: false, needs: 'signed-in' },
    { method: 'POST', path: '/api/auth/logout', fields: {}, handler: logout, duringPasswordChange: true, needs: 'signed-in' },
    { method: 'POST', path: '/api/auth/change-password', fields: { currentPassword: 'text', newPassword: 'text' }, handler: changePassword, duringPasswordChange: true, needs: 'signed-in' },
    { method: 'GET', path: '/api/auth/me', handler: me, duringPasswordChange: true, needs: 'signed-in' },
    { method: 'GET', path: '/api/auth/permissions', handler: myPermissions, duringPasswordChange: true, needs: 'signed-in' },
  ],
};
