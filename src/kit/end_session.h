// Signing out, wherever the user does it: one way, so nothing of a session can be forgotten in one
// of the places.
#pragma once

class DesktopApi;

// Ends the signed-in session on this computer. The backend is asked to forget the access token
// (the request leaves with the token before it is cleared; whether the backend confirms or not,
// this computer forgets the session), and nothing of the user stays behind for the next one: the
// access token, the extra request headers, the organisation a platform user acts for and the
// network scope all go. `api` may be null (no client yet): the rest is cleared all the same.
void endSession(DesktopApi *api);
