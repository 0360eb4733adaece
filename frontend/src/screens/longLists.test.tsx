import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Transfer, TransferEntry } from '../bridge/records';
import { FolderCard } from '../components/transfer/FolderCard';
import { useAuthStore } from '../stores/authStore';
import { useTransferLedgerStore } from '../stores/transferLedgerStore';
import { deferred, installFakeRuntime, type FakeRuntime } from '../test/fakeRuntime';
import { useTransferStore } from '../stores/transferStore';
import { entry, folder, transfer } from '../test/records';
import { resetStores } from '../test/resetStores';
import { showLedger } from '../test/showLedger';
import { HistoryScreen } from './HistoryScreen';
import { IncomingScreen } from './IncomingScreen';

// jsdom lays nothing out: every item measures 0 and so keeps its estimated height, and the view
// is the window's height (768 px). A test moves the view by placing the list's top above the
// scrolling area's and telling it that it scrolled.

let fake: FakeRuntime;
beforeEach(() => {
  resetStores();
  fake = installFakeRuntime();
  fake.handle('GetIncomingTransfers', () => []);
});
afterEach(() => vi.restoreAllMocks());

function scrollListTo(list: HTMLElement, y: number) {
  vi.spyOn(list, 'getBoundingClientRect').mockReturnValue(new DOMRect(0, -y, 800, 100_000));
  act(() => void fireEvent.scroll(list.closest('[data-scroll-root]')!));
}

const received = (n: number, fields: Partial<TransferEntry> = {}) =>
  Array.from({ length: n }, (_, i) =>
    entry(`r${i}`, { direction: 'receive', state: i % 2 ? 'ready' : 'downloading', ...fields }),
  );

const cardIds = () => screen.queryAllByTestId('incoming-file').map((c) => c.getAttribute('data-id'));

function renderScreen(ui: React.ReactNode) {
  return render(<main data-scroll-root="">{ui}</main>);
}

