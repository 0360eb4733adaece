import { create } from 'zustand';
import * as bridge from '../bridge/operations';
import { subscribeEvent } from '../bridge/runtime';
import type { LoginResult, User } from '../bridge/records';
import { failureText } from '../lib/failureText';
import { resetAccountState } from './accountReset';
import { useNavigationStore } from './navigationStore';

/** Pause between two polls of the browser sign-in. */
export const googlePollIntervalMs = 2000;
/** A browser sign-in that the user has not completed by then is given up. */
export const googlePollLimitMs = 5 * 60 * 1000;
export const googleTimeoutText = 'browser sign-in timed out';
/** Shown when a browser sign-in given up earlier completes after all (the process is signed out). */
export const lateGoogleText = 'A browser sign-in you had given up finished later; sign in again.';
/** Shown on the sign-in screen when the service has ended the session. */
export const sessionEndedText = 'Your session has ended. Please sign in again.';
/** Why "Keep me signed in" cannot be chosen. */
export const noSessionStoreText = 'No password store is available on this desktop';

export interface AuthState {
  user: LoginResult | null;
  profile: User | null;
  loading: boolean;
  error: string | null;
  googleLoading: boolean;
  /** "Keep me signed in": off until the user ticks it. */
  keepSignedIn: boolean;
  /** Whether the desktop has a password store to keep the session in; null until asked. */
  sessionStoreAvailable: boolean | null;

  setKeepSignedIn(keep: boolean): void;
  checkSessionStore(): Promise<void>;
  /** Signs in with the session kept from an earlier start, if there is one. */
  restoreSession(): Promise<void>;
  /** The service ended the session: back to the sign-in screen with the reason. */
  sessionEnded(): void;
  login(email: string, password: string): Promise<void>;
  loginWithGoogle(): Promise<void>;
  /** Abandons a running browser sign-in; its poll stops at once. */
  cancelGoogleLogin(): void;
  /** Signs the process out after a browser sign-in answered that had been given up. */
  undoLateSignIn(): Promise<void>;
  register(username: string, email: string, password: string): Promise<void>;
  logout(): Promise<void>;
  fetchProfile(): Promise<void>;
  clearError(): void;
}

// The running browser sign-in, if any: `stop` ends its wait between two polls early.
let googleAttempt: { cancelled: boolean; stop: () => void } | null = null;

/** Ends the running browser sign-in, if any: it polls no more and its answer is not taken. */
function stopGooglePoll(): void {
  const attempt = googleAttempt;
  googleAttempt = null;
  if (attempt) {
    attempt.cancelled = true;
    attempt.stop();
  }
}

function pause(ms: number, attempt: { stop: () => void }): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, ms);
    attempt.stop = () => {
      clearTimeout(timer);
      resolve();
    };
  });
}

/** After any successful sign-in: keeps the session for the next start, or forgets a kept one. */
function keepOrForgetSession(keep: boolean): void {
  bridge.KeepSession(keep).catch((err) => console.error('keep session error:', failureText(err)));
}

