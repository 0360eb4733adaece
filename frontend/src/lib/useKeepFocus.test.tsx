import { act, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { IncomingFileCard, type IncomingFileCardProps } from '../components/transfer/IncomingFileCard';
import type { FileDownload } from '../stores/transferTypes';

const noop = () => {};
const download = (state: FileDownload['state']): FileDownload => ({
  transferId: 't',
  path: '/dl/a.txt',
  size: 100,
  bytes: 40,
  progress: 40,
  state,
});
const props = (over: Partial<IncomingFileCardProps>): IncomingFileCardProps => ({
  transfer: { id: 't', filename: 'a.txt', file_size: 100, status: 'pending', sender_id: 'bob' },
  senderName: 'bob',
  busy: false,
  onAccept: noop,
  onDecline: noop,
  onSave: noop,
  onPause: noop,
  onResume: noop,
  ...over,
});

describe('a card keeps the focus when the pressed control is replaced', () => {
  it('Accept → (busy: the card) → Pause → Resume → Pause, never the body', () => {
    const view = render(<IncomingFileCard {...props({})} />);
    act(() => screen.getByRole('button', { name: 'Accept a.txt' }).focus());

    // While the accept runs its button is disabled: the card holds the focus...
    view.rerender(<IncomingFileCard {...props({ busy: true })} />);
    expect(document.activeElement).toBe(screen.getByTestId('incoming-file'));
    // ...until the download's Pause appears, which takes it.
    const running = { transfer: { ...props({}).transfer, status: 'in_progress' }, download: download('running') };
    view.rerender(<IncomingFileCard {...props(running)} />);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Pause a.txt' }));

    view.rerender(<IncomingFileCard {...props({ ...running, download: download('paused') })} />);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Resume a.txt' }));
    view.rerender(<IncomingFileCard {...props(running)} />);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Pause a.txt' }));
  });

  it('leaves the focus alone when it went elsewhere', () => {
    const outside = document.createElement('button');
    document.body.append(outside);
    const running = { transfer: { ...props({}).transfer, status: 'in_progress' }, download: download('running') };
    const view = render(<IncomingFileCard {...props(running)} />);
    act(() => screen.getByRole('button', { name: 'Pause a.txt' }).focus());
    act(() => outside.focus());
    view.rerender(<IncomingFileCard {...props({ ...running, download: download('paused') })} />);
    expect(document.activeElement).toBe(outside);
    outside.remove();
  });
});
