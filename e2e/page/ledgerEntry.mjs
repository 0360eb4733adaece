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
