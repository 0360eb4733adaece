import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it } from 'vitest';
import { useToastStore } from '../stores/toastStore';
import { resetStores } from '../test/resetStores';
import { ToastView } from './ToastView';

beforeEach(() => {
  resetStores();
});

describe('ToastView', () => {
  it('announces errors as alerts and the rest as status, without taking the focus', () => {
    render(
      <>
        <input aria-label="typing here" />
        <ToastView />
      </>,
    );
    const field = screen.getByLabelText('typing here');
    field.focus();
    act(() => {
      for (const type of ['success', 'info', 'warning', 'error'] as const) {
        useToastStore.getState().add({ type, message: `${type} text`, duration: 60_000 });
      }
    });
    expect(screen.getByRole('alert')).toHaveTextContent('error text');
    expect(screen.getByRole('alert')).toHaveAttribute('aria-live', 'assertive');
    const statuses = screen.getAllByRole('status');
    expect(statuses.map((s) => s.textContent)).toEqual(['success text', 'info text', 'warning text']);
    statuses.forEach((s) => expect(s).toHaveAttribute('aria-live', 'polite'));
    expect(field).toHaveFocus();
  });

  it('each toast has a named close button that removes it', async () => {
    const user = userEvent.setup();
    render(<ToastView />);
    act(() => useToastStore.getState().add({ type: 'info', message: 'hello', duration: 60_000 }));
    await user.click(within(screen.getByRole('status')).getByRole('button', { name: 'Close message' }));
    await waitFor(() => expect(screen.queryByRole('status')).toBeNull(), { timeout: 5000 });
  });
});
