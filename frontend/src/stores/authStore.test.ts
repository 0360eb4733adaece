import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeRuntime, settle, type FakeRuntime } from '../test/fakeRuntime';
import { resetStores } from '../test/resetStores';
import { active, contact, folder, notification, transfer } from '../test/records';
import {
  googlePollIntervalMs,
  googlePollLimitMs,
  googleTimeoutText,
  lateGoogleText,
  sessionEndedText,
  startSession,
  useAuthStore,
} from './authStore';
import { useNavigationStore } from './navigationStore';
import { useContactsStore } from './contactsStore';
import { useNameStore } from './nameStore';
import { useNotificationStore } from './notificationStore';
import { useTransferStore } from './transferStore';

const auth = () => useAuthStore.getState();
const profile = { id: 'u1', username: 'fox', email: 'f@x.io', online: true };
let fake: FakeRuntime;

beforeEach(() => {
  resetStores();
  fake = installFakeRuntime().handle('GetCurrentUser', () => profile);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('authStore e-mail sign-in and registration', () => {
  it('login sets the user, then loads the profile without waiting', async () => {
    fake.handle('Login', () => ({ user_id: 'u1', access_token: 'tok' }));
    useAuthStore.setState({ error: 'old failure' });
    const running = auth().login('f@x.io', 'pw');
    expect(auth()).toMatchObject({ loading: true, error: null });
    await running;
    expect(auth()).toMatchObject({ user: { user_id: 'u1' }, loading: false, error: null });
    expect(fake.callsOf('Login')).toEqual([['f@x.io', 'pw']]);
    await settle();
    expect(auth().profile).toEqual(profile);
  });

  it('login failure keeps the user out and shows the text', async () => {
    fake.handle('Login', () => Promise.reject('invalid credentials'));
    await auth().login('f@x.io', 'bad');
    expect(auth()).toMatchObject({ user: null, loading: false, error: 'invalid credentials' });
    expect(fake.callsOf('GetCurrentUser')).toEqual([]);
  });

  it('register builds the signed-in user from the result', async () => {
    fake.handle('Register', () => ({ user_id: 'u2', username: 'fox', email: 'f@x.io', access_token: 't' }));
    await auth().register('fox', 'f@x.io', 'pw');
    expect(auth().user).toEqual({
      user_id: 'u2',
      username: 'fox',
      email: 'f@x.io',
      access_token: 't',
      refresh_token: '',
      avatar_url: '',
    });
    expect(auth().loading).toBe(false);
    expect(fake.callsOf('Register')).toEqual([['fox', 'f@x.io', 'pw']]);
  });

  it('register failure shows the text', async () => {
    fake.handle('Register', () => Promise.reject('username already taken'));
    await auth().register('fox', 'f@x.io', 'pw');
    expect(auth()).toMatchObject({ user: null, loading: false, error: 'username already taken' });
  });

  it('logout waits for the process, then clears user and profile', async () => {
    fake.handle('Logout', () => null);
    useAuthStore.setState({ user: { user_id: 'u1' }, profile, error: 'kept' });
    await auth().logout();
    expect(auth()).toMatchObject({ user: null, profile: null, error: 'kept' });
  });

  it('logout clears the session even when the call is refused', async () => {
    fake.handle('Logout', () => Promise.reject('devhost bridge closed'));
    useAuthStore.setState({ user: { user_id: 'u1' }, profile });
    await expect(auth().logout()).rejects.toBe('devhost bridge closed');
    expect(auth()).toMatchObject({ user: null, profile: null });
  });

  it('a failed profile load is written to the console and changes nothing', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    fake.handle('GetCurrentUser', () => Promise.reject('not authenticated'));
    useAuthStore.setState({ profile });
    await auth().fetchProfile();
    expect(auth().profile).toEqual(profile);
    expect(logged).toHaveBeenCalledWith('fetch profile error:', 'not authenticated');
  });

  it('clearError removes the text', () => {
    useAuthStore.setState({ error: 'x' });
    auth().clearError();
    expect(auth().error).toBeNull();
  });
});

describe('authStore browser sign-in', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    fake.handle('StartGoogleLogin', () => ({ state: 'st-1', url: 'https://example.invalid/' }));
  });

  it('polls every 2 seconds until the sign-in completes', async () => {
    let polls = 0;
    fake.handle('PollGoogleLogin', () => (++polls < 3 ? Promise.reject('pending') : { user_id: 'g1' }));
    const running = auth().loginWithGoogle();
    expect(auth()).toMatchObject({ googleLoading: true, error: null });
    await vi.advanceTimersByTimeAsync(0);
    expect(polls).toBe(1);
    await vi.advanceTimersByTimeAsync(googlePollIntervalMs - 1);
    expect(polls).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(polls).toBe(2);
    await vi.advanceTimersByTimeAsync(googlePollIntervalMs);
    await running;
    expect(polls).toBe(3);
    expect(fake.callsOf('PollGoogleLogin')).toEqual([['st-1'], ['st-1'], ['st-1']]);
    expect(auth()).toMatchObject({ user: { user_id: 'g1' }, googleLoading: false, error: null });
    await vi.advanceTimersByTimeAsync(0);
    expect(auth().profile).toEqual(profile);
  });

  it('a failed start shows its text and does not poll', async () => {
    fake.handle('StartGoogleLogin', () => Promise.reject('API error 503: down'));
    await auth().loginWithGoogle();
    expect(auth()).toMatchObject({ googleLoading: false, error: 'API error 503: down', user: null });
    expect(fake.callsOf('PollGoogleLogin')).toEqual([]);
  });

  it('cancel ends the wait at once and no later poll signs in', async () => {
    fake.handle('PollGoogleLogin', () => Promise.reject('pending'));
    const running = auth().loginWithGoogle();
    await vi.advanceTimersByTimeAsync(googlePollIntervalMs * 2);
    const pollsBefore = fake.callsOf('PollGoogleLogin').length;
    auth().cancelGoogleLogin();
    await running;
    expect(auth()).toMatchObject({ googleLoading: false, user: null, error: null });
    fake.handle('PollGoogleLogin', () => ({ user_id: 'late' }));
    await vi.advanceTimersByTimeAsync(googlePollIntervalMs * 5);
    expect(fake.callsOf('PollGoogleLogin').length).toBe(pollsBefore);
    expect(auth().user).toBeNull();
  });

  it('an answer that arrives after cancel is not taken, and signs the process out again', async () => {
    let answer!: (v: unknown) => void;
    fake.handle('PollGoogleLogin', () => new Promise((resolve) => (answer = resolve))).handle('Logout', () => null);
    const running = auth().loginWithGoogle();
    await vi.advanceTimersByTimeAsync(0);
    auth().cancelGoogleLogin();
    answer({ user_id: 'late' });
    await running;
    expect(auth()).toMatchObject({ user: null, googleLoading: false, error: null });
    expect(fake.callsOf('Logout')).toEqual([[]]);
  });

  it('an e-mail sign-in stops the poll; a late browser answer then signs both out, with a text', async () => {
    let answer!: (v: unknown) => void;
    fake
      .handle('PollGoogleLogin', () => new Promise((resolve) => (answer = resolve)))
      .handle('Login', () => ({ user_id: 'mail' }))
      .handle('Logout', () => null);
    const running = auth().loginWithGoogle();
    await vi.advanceTimersByTimeAsync(0);
    await auth().login('f@x.io', 'pw');
    expect(auth()).toMatchObject({ user: { user_id: 'mail' }, googleLoading: false });
    answer({ user_id: 'google' });
    await running;
    // The process now holds the browser's session, not the one the page shows: both end.
    expect(fake.callsOf('Logout')).toEqual([[]]);
    expect(auth()).toMatchObject({ user: null, error: lateGoogleText });
    await vi.advanceTimersByTimeAsync(googlePollIntervalMs * 3);
    expect(fake.callsOf('PollGoogleLogin')).toHaveLength(1);
  });

  it.each([
    ['sign-out', () => auth().logout()],
    ['registration', () => auth().register('fox', 'f@x.io', 'pw')],
  ])('a %s stops a running poll', async (_what, act) => {
    fake
      .handle('PollGoogleLogin', () => Promise.reject('pending'))
      .handle('Logout', () => null)
      .handle('Register', () => ({ user_id: 'u2', username: 'fox', email: 'f@x.io', access_token: 't' }));
    const running = auth().loginWithGoogle();
    await vi.advanceTimersByTimeAsync(googlePollIntervalMs);
    await act();
    await running;
    const polls = fake.callsOf('PollGoogleLogin').length;
    await vi.advanceTimersByTimeAsync(googlePollIntervalMs * 5);
    expect(fake.callsOf('PollGoogleLogin')).toHaveLength(polls);
    expect(auth().googleLoading).toBe(false);
  });

  it('gives up after 5 minutes with a text', async () => {
    fake.handle('PollGoogleLogin', () => Promise.reject('pending'));
    const running = auth().loginWithGoogle();
    await vi.advanceTimersByTimeAsync(googlePollLimitMs - googlePollIntervalMs);
    expect(auth().googleLoading).toBe(true);
    await vi.advanceTimersByTimeAsync(googlePollIntervalMs * 2);
    await running;
    expect(auth()).toMatchObject({ googleLoading: false, error: googleTimeoutText, user: null });
    const polls = fake.callsOf('PollGoogleLogin').length;
    expect(polls).toBeGreaterThanOrEqual(googlePollLimitMs / googlePollIntervalMs - 1);
    expect(polls).toBeLessThanOrEqual(googlePollLimitMs / googlePollIntervalMs + 1);
  });
});

