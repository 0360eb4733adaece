import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it } from 'vitest';
import { useToastStore } from '../stores/toastStore';
import { resetStores } from '../test/resetStores';
import { ToastView } from './ToastView';

beforeEach(() => {
  resetStores();
});

const add = (type: 'success' | 'info' | 'warning' | 'error', message: string) =>
  act(() => {
    useToastStore.getState().add({ type, message, duration: 60_000 });
  });

describe('ToastView', () => {
  it('reads messages through two live regions that are there before any message, without taking the focus', () => {
    render(
      <>
        <input aria-label="typing here" />
        <ToastView />
      </>,
    );
    const alerts = screen.getByTestId('toast-alerts');
    const status = screen.getByTestId('toast-status');
    expect(alerts).toHaveAttribute('aria-live', 'assertive');
    expect(status).toHaveAttribute('aria-live', 'polite');
    expect(alerts).toBeEmptyDOMElement();
    const field = screen.getByLabelText('typing here');
    field.focus();
    for (const type of ['success', 'info', 'warning', 'error'] as const) add(type, `${type} text`);
    // The same two regions, filled: nothing new was inserted around them.
    expect(screen.getByTestId('toast-alerts')).toBe(alerts);
    // Nothing on the page claims to be an alert: the region is only a live region.
    expect(screen.queryByRole('alert')).toBeNull();
    expect(alerts).toHaveTextContent('error text');
    expect(within(status).getAllByText(/text$/).map((p) => p.textContent)).toEqual([
      'success text',
      'info text',
      'warning text',
    ]);
    expect(field).toHaveFocus();
  });

  it('shows three at a time with "N more", and a close button takes the focus to the next toast', async () => {
    const user = userEvent.setup();
    render(<ToastView />);
    for (let i = 1; i <= 5; i++) add('info', `m${i}`);
    const toasts = () => screen.getAllByTestId('toast').map((t) => t.querySelector('p')?.textContent);
    // Those pushed off the screen fade out first.
    await waitFor(() => expect(toasts()).toEqual(['m3', 'm4', 'm5']), { timeout: 5000 });
    expect(screen.getByTestId('toasts-folded')).toHaveTextContent('2 more');
    const closeButtons = () => screen.getAllByRole('button', { name: 'Close message' });
    closeButtons()[0].focus();
    await user.keyboard('{Enter}');
    await waitFor(() => expect(toasts()).toEqual(['m2', 'm4', 'm5']), { timeout: 5000 });
    // m4 took the place of m3, whose button was pressed.
    await waitFor(() => expect(closeButtons()[1]).toHaveFocus());
  });

  it('holds the clocks while hovered or focused', () => {
    render(<ToastView />);
    add('success', 'done');
    const stack = screen.getByTestId('toasts');
    fireEvent.mouseEnter(stack);
    expect(useToastStore.getState().held).toBe(false); // a toast came up under a resting pointer
    fireEvent.mouseMove(stack);
    expect(useToastStore.getState().held).toBe(true);
    fireEvent.mouseLeave(stack);
    expect(useToastStore.getState().held).toBe(false);
    act(() => screen.getByRole('button', { name: 'Close message' }).focus());
    expect(useToastStore.getState().held).toBe(true);
    act(() => screen.getByRole('button', { name: 'Close message' }).blur());
    expect(useToastStore.getState().held).toBe(false);
  });
});
