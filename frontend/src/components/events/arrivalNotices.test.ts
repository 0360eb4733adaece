import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DesktopNotificationContent } from './notificationContent';
import { createArrivalNotices } from './arrivalNotices';

const folder = (folderId: string, n: number, from = 'bob') => ({
  folderId,
  folderName: 'photos',
  from,
  files: Array.from({ length: n }, (_, i) => ({ transferId: `${folderId}-${i}`, relativePath: `p${i}.jpg`, fileSize: 10 })),
});
const ready = (id: string) => ({ transfer_id: id, filename: `${id}.jpg`, size: 10, sender_id: 'bob' });
const record = (type: string) => ({ id: 'n', type, title: 'File received', message: 'bob sent you a.jpg', read: false, created_at: '' });

describe('one desktop notification per arrival', () => {
  let shown: DesktopNotificationContent[];
  let known: Set<string>;
  let notices: ReturnType<typeof createArrivalNotices>;

  beforeEach(() => {
    vi.useFakeTimers();
    shown = [];
    known = new Set();
    notices = createArrivalNotices({
      show: (c) => shown.push(c),
      holdMs: 1000,
      ownId: () => 'me',
      nameOf: (id) => (id === 'bob' ? 'bob' : 'someone'),
      inKnownFolder: (id) => known.has(id),
    });
  });
  afterEach(() => {
    notices.dispose();
    vi.useRealTimers();
  });

  it('a folder of 200 files is one notice, whether its files are ready before or after the announcement', () => {
    const F = folder('F', 200);
    for (const f of F.files.slice(0, 50)) notices.handle('relay-ready', ready(f.transferId));
    for (let i = 0; i < 50; i++) notices.handle('notification', record('transfer_received'));
    notices.handle('folder-transfer', F);
    for (const f of F.files.slice(50)) notices.handle('relay-ready', ready(f.transferId));
    vi.advanceTimersByTime(5000);
    expect(shown).toEqual([{ title: 'Folder received', body: 'bob sent the folder photos (200 files)' }]);
  });

  it('a file of a folder the ledger already knows raises nothing', () => {
    known.add('old-1');
    notices.handle('relay-ready', ready('old-1'));
    vi.advanceTimersByTime(5000);
    expect(shown).toEqual([]);
  });

  it('a single file is one notice, after the wait, once even if told twice', () => {
    notices.handle('relay-ready', ready('a'));
    notices.handle('relay-ready', ready('a'));
    notices.handle('notification', record('transfer_received'));
    expect(shown).toEqual([]);
    vi.advanceTimersByTime(1000);
    expect(shown).toEqual([{ title: 'File Transfer', body: 'a.jpg (0.0 MB)' }]);
  });

  it.each([
    ['an own folder going out', () => notices.handle('folder-transfer', folder('G', 3, 'me')), []],
    ['a folder of one file', () => notices.handle('folder-transfer', folder('G', 1)), ['bob sent the folder photos (1 file)']],
    ['a stranger\'s folder', () => notices.handle('folder-transfer', folder('G', 2, 'x')), ['someone sent the folder photos (2 files)']],
    ['other service records', () => notices.handle('notification', record('transfer_declined')), ['bob sent you a.jpg']],
    ['a contact request', () => notices.handle('contact-request', { title: 'Contact request', message: 'eve wants to connect' }), ['eve wants to connect']],
    ['a malformed announcement', () => notices.handle('folder-transfer', { from: 'bob' }), []],
  ])('%s', (_, act, bodies) => {
    act();
    vi.advanceTimersByTime(5000);
    expect(shown.map((s) => s.body)).toEqual(bodies);
  });

  it('a notice still held is dropped when the notifier goes', () => {
    notices.handle('relay-ready', ready('a'));
    notices.dispose();
    vi.advanceTimersByTime(5000);
    expect(shown).toEqual([]);
  });
});
