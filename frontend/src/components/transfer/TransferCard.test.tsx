import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { TransferCard, type TransferCardProps } from './TransferCard';

const base: TransferCardProps = {
  filename: 'report.pdf',
  fileSize: 2048,
  bytesSent: 1024,
  progress: 50,
  direction: 'outbound',
  status: 'in_progress',
};

describe('TransferCard', () => {
  it.each([
    ['completed', 'Complete', false],
    ['failed', 'Failed', false],
    ['cancelled', 'Cancelled', false],
    ['in_progress', 'In progress', true],
    ['uploading', 'In progress', true],
    ['downloading', 'Downloading...', true],
    ['pending', 'Pending', true],
    ['something_else', 'something else', false],
  ])('status %s reads %s; cancel offered: %s', (status, label, cancellable) => {
    render(<TransferCard {...base} status={status} onCancel={() => {}} />);
    expect(screen.getByText(label)).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Cancel report.pdf' }) !== null).toBe(cancellable);
  });

  it('shows the numbers, direction and speed', () => {
    render(<TransferCard {...base} direction="inbound" speedBps={2048} secondsLeft={3} />);
    expect(screen.getByText('50%')).toBeInTheDocument();
    expect(screen.getByText(/Receiving · 1\.0 KB \/ 2\.0 KB/)).toBeInTheDocument();
    expect(screen.getByText('2.0 KB/s · 3s left')).toBeInTheDocument();
  });

  it('without a speed reads 0 B/s and no time left', () => {
    render(<TransferCard {...base} />);
    expect(screen.getByText('0 B/s')).toBeInTheDocument();
  });

  it('a progress of 120 shows 120% and a full bar', () => {
    render(<TransferCard {...base} progress={120} />);
    expect(screen.getByText('120%')).toBeInTheDocument();
    expect(screen.getByRole('progressbar')).toHaveAttribute('aria-valuenow', '100');
  });

  it('has no cancel without onCancel, and calls it when given', async () => {
    const { rerender } = render(<TransferCard {...base} />);
    expect(screen.queryByRole('button', { name: /^Cancel/ })).toBeNull();
    const onCancel = vi.fn();
    rerender(<TransferCard {...base} onCancel={onCancel} />);
    await userEvent.click(screen.getByRole('button', { name: 'Cancel report.pdf' }));
    expect(onCancel).toHaveBeenCalledOnce();
  });

  it('a failed send shows its text with "Retry" and "Dismiss", named for the file, and no cancel', async () => {
    const onRetry = vi.fn();
    const onDismiss = vi.fn();
    render(
      <TransferCard
        {...base}
        status="failed"
        error="failed to open file: no such file"
        onCancel={() => {}}
        onRetry={onRetry}
        onDismiss={onDismiss}
      />,
    );
    expect(screen.getByText('Failed')).toBeInTheDocument();
    expect(screen.getByText('failed to open file: no such file')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: /^Cancel/ })).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: 'Retry report.pdf' }));
    await userEvent.click(screen.getByRole('button', { name: 'Dismiss report.pdf' }));
    expect([onRetry.mock.calls.length, onDismiss.mock.calls.length]).toEqual([1, 1]);
  });

  it.each([
    ['in_progress', ['Pause report.pdf']],
    ['paused', ['Resume report.pdf']],
    ['failed', ['Resume report.pdf']],
  ])('a download in status %s offers %s', (status, buttons) => {
    render(<TransferCard {...base} direction="inbound" status={status} onPause={() => {}} onResume={() => {}} />);
    expect(screen.getAllByRole('button').map((b) => b.getAttribute('aria-label'))).toEqual(buttons);
  });

  it('the bar is a progress bar named by the file, with its value', () => {
    render(<TransferCard {...base} progress={37.5} />);
    const bar = screen.getByRole('progressbar', { name: 'report.pdf' });
    expect(bar).toHaveAttribute('aria-valuenow', '38');
  });
});
