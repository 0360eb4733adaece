import { fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { noSessionStoreText, useAuthStore } from '../../stores/authStore';
import { resetStores } from '../../test/resetStores';
import { KeepSignedInBox } from './KeepSignedInBox';

beforeEach(() => resetStores());

const box = () => screen.getByRole('checkbox', { name: 'Keep me signed in' });

describe('KeepSignedInBox', () => {
  it('is off by default and follows the user once the store is known to be there', () => {
    useAuthStore.setState({ sessionStoreAvailable: true });
    render(<KeepSignedInBox />);
    expect(box()).not.toBeChecked();
    expect(box()).toBeEnabled();
    fireEvent.click(box());
    expect(useAuthStore.getState().keepSignedIn).toBe(true);
    expect(box()).toBeChecked();
    expect(screen.queryByText(noSessionStoreText)).toBeNull();
  });

  it('without a password store it is disabled and says why; while unknown it is only disabled', () => {
    useAuthStore.setState({ sessionStoreAvailable: null });
    const { rerender } = render(<KeepSignedInBox />);
    expect(box()).toBeDisabled();
    expect(screen.queryByText(noSessionStoreText)).toBeNull();

    useAuthStore.setState({ sessionStoreAvailable: false, keepSignedIn: true });
    rerender(<KeepSignedInBox />);
    expect(box()).toBeDisabled();
    expect(box()).not.toBeChecked();
    expect(box()).toHaveAccessibleDescription(noSessionStoreText);
  });
});
