import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { User } from '../bridge/records';
import { useAuthStore } from '../stores/authStore';
import { useToastStore } from '../stores/toastStore';
import { installFakeRuntime, settle, type FakeRuntime } from '../test/fakeRuntime';
import { resetStores } from '../test/resetStores';
import { ProfileScreen, savedShownMs } from './ProfileScreen';

let fake: FakeRuntime;
const ann: User = { id: 'u1', username: 'ann', email: 'ann@x.test', online: true, created_at: '2026-01-02T10:00:00Z' };

beforeEach(() => {
  resetStores();
  fake = installFakeRuntime();
  useAuthStore.setState({ user: { user_id: 'u1' }, profile: ann });
});
afterEach(() => vi.useRealTimers());

const field = () => screen.getByLabelText('Username', { selector: 'input' });
const saveButton = () => screen.getByRole('button', { name: /Save Changes|Saving...|Saved!/ });

describe('ProfileScreen', () => {
  it('shows the account; "—" for an absent join date; "No email set" for an empty e-mail', () => {
    useAuthStore.setState({ profile: { ...ann, email: '', created_at: undefined } });
    render(<ProfileScreen />);
    expect(screen.getByText('No email set')).toBeInTheDocument();
    expect(screen.getAllByText('—')).toHaveLength(2);
    expect(screen.getByText('Active')).toBeInTheDocument();
  });

  it('"Save Changes" is disabled while the field holds exactly the name', () => {
    render(<ProfileScreen />);
    expect(field()).toHaveValue('ann');
    expect(saveButton()).toBeDisabled();
    fireEvent.change(field(), { target: { value: 'ann ' } });
    expect(saveButton()).toBeEnabled();
  });

  it('a rename shows "Saved!" for two seconds and a success toast', async () => {
    vi.useFakeTimers();
    let name = 'ann';
    fake
      .handle('UpdateProfile', (n) => {
        name = n as string;
        return { ...ann, username: name };
      })
      .handle('GetCurrentUser', () => ({ ...ann, username: name }));
    render(<ProfileScreen />);
    fireEvent.change(field(), { target: { value: 'anna' } });
    fireEvent.click(saveButton());
    expect(saveButton()).toHaveTextContent('Saving...');
    await act(settle);
    expect(fake.callsOf('UpdateProfile')).toEqual([['anna']]);
    expect(saveButton()).toHaveTextContent('Saved!');
    expect(useToastStore.getState().toasts.map((t) => [t.type, t.message])).toContainEqual([
      'success',
      'Profile updated successfully',
    ]);
    act(() => vi.advanceTimersByTime(savedShownMs - 1));
    expect(saveButton()).toHaveTextContent('Saved!');
    act(() => vi.advanceTimersByTime(1));
    expect(saveButton()).toHaveTextContent('Save Changes');
    expect(saveButton()).toBeDisabled();
  });

  it('a failed rename raises an error toast and keeps the typed text', async () => {
    fake.handle('UpdateProfile', () => Promise.reject('username must be 2-50 characters'));
    render(<ProfileScreen />);
    fireEvent.change(field(), { target: { value: 'a' } });
    fireEvent.click(saveButton());
    await act(settle);
    expect(useToastStore.getState().toasts.map((t) => [t.type, t.message])).toContainEqual([
      'error',
      'username must be 2-50 characters',
    ]);
    expect(field()).toHaveValue('a');
    expect(saveButton()).toHaveTextContent('Save Changes');
  });

  it('shows a spinner while signing in and nothing without a profile', () => {
    useAuthStore.setState({ loading: true });
    const { container, rerender } = render(<ProfileScreen />);
    expect(screen.getByRole('status')).toBeInTheDocument();
    act(() => useAuthStore.setState({ loading: false, profile: null }));
    rerender(<ProfileScreen />);
    expect(container).toBeEmptyDOMElement();
  });
});

describe('appearance', () => {
  it('a choice shows at once and is saved; a failing save keeps it on screen', async () => {
    fake.handle('SetTheme', () => Promise.reject('unknown operation'));
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    render(<ProfileScreen />);
    expect(screen.getByRole('radio', { name: 'System' })).toBeChecked();
    fireEvent.click(screen.getByRole('radio', { name: 'Dark' }));
    expect(document.documentElement.dataset.theme).toBe('dark');
    await act(settle);
    expect(fake.callsOf('SetTheme')).toEqual([['dark']]);
    expect(screen.getByRole('radio', { name: 'Dark' })).toBeChecked();
    expect(document.documentElement.dataset.theme).toBe('dark');
    fake.handle('SetTheme', () => null);
    fireEvent.click(screen.getByRole('radio', { name: 'Light' }));
    expect(document.documentElement.dataset.theme).toBe('light');
    warn.mockRestore();
  });

  it.each([
    ['settings with "theme"', () => ({ download_dir: '/d', theme: 'dark' }), 'dark', 'dark'],
    ['settings without "theme"', () => ({ download_dir: '/d' }), 'system', 'light'],
    ['no settings at all', () => Promise.reject('unknown operation'), 'system', 'light'],
  ])('loads from %s', async (_, answer, choice, shown) => {
    const { useThemeStore } = await import('../stores/themeStore');
    document.documentElement.dataset.theme = 'light';
    fake.handle('GetConfig', answer);
    await useThemeStore.getState().load();
    expect(useThemeStore.getState().choice).toBe(choice);
    expect(document.documentElement.dataset.theme).toBe(shown);
  });
});
