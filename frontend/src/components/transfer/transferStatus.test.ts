import { describe, expect, it } from 'vitest';
import { statusBadge } from './transferStatus';

describe('statusBadge', () => {
  it.each([
    ['pending', 'warning', 'Pending'],
    ['in_progress', 'info', 'In progress'],
    ['uploading', 'info', 'In progress'],
    ['downloading', 'info', 'Downloading...'],
    ['paused', 'warning', 'Paused'],
    ['completed', 'success', 'Complete'],
    ['failed', 'error', 'Failed'],
    ['declined', 'error', 'Declined'],
    ['cancelled', 'outline', 'Cancelled'],
    // Unknown statuses (and names of Object's own members) show as they are, in grey.
    ['expired_soon', 'default', 'expired soon'],
    ['constructor', 'default', 'constructor'],
  ])('%s is a %s badge saying %s', (status, variant, label) => {
    expect(statusBadge(status)).toEqual({ variant, label });
  });
});
