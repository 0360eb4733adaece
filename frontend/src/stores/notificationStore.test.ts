import { beforeEach, describe, expect, it } from 'vitest';
import { deferred, installFakeRuntime, type FakeRuntime } from '../test/fakeRuntime';
import { notification } from '../test/records';
import { resetStores } from '../test/resetStores';
import { useNotificationStore } from './notificationStore';

const store = () => useNotificationStore.getState();
let fake: FakeRuntime;

beforeEach(() => {
  resetStores();
  fake = installFakeRuntime();
});

describe('notificationStore', () => {
  it('fetch asks for the first 50 and takes items and counts', async () => {
    fake.handle('GetNotifications', () => ({ notifications: [notification('n1')], unread: 1, total: 7 }));
    const running = store().fetch();
    expect(store().loading).toBe(true);
    await running;
    expect(fake.callsOf('GetNotifications')).toEqual([[1, 50]]);
    expect(store()).toMatchObject({ items: [notification('n1')], unread: 1, total: 7, loading: false });
  });

  it('a failed fetch is silent and keeps the list', async () => {
    useNotificationStore.setState({ items: [notification('n1')], unread: 1, total: 1 });
    fake.handle('GetNotifications', () => Promise.reject('request failed: refused'));
    await store().fetch();
    expect(store()).toMatchObject({ items: [notification('n1')], unread: 1, total: 1, loading: false });
  });

  it('markRead marks the item and never takes unread below 0', async () => {
    fake.handle('MarkNotificationRead', () => null);
    useNotificationStore.setState({ items: [notification('n1'), notification('n2', true)], unread: 1, total: 2 });
    await store().markRead('n1');
    expect(store().items.map((n) => n.read)).toEqual([true, true]);
    expect(store().unread).toBe(0);
    await store().markRead('n2');
    expect(store().unread).toBe(0);
    expect(fake.callsOf('MarkNotificationRead')).toEqual([['n1'], ['n2']]);
  });

  it('markRead applies to the list current when it answers', async () => {
    const answer = deferred();
    fake.handle('MarkNotificationRead', () => answer.promise);
    useNotificationStore.setState({ items: [notification('n1')], unread: 1 });
    const running = store().markRead('n1');
    // A reload during the wait brought a newer notification.
    useNotificationStore.setState({ items: [notification('n0'), notification('n1')], unread: 2 });
    answer.resolve(null);
    await running;
    expect(store().items.map((n) => [n.id, n.read])).toEqual([['n0', false], ['n1', true]]);
    expect(store().unread).toBe(1);
  });

  it('markAllRead marks every item and zeroes unread, keeping total', async () => {
    fake.handle('MarkAllNotificationsRead', () => null);
    useNotificationStore.setState({ items: [notification('a'), notification('b')], unread: 2, total: 9 });
    await store().markAllRead();
    expect(store().items.every((n) => n.read)).toBe(true);
    expect(store()).toMatchObject({ unread: 0, total: 9 });
  });

  it('failed markings fail and change nothing', async () => {
    fake.handle('MarkNotificationRead', () => Promise.reject('boom')).handle('MarkAllNotificationsRead', () => Promise.reject('boom'));
    const before = { items: [notification('a')], unread: 1, total: 1 };
    useNotificationStore.setState(before);
    await expect(store().markRead('a')).rejects.toBe('boom');
    await expect(store().markAllRead()).rejects.toBe('boom');
    expect(store()).toMatchObject(before);
  });

  it('togglePopup and closePopup', () => {
    store().togglePopup();
    expect(store().popupOpen).toBe(true);
    store().togglePopup();
    expect(store().popupOpen).toBe(false);
    store().togglePopup();
    store().closePopup();
    expect(store().popupOpen).toBe(false);
  });
});