describe('account changes start clean', () => {
  const fill = () => {
    useTransferStore.setState({
      history: [transfer('h1')],
      incoming: [transfer('i1')],
      active: [active('a1')],
      folders: [folder('f1', ['x'], 'inbound')],
      downloads: { i1: { transferId: 'i1', path: '/p', size: 1, bytes: 0, progress: 0, state: 'paused' } },
      error: 'old',
    });
    useContactsStore.setState({ contacts: [contact('c1')], pendingRequests: [contact('p1')] });
    useNotificationStore.setState({ items: [notification('n1')], unread: 1, total: 1 });
    useNameStore.getState().note([{ id: 'c1', name: 'ann' }]);
  };
  const empty = () => {
    expect(useTransferStore.getState()).toMatchObject({
      history: [],
      incoming: [],
      active: [],
      folders: [],
      downloads: {},
      error: null,
    });
    expect(useContactsStore.getState()).toMatchObject({ contacts: [], pendingRequests: [] });
    expect(useNotificationStore.getState()).toMatchObject({ items: [], unread: 0, total: 0 });
    expect(useNameStore.getState().names).toEqual({});
  };

  it.each([
    ['sign-out', async () => auth().logout()],
    ['a sign-in as someone else', async () => auth().login('b@x.io', 'pw')],
    ['a registration', async () => auth().register('fox', 'f@x.io', 'pw')],
  ])('%s empties every list of the previous account', async (_what, act) => {
    fake
      .handle('Logout', () => null)
      .handle('Login', () => ({ user_id: 'u2' }))
      .handle('Register', () => ({ user_id: 'u3', username: 'fox', email: 'f@x.io', access_token: 't' }));
    useAuthStore.setState({ user: { user_id: 'u1' } });
    fill();
    await act();
    empty();
  });

  it('a reload of the previous account that answers after the change is dropped', async () => {
    let answer!: (v: unknown) => void;
    fake
      .handle('GetIncomingTransfers', () => new Promise((resolve) => (answer = resolve)))
      .handle('Logout', () => null);
    useAuthStore.setState({ user: { user_id: 'u1' } });
    const reload = useTransferStore.getState().fetchIncoming();
    await auth().logout();
    answer([transfer('old')]);
    await reload;
    expect(useTransferStore.getState().incoming).toEqual([]);
  });
});

