import { act, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { RootView } from './RootView';
import { useAuthStore } from './stores/authStore';
import { useNavigationStore } from './stores/navigationStore';
import { settle, type FakeRuntime } from './test/fakeRuntime';
import { resetStores } from './test/resetStores';
import { installSignedInRuntime } from './test/signedInRuntime';

let fake: FakeRuntime;
beforeEach(() => {
  resetStores();
  fake = installSignedInRuntime();
});

const heading = () => screen.getByRole('heading', { level: 1 }).textContent;
const signedIn = (userId = 'u1') => useAuthStore.setState({ user: { user_id: userId } });

describe('RootView chooses the screen', () => {
  it('shows the sign-in screen at launch although the page is dashboard, and fetches nothing', async () => {
    render(<RootView />);
    expect(useNavigationStore.getState().page).toBe('dashboard');
    expect(heading()).toBe('Welcome back');
    await settle();
    expect(fake.calls).toEqual([]);
  });

  // [signed in, page, heading shown, frame shown]
  const cases: [boolean, string, string, boolean][] = [
    [false, 'register', 'Create account', false],
    [false, 'login', 'Welcome back', false],
    [false, 'people', 'Welcome back', false],
    [true, 'login', 'Welcome back', false],
    [true, 'register', 'Create account', false],
    [true, 'dashboard', 'Dashboard', true],
    [true, 'people', 'People', true],
    [true, 'contacts', 'Contacts', true],
    [true, 'incoming', 'Incoming', true],
    [true, 'notifications', 'Notifications', true],
    [true, 'history', 'History', true],
    [true, 'profile', 'Profile', true],
    [true, 'transfer', 'Send File', true],
    [true, 'no-such-page', 'Dashboard', true],
    [true, 'constructor', 'Dashboard', true],
  ];
  it.each(cases)('signed in %s, page %s: %s', async (isSignedIn, page, title, frame) => {
    if (isSignedIn) signedIn();
    useNavigationStore.setState({ page });
    render(<RootView />);
    // History shows only a spinner while it loads, and Profile nothing until the profile is in.
    // The frame's script arrives on its own time.
    await act(settle);
    await waitFor(() => expect(heading()).toBe(title));
    expect(screen.queryByRole('banner') !== null).toBe(frame);
  });
});

describe('RootView start-up fetches', () => {
  it('starts the four fetches in order each time a user signs in', async () => {
    // On an auth page the frame (and its header's own fetch) stays away.
    useNavigationStore.setState({ page: 'login' });
    render(<RootView />);
    act(() => signedIn('u1'));
    await act(settle);
    const startUp = ['GetCurrentUser', 'GetContacts', 'GetPendingContacts', 'GetNotifications', 'GetIncomingTransfers'];
    expect(fake.calls.map((c) => c.name)).toEqual(startUp);
    expect(useAuthStore.getState().profile?.username).toBe('blue fox');

    act(() => useNavigationStore.setState({ page: 'register' }));
    await act(settle);
    expect(fake.calls).toHaveLength(startUp.length);

    act(() => useAuthStore.setState({ user: null }));
    act(() => signedIn('u2'));
    await act(settle);
    expect(fake.calls.map((c) => c.name)).toEqual([...startUp, ...startUp]);
  });
});

describe('RootView signed-in frame', () => {
  it('subscribes to backend events only while the frame is shown', async () => {
    render(<RootView />);
    expect(fake.subscriberCount()).toBe(0);
    act(() => signedIn());
    await act(settle);
    await waitFor(() => expect(fake.subscriberCount('relay-progress')).toBe(1));
    expect(fake.subscriberCount('notification')).toBeGreaterThanOrEqual(1);
    act(() => useNavigationStore.setState({ page: 'login' }));
    expect(fake.subscriberCount()).toBe(0);
  });
});
