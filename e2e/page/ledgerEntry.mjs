// A ledger entry as `ListTransfers` and "transfer-updated" give it, for canned pages: a file of
// 1,000 bytes from bob, waiting, unless `fields` say otherwise.
export const ledgerEntry = (id, fields = {}) => ({
  id,
  direction: 'receive',
  peer_id: 'bob',
  peer_name: 'bob',
  name: `${id}.bin`,
  size: 1000,
  done: 0,
  speed: 0,
  state: 'ready',
  cancelled_by: '',
  error: '',
  path: '',
  kind: 'file',
  accepted: false,
  files: [],
  ...fields,
});

// Ann signed in with bob as her one contact and nothing else on the service: the answers a canned
// page needs before it shows its screens; `extra` adds or replaces answers.
export const signedInAnswers = (extra = {}) => ({
  Login: { user_id: 'me', username: 'ann', email: 'ann@tamrok.test', access_token: 't' },
  KeepSession: null,
  GetCurrentUser: { id: 'me', username: 'ann', email: 'ann@tamrok.test', online: true, created_at: new Date().toISOString() },
  GetContacts: [{ id: 'c-bob', user_id: 'bob', username: 'bob', online: true }],
  GetPendingContacts: [],
  GetNotifications: { notifications: [], unread: 0, total: 0 },
  GetIncomingTransfers: [],
  GetTransferHistory: [],
  SearchUsers: { users: [], total: 0 },
  ListTransfers: [],
  ...extra,
});
