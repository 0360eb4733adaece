import type { BadgeProps } from '../ui/Badge';

type Variant = NonNullable<BadgeProps['variant']>;

/** The label and badge of a single transfer's status on its card. */
export function transferStatusLook(status: string): { label: string; variant: Variant } {
  switch (status) {
    case 'completed':
      return { label: 'Complete', variant: 'success' };
    case 'failed':
      return { label: 'Failed', variant: 'error' };
    case 'cancelled':
      return { label: 'Cancelled', variant: 'warning' };
    case 'in_progress':
    case 'uploading':
      return { label: 'In progress', variant: 'info' };
    case 'downloading':
      return { label: 'Downloading...', variant: 'info' };
    case 'paused':
      return { label: 'Paused', variant: 'warning' };
    default:
      return { label: 'Pending', variant: 'info' };
  }
}

/** Statuses in which a transfer can still be cancelled. */
export function isCancellable(status: string): boolean {
  return ['pending', 'in_progress', 'uploading', 'downloading'].includes(status);
}

/** A status as list rows show it: its first "_" read as a space ("in_progress" -> in progress). */
export function statusText(status: string): string {
  return status.replace('_', ' ');
}
