import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it } from 'vitest';
import { RootView } from '../RootView';
import { useAuthStore } from '../stores/authStore';
import { useNavigationStore } from '../stores/navigationStore';
import { deferred, installFakeRuntime, type FakeRuntime } from '../test/fakeRuntime';
import { resetStores } from '../test/resetStores';
import { LoginScreen } from './LoginScreen';

let fake: FakeRuntime;
beforeEach(() => {
  resetStores();
  fake = installFakeRuntime();
  useNavigationStore.setState({ page: 'login' });
});

const signIn = () => screen.getByRole('button', { name: 'Sign in' });
const google = () => screen.getByRole('button', { name: /Sign in with Google|Opening browser/ });

async function fillLogin(email: string, password: string) {
  if (email) await userEvent.type(screen.getByLabelText('Email'), email);
  if (password) await userEvent.type(screen.getByLabelText('Password'), password);
}

describe('LoginScreen', () => {
  it('does not call Login while the password is empty', async () => {
    fake.handle('Login', () => ({ user_id: 'u1' }));
    render(<LoginScreen />);
    await fillLogin('a@b.test', '');
    await userEvent.click(signIn());
    expect(screen.getByLabelText('Password')).toBeInvalid();
    expect(fake.callsOf('Login')).toEqual([]);
  });

  it('shows a refusal until "×", which does not send the form again; fields keep their text', async () => {
    fake.handle('Login', () => Promise.reject('API error 401: invalid email or password'));
    render(<LoginScreen />);
    await fillLogin('a@b.test', 'wrong');
    await userEvent.keyboard('{Enter}');
    expect(await screen.findByRole('alert')).toHaveTextContent('API error 401: invalid email or password');
    expect(screen.getByLabelText('Password')).toHaveValue('wrong');
    await userEvent.click(screen.getByRole('button', { name: 'Dismiss error' }));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(fake.callsOf('Login')).toHaveLength(1);
  });

  it('disables both buttons and shows a spinner while the e-mail sign-in runs, then shows the dashboard', async () => {
    const answer = deferred();
    fake.handle('Login', () => answer.promise).handle('GetCurrentUser', () => ({ id: 'u1', username: 'ann' }));
    render(<LoginScreen />);
    await fillLogin('a@b.test', 'secret1');
    await userEvent.click(signIn());
    const submit = screen.getByRole('button', { name: 'Loading' });
    expect(submit).toBeDisabled();
    expect(google()).toBeDisabled();
    answer.resolve({ user_id: 'u1' });
    await waitFor(() => expect(useNavigationStore.getState().page).toBe('dashboard'));
  });

  it('browser sign-in: "Opening browser...", both disabled, the footer link works, Cancel gives up', async () => {
    fake.handle('StartGoogleLogin', () => ({ state: 's1' })).handle('PollGoogleLogin', () => Promise.reject('API error 404: not yet'));
    render(<RootView />);
    await userEvent.click(google());
    expect(await screen.findByText('Opening browser...')).toBeInTheDocument();
    expect(google()).toBeDisabled();
    expect(signIn()).toBeDisabled();
    await userEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.getByText('Sign in with Google')).toBeInTheDocument();
    expect(signIn()).toBeEnabled();
    expect(useAuthStore.getState().googleLoading).toBe(false);
  });

  it('a browser sign-in completed after "Sign up" still leads to the dashboard; register stays usable meanwhile', async () => {
    const poll = deferred();
    fake
      .handle('StartGoogleLogin', () => ({ state: 's1' }))
      .handle('PollGoogleLogin', () => poll.promise)
      .handle('GetCurrentUser', () => ({ id: 'u1', username: 'ann' }));
    render(<RootView />);
    await userEvent.click(google());
    await userEvent.click(screen.getByRole('button', { name: 'Sign up' }));
    expect(screen.getByRole('button', { name: 'Create account' })).toBeEnabled();
    poll.resolve({ user_id: 'u1' });
    await waitFor(() => expect(useNavigationStore.getState().page).toBe('dashboard'));
  });

  it('a failed start of the browser sign-in shows its text and stays', async () => {
    fake.handle('StartGoogleLogin', () => Promise.reject('API error 503: busy'));
    render(<LoginScreen />);
    await userEvent.click(google());
    expect(await screen.findByRole('alert')).toHaveTextContent('API error 503: busy');
    expect(useNavigationStore.getState().page).toBe('login');
  });
});

describe('RegisterScreen', () => {
  it('keeps an error from the sign-in screen until a new attempt', async () => {
    fake
      .handle('Login', () => Promise.reject('API error 401: invalid email or password'))
      .handle('Register', () => Promise.reject('API error 409: an account with this email already exists'));
    render(<RootView />);
    await fillLogin('a@b.test', 'wrong');
    await userEvent.click(signIn());
    await screen.findByRole('alert');
    await userEvent.click(screen.getByRole('button', { name: 'Sign up' }));
    expect(screen.getByRole('heading', { name: 'Create account' })).toBeInTheDocument();
    expect(screen.getByRole('alert')).toHaveTextContent('invalid email or password');
    await userEvent.type(screen.getByLabelText('Username'), 'ann');
    await userEvent.type(screen.getByLabelText('Email'), 'a@b.test');
    await userEvent.type(screen.getByLabelText('Password'), 'secret1');
    await userEvent.click(screen.getByRole('button', { name: 'Create account' }));
    await waitFor(() => expect(screen.getByRole('alert')).toHaveTextContent('already exists'));
    expect(fake.callsOf('Register')).toEqual([['ann', 'a@b.test', 'secret1']]);
  });

  it('a registration that succeeds shows the dashboard with the new profile', async () => {
    fake
      .handle('Register', () => ({ user_id: 'u9', username: 'ann', email: 'a@b.test', access_token: 't' }))
      .handle('GetCurrentUser', () => ({ id: 'u9', username: 'ann', email: 'a@b.test', online: true }))
      .handle('GetContacts', () => [])
      .handle('GetPendingContacts', () => [])
      .handle('GetNotifications', () => ({ notifications: [], unread: 0, total: 0 }))
      .handle('GetIncomingTransfers', () => [])
      .handle('SearchUsers', () => ({ users: [], total: 0 }))
      .handle('GetTransferHistory', () => []);
    useNavigationStore.setState({ page: 'register' });
    render(<RootView />);
    await userEvent.type(screen.getByLabelText('Username'), 'ann');
    await userEvent.type(screen.getByLabelText('Email'), 'a@b.test');
    await userEvent.type(screen.getByLabelText('Password'), 'secret1');
    await userEvent.click(screen.getByRole('button', { name: 'Create account' }));
    expect(await screen.findByRole('heading', { name: 'Dashboard' })).toBeInTheDocument();
    await waitFor(() => expect(useAuthStore.getState().profile?.username).toBe('ann'));
  });
});