describe('long lists', () => {
  it('the incoming screen with 2,000 entries puts in only the cards near the view, and scrolling brings later ones', async () => {
    showLedger(received(2000));
    renderScreen(<IncomingScreen />);
    const list = await screen.findByRole('list', { name: 'Files' });
    const first = cardIds();
    expect(first[0]).toBe('r0');
    expect(first.length).toBeGreaterThan(3);
    expect(first.length).toBeLessThan(30);
    // Each card says where it is in the whole list.
    const items = within(list).getAllByRole('listitem');
    expect(items[0]).toHaveAttribute('aria-setsize', '2000');
    expect(items[0]).toHaveAttribute('aria-posinset', '1');

    scrollListTo(list, 1000 * 162); // 150 px estimated + 12 px gap a card
    await waitFor(() => expect(cardIds()).toContain('r1000'));
    expect(cardIds()).not.toContain('r0');
    expect(cardIds().length).toBeLessThan(30);
    const firstShown = within(list).getAllByRole('listitem')[0];
    expect(firstShown).toHaveAttribute('aria-posinset', String(Number(cardIds()[0]!.slice(1)) + 1));

    // The end of the list shows its last card.
    scrollListTo(list, 2000 * 162);
    await waitFor(() => expect(cardIds()).toContain('r1999'));
  });

  it('updates and arrivals keep what is in view in place', async () => {
    showLedger(received(2000));
    renderScreen(<IncomingScreen />);
    const list = await screen.findByRole('list', { name: 'Files' });
    const root = list.closest<HTMLElement>('[data-scroll-root]')!;
    let scrollTop = 500 * 162;
    Object.defineProperty(root, 'scrollTop', {
      get: () => scrollTop,
      set: (v: number) => {
        scrollTop = v;
      },
    });
    scrollListTo(list, 500 * 162);
    await waitFor(() => expect(cardIds()).toContain('r500'));
    const before = cardIds();

    // A card in view changing, or one below it coming, moves nothing.
    act(() => useTransferLedgerStore.getState().applyUpdate({ ...entry('r501'), direction: 'receive', state: 'downloading', done: 500 }));
    expect(scrollTop).toBe(500 * 162);
    expect(cardIds()).toEqual(before);

    // An arrival (newest first, at the top) moves the scrolling area down by its card.
    act(() => useTransferLedgerStore.getState().applyUpdate(entry('new', { direction: 'receive', state: 'ready' })));
    expect(scrollTop).toBe(501 * 162);
  });

  it('the focused card stays in the page when scrolled far away, and its removal moves the focus to the next card', async () => {
    fake.handle('DismissTransfer', () => null);
    showLedger(received(2000, { state: 'failed', error: 'disk full' }));
    renderScreen(<IncomingScreen />);
    const list = await screen.findByRole('list', { name: 'Files' });
    const dismiss = screen.getByRole('button', { name: 'Dismiss r2.bin' });
    dismiss.focus();

    scrollListTo(list, 1500 * 162);
    await waitFor(() => expect(cardIds()).toContain('r1500'));
    expect(cardIds()).toContain('r2');
    expect(cardIds()).not.toContain('r1');
    expect(document.activeElement).toBe(dismiss);

    await userEvent.keyboard('{Enter}');
    await waitFor(() => expect(fake.callsOf('DismissTransfer')).toEqual([['r2']]));
    await waitFor(() => expect(document.activeElement).toBe(document.querySelector('[data-id="r3"]')));
    expect(cardIds()).not.toContain('r2');
  });

  it('a short list renders every card without windowing', async () => {
    showLedger(received(40));
    renderScreen(<IncomingScreen />);
    await waitFor(() => expect(cardIds()).toHaveLength(40));
    expect(screen.queryByRole('list', { name: 'Files' })).toBeNull();
  });

  it('a history of 10,000 rows puts in a window of them, numbered in the whole', async () => {
    useAuthStore.setState({ user: { user_id: 'me-1' } });
    fake.handle('GetTransferHistory', () => Array.from({ length: 10_000 }, (_, i) => transfer(`h${i}`, 'completed')));
    renderScreen(<HistoryScreen />);
    await screen.findAllByTestId('history-row');
    const rows = screen.getAllByRole('listitem');
    expect(rows.length).toBeLessThan(40);
    expect(rows[0]).toHaveAttribute('aria-setsize', '10000');
    const list = screen.getByRole('list');
    scrollListTo(list, 9000 * 90);
    await waitFor(() => expect(screen.getByText('h9000.bin')).toBeInTheDocument());
    expect(screen.queryByText('h0.bin')).toBeNull();

    // A reload in the background keeps the rows, and so the place in them.
    const reload = deferred<Transfer[]>();
    fake.handle('GetTransferHistory', () => reload.promise);
    act(() => void useTransferStore.getState().fetchHistory());
    expect(screen.getByText('h9000.bin')).toBeInTheDocument();
    await act(async () => reload.resolve(Array.from({ length: 10_001 }, (_, i) => transfer(`h${i}`, 'completed'))));
    expect(screen.getByText('h9000.bin')).toBeInTheDocument();
  });

  it("an open folder card of 10,000 files shows a window of its files' rows", async () => {
    const ids = Array.from({ length: 10_000 }, (_, i) => `f${i}`);
    renderScreen(<FolderCard folder={folder('big', ids, 'inbound')} />);
    await userEvent.click(screen.getByRole('button', { name: 'Show files of folder big' }));
    const rows = document.querySelectorAll('[data-file-id]');
    expect(rows.length).toBeGreaterThan(5);
    expect(rows.length).toBeLessThan(40);
    const list = document.getElementById('folder-files-big')!;
    scrollListTo(list, 5000 * 67);
    await waitFor(() => expect(document.querySelector('[data-file-id="f5000"]')).not.toBeNull());
    expect(document.querySelector('[data-file-id="f0"]')).toBeNull();
  });
});
