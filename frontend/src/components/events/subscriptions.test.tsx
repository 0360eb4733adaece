import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render } from '@testing-library/react';
import { installFakeRuntime, settle, type FakeRuntime } from '../../test/fakeRuntime';
import { active } from '../../test/records';
import { resetStores } from '../../test/resetStores';
import { useTransferStore } from '../../stores/transferStore';
import { DesktopNotifier, desktopNotificationEvents } from './DesktopNotifier';
import { EventBridge } from './EventBridge';
import { eventHandlers } from './eventHandlers';

let fake: FakeRuntime;
beforeEach(() => {
  resetStores();
  fake = installFakeRuntime();
});

describe('EventBridge', () => {
  it('subscribes to every handled event while mounted, and to no others', () => {
    const view = render(<EventBridge />);
    for (const name of Object.keys(eventHandlers)) expect(fake.subscriberCount(name)).toBe(1);
    expect(fake.subscriberCount()).toBe(Object.keys(eventHandlers).length);
    for (const name of ['ws-connected', 'ws-disconnected', 'ws-message', 'folder-download-done', 'folder-send-done']) {
      expect(fake.subscriberCount(name)).toBe(0);
    }
    useTransferStore.setState({ active: [active('t1')] });
    fake.emit('relay-progress', { transfer_id: 't1', progress: 50 });
    expect(useTransferStore.getState().active[0].progress).toBe(50);
    view.unmount();
    expect(fake.subscriberCount()).toBe(0);
    fake.emit('relay-progress', { transfer_id: 't1', progress: 80 });
    expect(useTransferStore.getState().active[0].progress).toBe(50);
  });
});

describe('DesktopNotifier', () => {
  const shown: { title: string; options?: NotificationOptions }[] = [];
  let permission: NotificationPermission;
  const requestPermission = vi.fn(() => Promise.resolve(permission));

  class FakeNotification {
    static get permission() {
      return permission;
    }
    static requestPermission = requestPermission;
    constructor(title: string, options?: NotificationOptions) {
      shown.push({ title, options });
    }
  }

  beforeEach(() => {
    shown.length = 0;
    permission = 'default';
    requestPermission.mockClear();
    vi.stubGlobal('Notification', FakeNotification);
  });
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it('asks at every mount and shows nothing until permission is granted', async () => {
    const view = render(<DesktopNotifier />);
    await settle();
    expect(requestPermission).toHaveBeenCalledTimes(1);
    fake.emit('notification', { title: 'T', message: 'M' });
    expect(shown).toEqual([]);
    permission = 'granted';
    fake.emit('notification', { title: 'T', message: 'M' });
    expect(shown).toEqual([{ title: 'T', options: { body: 'M', icon: '/icon.png' } }]);
    view.unmount();
    render(<DesktopNotifier />);
    await settle();
    expect(requestPermission).toHaveBeenCalledTimes(2);
  });

  it('listens to its seven events, shows content where there is some, and stops when unmounted', () => {
    permission = 'granted';
    const view = render(<DesktopNotifier />);
    for (const name of desktopNotificationEvents) expect(fake.subscriberCount(name)).toBe(1);
    expect(fake.subscriberCount()).toBe(7);
    fake.emit('relay-complete', { transfer_id: 't', filename: 'a.bin', size: 5 * 1024 * 1024 });
    fake.emit('relay-complete', { transfer_id: 't' }); // a download: nothing to say
    fake.emit('relay-progress', { transfer_id: 't', filename: 'a.bin' }); // not listened to
    expect(shown.map((s) => [s.title, s.options?.body])).toEqual([['File Transfer', 'a.bin (5.0 MB)']]);
    view.unmount();
    expect(fake.subscriberCount()).toBe(0);
  });

  it('does nothing where the web view has no notifications', () => {
    vi.stubGlobal('Notification', undefined);
    delete (window as { Notification?: unknown }).Notification;
    render(<DesktopNotifier />);
    expect(fake.subscriberCount()).toBe(0);
  });
});
