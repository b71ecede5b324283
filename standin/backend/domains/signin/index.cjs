'use strict';
// Sign-in: the welcome screen's set-up, sign-in with its multi-factor step,
// sign-out, password change, and who the signed-in user is and may do.
// Accounts, sessions and permissions themselves live in backend/ (every
// request's sign-in check needs them).

const { setup } = require('./setup.cjs');
const { login, mfa, logout, changePassword, me, myPermissions } = require('./auth.cjs');

module.exports = {
  routes: [
    { method: 'POST', path: '/api/desktop/setup', handler: setup, public: true },
    { method: 'POST', path: '/api/auth/login', handler: login, public: true },
    { method: 'POST', path: '/api/auth/mfa', handler: mfa, public: true },
    { method: 'POST', path: '/api/auth/logout', handler: logout, duringPasswordChange: true, needs: 'signed-in' },
    { method: 'POST', path: '/api/auth/change-password', handler: changePassword, duringPasswordChange: true, needs: 'signed-in' },
    { method: 'GET', path: '/api/auth/me', handler: me, duringPasswordChange: true, needs: 'signed-in' },
    { method: 'GET', path: '/api/auth/permissions', handler: myPermissions, duringPasswordChange: true, needs: 'signed-in' },
  ],
};