describe('authStore kept session', () => {
  it('after each kind of sign-in, keeps the session when ticked and forgets it when not', async () => {
    fake
      .handle('Login', () => ({ user_id: 'u1', access_token: 't' }))
      .handle('Register', () => ({ user_id: 'u2', access_token: 't' }))
      .handle('StartGoogleLogin', () => ({ state: 's' }))
      .handle('PollGoogleLogin', () => ({ user_id: 'u3', access_token: 't' }))
      .handle('KeepSession', () => null);
    const signIns: [string, () => Promise<void>][] = [
      ['login', () => auth().login('f@x.io', 'pw')],
      ['register', () => auth().register('fox', 'f@x.io', 'pw')],
      ['browser', () => auth().loginWithGoogle()],
    ];
    const expected: boolean[][] = [];
    for (const keep of [false, true]) {
      for (const [, signIn] of signIns) {
        useAuthStore.setState({ user: null, keepSignedIn: keep });
        await signIn();
        expected.push([keep]);
      }
    }
    await settle();
    expect(fake.callsOf('KeepSession')).toEqual(expected);
  });

  it('a failed sign-in keeps and forgets nothing', async () => {
    fake.handle('Login', () => Promise.reject('API error 401: invalid credentials')).handle('KeepSession', () => null);
    useAuthStore.setState({ keepSignedIn: true });
    await auth().login('f@x.io', 'bad');
    await settle();
    expect(fake.callsOf('KeepSession')).toEqual([]);
  });

  it('restores a kept session onto the dashboard, or stays signed out', async () => {
    fake.handle('RestoreSession', () => ({ user_id: 'u1', username: 'fox', access_token: 't' }));
    useNavigationStore.setState({ page: 'login' });
    await auth().restoreSession();
    expect(auth().user).toMatchObject({ user_id: 'u1', username: 'fox' });
    expect(useNavigationStore.getState().page).toBe('dashboard');

    resetStores();
    for (const answer of [() => null, () => Promise.reject('password store: look-up: failed')]) {
      fake.handle('RestoreSession', answer);
      await auth().restoreSession();
      expect(auth().user).toBeNull();
    }
  });

  it('whether the checkbox can be used follows the password store', async () => {
    const cases: [string, () => unknown, boolean][] = [
      ['available', () => true, true],
      ['missing', () => false, false],
      ['unknown method', () => Promise.reject('unknown method: SessionStoreAvailable'), false],
    ];
    for (const [what, answer, available] of cases) {
      useAuthStore.setState({ keepSignedIn: true });
      fake.handle('SessionStoreAvailable', answer);
      await auth().checkSessionStore();
      expect(auth().sessionStoreAvailable, what).toBe(available);
      expect(auth().keepSignedIn, what).toBe(available);
    }
  });

  it('an ended session goes back to the sign-in screen with the reason and empties the account', async () => {
    useAuthStore.setState({ user: { user_id: 'u1' } as never, profile });
    useContactsStore.setState({ contacts: [contact('u9')] });
    useNavigationStore.setState({ page: 'transfer' });
    auth().sessionEnded();
    expect(auth()).toMatchObject({ user: null, profile: null, error: sessionEndedText });
    expect(useNavigationStore.getState().page).toBe('login');
    expect(useContactsStore.getState().contacts).toEqual([]);
    // signed out already: a second one changes nothing
    useAuthStore.setState({ error: null });
    auth().sessionEnded();
    expect(auth().error).toBeNull();
  });

  it('startSession listens for "session-ended" and restores first', async () => {
    fake.handle('RestoreSession', () => ({ user_id: 'u1' })).handle('SessionStoreAvailable', () => true);
    const stop = await startSession();
    expect(auth().user).toMatchObject({ user_id: 'u1' });
    fake.emit('session-ended');
    expect(auth()).toMatchObject({ user: null, error: sessionEndedText });
    stop();
  });
});
