import { afterEach, describe, expect, expectTypeOf, it, vi } from 'vitest';
import { installFakeRuntime } from '../test/fakeRuntime';
import type { EventPayloads, Forwarded, RelayProgress } from './events';
import { subscribeEvent, subscribeEvents } from './runtime';

afterEach(() => {
  delete window.tamrok;
});

describe('typed events', () => {
  it('hands each handler the payload type of its event', () => {
    subscribeEvent('relay-progress', (p) => expectTypeOf(p).toEqualTypeOf<Forwarded<RelayProgress>>());
    subscribeEvent('folder-send-done', (p) => expectTypeOf(p).toEqualTypeOf<{ folder_id: string }>());
    subscribeEvent('notification', (p) => expectTypeOf(p.title).toBeString());
    // A name the page does not know is refused, as is a handler for another event's payload.
    // @ts-expect-error no such event
    subscribeEvent('relay-progres', () => {});
    // @ts-expect-error the payload of "folder-send-done" has no "transfer_id"
    subscribeEvent('folder-send-done', (p: EventPayloads['folder-file-error']) => p.transfer_id);
  });

  it('subscribes a whole table, and one call ends every subscription', () => {
    const fake = installFakeRuntime();
    const progress = vi.fn();
    const done = vi.fn();
    const end = subscribeEvents({ 'relay-progress': progress, 'folder-send-done': done });
    fake.emit('relay-progress', { transfer_id: 't1', bytes_read: 1, size: 2, progress: 50 });
    fake.emit('folder-send-done', { folder_id: 'F' });
    expect(progress).toHaveBeenCalledWith({ transfer_id: 't1', bytes_read: 1, size: 2, progress: 50 });
    expect(done).toHaveBeenCalledWith({ folder_id: 'F' });
    end();
    fake.emit('relay-progress', {});
    fake.emit('folder-send-done', {});
    expect(progress).toHaveBeenCalledOnce();
    expect(done).toHaveBeenCalledOnce();
  });
});