export const useAuthStore = create<AuthState>()((set, get) => ({
  user: null,
  profile: null,
  loading: false,
  error: null,
  googleLoading: false,
  keepSignedIn: false,
  sessionStoreAvailable: null,

  setKeepSignedIn(keep) {
    set({ keepSignedIn: keep });
  },

  async checkSessionStore() {
    let available = false;
    try {
      available = await bridge.SessionStoreAvailable();
    } catch {
      // A process that cannot tell has no store to offer.
    }
    set((s) => ({ sessionStoreAvailable: available, keepSignedIn: available && s.keepSignedIn }));
  },

  async restoreSession() {
    try {
      const user = await bridge.RestoreSession();
      if (!user || get().user) return;
      resetAccountState();
      set({ user });
      useNavigationStore.getState().navigate('dashboard');
    } catch (err) {
      console.error('restore session error:', failureText(err));
    }
  },

  sessionEnded() {
    if (!get().user) return;
    stopGooglePoll();
    resetAccountState();
    set({ user: null, profile: null, googleLoading: false, loading: false, error: sessionEndedText });
    useNavigationStore.getState().navigate('login');
  },

  async login(email, password) {
    set({ loading: true, error: null });
    try {
      const user = await bridge.Login(email, password);
      stopGooglePoll();
      resetAccountState();
      set({ user, loading: false, googleLoading: false });
      keepOrForgetSession(get().keepSignedIn);
      void get().fetchProfile();
    } catch (err) {
      set({ error: failureText(err), loading: false });
    }
  },

  async loginWithGoogle() {
    googleAttempt?.stop();
    if (googleAttempt) googleAttempt.cancelled = true;
    const attempt = { cancelled: false, stop: () => {} };
    googleAttempt = attempt;
    set({ googleLoading: true, error: null });

    let state: string;
    try {
      ({ state } = await bridge.StartGoogleLogin());
    } catch (err) {
      if (googleAttempt === attempt) googleAttempt = null;
      if (!attempt.cancelled) set({ error: failureText(err), googleLoading: false });
      return;
    }

    const deadline = Date.now() + googlePollLimitMs;
    for (;;) {
      if (attempt.cancelled) return;
      try {
        const user = await bridge.PollGoogleLogin(state);
        if (attempt.cancelled) {
          // The process took this late answer as a sign-in; the page gave it up, so the
          // process is signed out again, and the page with it if it shows someone.
          await get().undoLateSignIn();
          return;
        }
        googleAttempt = null;
        resetAccountState();
        set({ user, googleLoading: false });
        keepOrForgetSession(get().keepSignedIn);
        void get().fetchProfile();
        return;
      } catch {
        // Not complete yet (or the poll failed): neither is shown; try again after the pause.
      }
      if (attempt.cancelled) return;
      if (Date.now() + googlePollIntervalMs > deadline) {
        googleAttempt = null;
        set({ googleLoading: false, error: googleTimeoutText });
        return;
      }
      await pause(googlePollIntervalMs, attempt);
    }
  },

  cancelGoogleLogin() {
    stopGooglePoll();
    set({ googleLoading: false });
  },

  async undoLateSignIn() {
    try {
      await bridge.Logout();
    } catch {
      // The process clears its session whatever the answer.
    }
    if (get().user) {
      resetAccountState();
      set({ user: null, profile: null, error: lateGoogleText });
    }
  },

  async register(username, email, password) {
    set({ loading: true, error: null });
    try {
      const result = await bridge.Register(username, email, password);
      stopGooglePoll();
      resetAccountState();
      set({
        googleLoading: false,
        user: {
          user_id: result.user_id,
          username: result.username,
          email: result.email,
          access_token: result.access_token,
          refresh_token: '',
          avatar_url: '',
        },
        loading: false,
      });
      keepOrForgetSession(get().keepSignedIn);
      void get().fetchProfile();
    } catch (err) {
      set({ error: failureText(err), loading: false });
    }
  },

  async logout() {
    stopGooglePoll();
    try {
      await bridge.Logout();
    } finally {
      // The process clears its session whatever the answer, so the page does too, and keeps
      // nothing of the account for whoever signs in next.
      resetAccountState();
      set({ user: null, profile: null, googleLoading: false });
    }
  },

  async fetchProfile() {
    try {
      const profile = await bridge.GetCurrentUser();
      set({ profile });
    } catch (err) {
      console.error('fetch profile error:', failureText(err));
    }
  },

  clearError() {
    set({ error: null });
  },
}));

/**
 * What the page does once at start, before its first screen: listens for the end of a session,
 * learns whether a session can be kept, and signs in with a kept one. Resolves when the first
 * screen can be chosen; returns the end of the listening.
 */
export async function startSession(): Promise<() => void> {
  const unsubscribe = subscribeEvent('session-ended', () => useAuthStore.getState().sessionEnded());
  const state = useAuthStore.getState();
  void state.checkSessionStore();
  await state.restoreSession();
  return unsubscribe;
}
