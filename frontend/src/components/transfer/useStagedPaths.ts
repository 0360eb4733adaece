import { useEffect } from 'react';
import * as bridge from '../../bridge/operations';
import { subscribeEvent } from '../../bridge/runtime';
import { useNavigationStore } from '../../stores/navigationStore';
import { useStagedSendStore } from '../../stores/stagedSendStore';
import { useToastStore } from '../../stores/toastStore';

/** The toast naming the handed-over paths that do not exist. */
export function missingPathsText(missing: string[]): string {
  return `Not found, left out: ${missing.join(', ')}`;
}

/**
 * Takes the paths the process holds for sending (those given at start, and more on each
 * "send-paths") and opens the send screen with them, asking for the recipient; paths that do
 * not exist are named in one toast. Mounted with the signed-in frame, so paths handed over
 * while signed out wait in the process until the sign-in.
 */
export async function takeStagedPaths(): Promise<void> {
  let staged: { paths: string[]; missing: string[] };
  try {
    staged = await bridge.TakeStagedPaths();
  } catch {
    return; // a shell without the operation has nothing to hand over
  }
  if (staged.missing.length > 0) {
    useToastStore.getState().add({ message: missingPathsText(staged.missing), type: 'warning' });
  }
  if (staged.paths.length === 0) return;
  useStagedSendStore.getState().add(staged.paths);
  useNavigationStore.getState().navigate('transfer');
}

export function useStagedPaths(): void {
  useEffect(() => {
    void takeStagedPaths();
    return subscribeEvent('send-paths', () => void takeStagedPaths());
  }, []);
}
