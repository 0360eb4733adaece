// The page's count of account changes. Work that outlives a sign-out (an upload, a download, a
// list reload) notes the count when it starts and drops its result when the count moved on, so
// that nothing of one account lands in the next one's state.
let epoch = 0;

export function currentEpoch(): number {
  return epoch;
}

export function nextEpoch(): void {
  epoch += 1;
}

/**
 * A sequence for one list's reloads: `begin` numbers a request; `isNewest` tells whether the
 * answer to that request is still the one to keep (no later request, no account change since).
 */
export function reloadSequence() {
  let n = 0;
  let at = -1;
  return {
    begin(): number {
      n += 1;
      at = epoch;
      return n;
    },
    isNewest(seq: number): boolean {
      return seq === n && at === epoch;
    },
  };
}
