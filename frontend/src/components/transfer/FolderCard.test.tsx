import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import type { FolderGroup } from '../../stores/transferTypes';
import { FolderCard } from './FolderCard';

const folder = (statuses: FolderGroup['files'][number]['status'][]): FolderGroup => ({
  folderId: 'f1',
  folderName: 'Photos',
  direction: 'outbound',
  files: statuses.map((status, i) => ({
    transferId: `t${i}`,
    relativePath: `a/${i}.jpg`,
    fileSize: 1024,
    bytesSent: status === 'completed' ? 1024 : 0,
    status,
  })),
});

describe('FolderCard', () => {
  it('offers "Cancel All" while files are open, and names the folder', async () => {
    const onCancel = vi.fn();
    render(<FolderCard folder={folder(['completed', 'pending'])} onCancel={onCancel} />);
    expect(screen.getByText('Sending · 1/2 files · 1.0 KB / 2.0 KB')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Cancel All in Photos' }));
    expect(onCancel).toHaveBeenCalledWith('f1');
  });

  it.each([
    ['all done', ['completed', 'completed'] as const, 'Complete'],
    ['all cancelled', ['cancelled', 'cancelled'] as const, 'Cancelled'],
  ])('%s: no "Cancel All", badge %s', (_name, statuses, badge) => {
    render(<FolderCard folder={folder([...statuses])} onCancel={() => {}} />);
    expect(screen.getByText(badge)).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: /^Cancel All/ })).toBeNull();
  });

  it('lists the files when expanded, by keyboard too', async () => {
    render(<FolderCard folder={folder(['completed', 'failed', 'cancelled'])} />);
    expect(screen.queryByText('a/0.jpg')).toBeNull();
    const toggle = screen.getByRole('button', { name: 'Show files of Photos' });
    toggle.focus();
    await userEvent.keyboard('{Enter}');
    expect(toggle).toHaveAttribute('aria-expanded', 'true');
    const rows = screen.getAllByRole('listitem');
    expect(rows.map((r) => r.textContent)).toEqual([
      'a/0.jpg100%Complete1.0 KB',
      'a/1.jpg0%Failed1.0 KB',
      'a/2.jpg0%Cancelled1.0 KB',
    ]);
  });

  it('an inbound folder shows the sender\'s upload apart from its own download', () => {
    const inbound: FolderGroup = {
      ...folder(['pending', 'pending']),
      direction: 'inbound',
      peerId: 'u-ann',
      files: folder(['pending', 'pending']).files.map((f, i) => ({ ...f, uploadedBytes: i === 0 ? 1024 : 512 })),
    };
    render(<FolderCard folder={inbound} peerName="ann" />);
    // Three quarters uploaded by the sender, nothing downloaded here yet.
    expect(screen.getByText('Uploading… 75 %')).toBeInTheDocument();
    expect(screen.getByText('0%')).toBeInTheDocument();
    expect(screen.getByRole('progressbar', { name: 'Photos' })).toHaveAttribute('aria-valuenow', '0');
    expect(screen.getByText('from ann')).toBeInTheDocument();
  });
});
