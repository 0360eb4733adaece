import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useToastStore } from '../../stores/toastStore';
import { useTransferLedgerStore } from '../../stores/transferLedgerStore';
import { installFakeRuntime, type FakeRuntime } from '../../test/fakeRuntime';
import { entry } from '../../test/records';
import { resetStores } from '../../test/resetStores';
import { showLedger } from '../../test/showLedger';
import { LedgerCancelDialog } from './LedgerCancelDialog';

let fake: FakeRuntime;
beforeEach(() => {
  resetStores();
  fake = installFakeRuntime();
});

function openFor(id: string) {
  const onClose = vi.fn();
  render(<LedgerCancelDialog target={id} onClose={onClose} fallbackFocus={() => null} />);
  return onClose;
}

const toasts = () => useToastStore.getState().toasts.map((t) => t.message);

describe('the ledger cancel dialog', () => {
  it.each([
    ['t1', 'Cancel sending t1.bin to bob? This cannot be undone.'],
    ['r1', 'Cancel receiving r1.bin from cat? This cannot be undone.'],
  ])('names the file and the person (%s)', (id, question) => {
    showLedger([entry('t1'), entry('r1', { direction: 'receive', state: 'peer-uploading', peer_name: 'cat' })]);
    openFor(id);
    expect(screen.getByTestId('cancel-question')).toHaveTextContent(question);
  });

  it.each([
    ['sent: it says so', 'sent', ['t1.bin finished before it could be cancelled']],
    ['cancelled by the other side: it just closes', 'cancelled', []],
    ['failed: it just closes', 'failed', []],
  ] as const)('closes itself when the transfer ends while it is open, %s', async (_, state, expected) => {
    showLedger([entry('t1')]);
    const onClose = openFor('t1');
    act(() => useTransferLedgerStore.getState().applyUpdate(entry('t1', { state, done: 1000 })));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(fake.callsOf('CancelTransfer')).toEqual([]);
    expect(toasts()).toEqual(expected);
  });

  it('"Yes, cancel" cancels by the entry\'s ID; its own cancel ending the entry is no news', async () => {
    showLedger([entry('t1')]);
    fake.handle('CancelTransfer', () => {
      useTransferLedgerStore.getState().applyUpdate(entry('t1', { state: 'cancelled', cancelled_by: 'me' }));
      return null;
    });
    const onClose = openFor('t1');
    await userEvent.click(screen.getByRole('button', { name: 'Yes, cancel' }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(fake.callsOf('CancelTransfer')).toEqual([['t1']]);
    expect(toasts()).toEqual([]);
  });

  it('a refused cancel keeps the question open with the reason, and it can be asked again', async () => {
    showLedger([entry('t1')]);
    fake.handle('CancelTransfer', () => {
      throw 'API error 409: already stored';
    });
    const onClose = openFor('t1');
    await userEvent.click(screen.getByRole('button', { name: 'Yes, cancel' }));
    await waitFor(() => expect(toasts()).toEqual(['Could not cancel: API error 409: already stored']));
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: 'Yes, cancel' })).toBeEnabled();
  });
});
