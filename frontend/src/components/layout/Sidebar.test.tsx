import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { beforeEach, describe, expect, it } from 'vitest';
import { useContactsStore } from '../../stores/contactsStore';
import { useNavigationStore } from '../../stores/navigationStore';
import { contact } from '../../test/records';
import { resetStores } from '../../test/resetStores';
import { entryName, Sidebar } from './Sidebar';

beforeEach(() => {
  resetStores();
});

function Harness({ startOpen = false }: { startOpen?: boolean }) {
  const [collapsed, setCollapsed] = useState(false);
  const [mobileOpen, setMobileOpen] = useState(startOpen);
  return (
    <Sidebar
      collapsed={collapsed}
      mobileOpen={mobileOpen}
      onToggleCollapsed={() => setCollapsed((c) => !c)}
      onCloseMobile={() => setMobileOpen(false)}
    />
  );
}

const fixed = () => within(screen.getByTestId('sidebar'));

describe('Sidebar', () => {
  it('lists the entries in order and marks the current page', () => {
    useNavigationStore.setState({ page: 'history' });
    render(<Harness />);
    const entries = fixed().getAllByRole('button').slice(1, -1);
    const labels = ['Dashboard', 'People', 'Contacts', 'Incoming', 'Notifications', 'History', 'Profile'];
    // Named by their own text, so what is seen is what is heard.
    expect(entries.map((b) => b.textContent)).toEqual(labels);
    expect(entries.filter((b) => b.hasAttribute('aria-label'))).toEqual([]);
    expect(fixed().getByRole('button', { name: 'History' })).toHaveAttribute('aria-current', 'page');
    act(() => useNavigationStore.setState({ page: 'transfer' }));
    expect(fixed().queryAllByRole('button', { current: 'page' })).toEqual([]);
  });

  it('collapsing hides labels and the Incoming badge; expanding shows them again', async () => {
    const user = userEvent.setup();
    useContactsStore.setState({ pendingRequests: [contact('a'), contact('b')] });
    render(<Harness />);
    // The count is part of the entry's name, collapsed or not; only the expanded one shows it.
    const incoming = () => fixed().getByRole('button', { name: 'Incoming, 2 new' });
    expect(within(incoming()).getByText('2')).toBeVisible();
    expect(fixed().getByText('Tamrok')).toBeInTheDocument();
    await user.click(fixed().getByRole('button', { name: 'Collapse sidebar' }));
    expect(incoming()).toHaveAttribute('title', 'Incoming, 2 new');
    expect(within(incoming()).getByText('Incoming, 2 new')).toHaveClass('sr-only');
    expect(fixed().queryByText('Tamrok')).toBeNull();
    expect(fixed().getByRole('button', { name: 'Tamrok, go to the dashboard' })).toBeInTheDocument();
    await user.click(fixed().getByRole('button', { name: 'Expand sidebar' }));
    expect(within(incoming()).getByText('2')).toBeVisible();
    expect(fixed().getByRole('button', { name: /^Tamrok\s*Ready, go to the dashboard$/ })).toBeInTheDocument();
  });

  it.each([
    ['Incoming', null, 'Incoming'],
    ['Incoming', 1, 'Incoming, 1 new'],
    ['Incoming', 12, 'Incoming, 12 new'],
  ])('%s with count %s is named %s', (label, count, name) => {
    expect(entryName(label, count)).toBe(name);
  });

  it('shows no badge without pending requests', () => {
    render(<Harness />);
    expect(fixed().getByRole('button', { name: 'Incoming' })).toHaveTextContent(/^Incoming$/);
    expect(fixed().queryByRole('button', { name: /new/ })).toBeNull();
  });

  it('an entry navigates without parameters; the brand leads to the dashboard', async () => {
    const user = userEvent.setup();
    useNavigationStore.setState({ page: 'transfer', params: { userId: 'u9' } });
    render(<Harness />);
    await user.click(fixed().getByRole('button', { name: 'People' }));
    expect(useNavigationStore.getState()).toMatchObject({ page: 'people', params: {} });
    await user.click(fixed().getByText('Tamrok'));
    expect(useNavigationStore.getState().page).toBe('dashboard');
  });

  it('the open drawer is a named dialog holding the focus; Escape closes it', async () => {
    const user = userEvent.setup();
    useNavigationStore.setState({ page: 'contacts' });
    render(<Harness startOpen />);
    const drawer = screen.getByRole('dialog', { name: 'Navigation' });
    expect(within(drawer).getByRole('button', { name: 'Contacts' })).toHaveFocus();
    for (let i = 0; i < 12; i++) await user.tab();
    expect(drawer).toContainElement(document.activeElement as HTMLElement);
    await user.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByTestId('drawer')).toBeNull(), { timeout: 5000 });
  });

  it('the drawer navigates and closes; its backdrop closes it too', async () => {
    const user = userEvent.setup();
    const view = render(<Harness startOpen />);
    await user.click(within(screen.getByTestId('drawer')).getByRole('button', { name: 'Contacts' }));
    expect(useNavigationStore.getState().page).toBe('contacts');
    // framer-motion keeps the leaving drawer until its exit animation ends.
    await waitFor(() => expect(screen.queryByTestId('drawer')).toBeNull(), { timeout: 5000 });
    view.unmount();

    render(<Harness startOpen />);
    await user.click(screen.getByTestId('drawer-backdrop'));
    await waitFor(() => expect(screen.queryByTestId('drawer')).toBeNull(), { timeout: 5000 });
  });
});
