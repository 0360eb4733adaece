import type { BadgeProps } from '../ui/Badge';

export type BadgeVariant = NonNullable<BadgeProps['variant']>;

/** A transfer status as a badge: its colour, and the word a card shows for it. */
export interface StatusBadgeLook {
  variant: BadgeVariant;
  label: string;
}

// The page's one table from a transfer's status to its badge, for cards and list rows alike.
const statusBadges: Record<string, StatusBadgeLook> = {
  pending: { variant: 'warning', label: 'Pending' },
  in_progress: { variant: 'info', label: 'In progress' },
  uploading: { variant: 'info', label: 'In progress' },
  downloading: { variant: 'info', label: 'Downloading...' },
  paused: { variant: 'warning', label: 'Paused' },
  interrupted: { variant: 'warning', label: 'Interrupted' },
  completed: { variant: 'success', label: 'Complete' },
  failed: { variant: 'error', label: 'Failed' },
  declined: { variant: 'error', label: 'Declined' },
  cancelled: { variant: 'outline', label: 'Cancelled' },
};

/** The badge of `status`; a status the page does not know shows as it is, in grey. */
export function statusBadge(status: string): StatusBadgeLook {
  return Object.hasOwn(statusBadges, status)
    ? statusBadges[status]
    : { variant: 'default', label: statusText(status) };
}

/** Statuses in which a transfer can still be cancelled. */
export function isCancellable(status: string): boolean {
  return ['pending', 'in_progress', 'uploading', 'downloading'].includes(status);
}

/** A status as list rows show it: its first "_" read as a space ("in_progress" -> in progress). */
export function statusText(status: string): string {
  return status.replace('_', ' ');
}
