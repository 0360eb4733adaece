import { describe, expect, it } from 'vitest';
import { notificationContent } from './notificationContent';

describe('notificationContent', () => {
  it.each([
    ['a notification record', { title: 'New file', message: 'fox sent a.txt', filename: 'a.txt' }, { title: 'New file', body: 'fox sent a.txt' }],
    ['an own upload of exactly 5 MiB', { transfer_id: 't', filename: 'a.bin', size: 5 * 1024 * 1024 }, { title: 'File Transfer', body: 'a.bin (5.0 MB)' }],
    ['a file of 1000 bytes', { filename: 'a.txt', size: 1000 }, { title: 'File Transfer', body: 'a.txt (0.0 MB)' }],
    ['a file of 1.25 MiB', { filename: 'b', size: 1.25 * 1024 * 1024 }, { title: 'File Transfer', body: 'b (1.3 MB)' }],
    ['a file of size 0', { filename: 'empty', size: 0 }, { title: 'File Transfer', body: 'empty' }],
    ['a file without size', { filename: 'x' }, { title: 'File Transfer', body: 'x' }],
    ['a title with an empty message falls through', { title: 'T', message: '', filename: 'f' }, { title: 'File Transfer', body: 'f' }],
    ['a download completion (no name)', { transfer_id: 't' }, null],
    ['a title with an empty message and no name', { title: 'T', message: '' }, null],
    ['no payload', undefined, null],
    ['a list', ['x'], null],
  ])('%s', (_, payload, content) => {
    expect(notificationContent(payload)).toEqual(content);
  });
});
