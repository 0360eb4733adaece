import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeRuntime, type FakeRuntime } from '../../test/fakeRuntime';
import { resetStores } from '../../test/resetStores';
import { joinPath, useSavedPathStore } from '../../stores/savedPathStore';
import { useToastStore } from '../../stores/toastStore';
import { useTransferStore } from '../../stores/transferStore';
import { ShowInFolderButton } from './ShowInFolderButton';

let fake: FakeRuntime;
// Test files share one module graph: leave no toast, transfer state or saved path behind.
beforeEach(() => {
  resetStores();
  fake = installFakeRuntime();
});
afterEach(resetStores);

describe('ShowInFolderButton', () => {
  it('shows nothing until the page knows where the download was saved', () => {
    render(<ShowInFolderButton id="t1" />);
    expect(screen.queryByRole('button', { name: 'Show in folder' })).toBeNull();
    act(() => useSavedPathStore.getState().remember('t1', '/home/a/report.pdf'));
    expect(screen.getByRole('button', { name: 'Show in folder' })).toBeInTheDocument();
  });

  it('asks the shell to show the saved path, and reports a refusal as a toast', async () => {
    fake.handle('ShowInFolder', () => null);
    useSavedPathStore.getState().remember('t1', '/home/a/report.pdf');
    render(<ShowInFolderButton id="t1" />);
    await userEvent.click(screen.getByRole('button', { name: 'Show in folder' }));
    expect(fake.callsOf('ShowInFolder')).toEqual([['/home/a/report.pdf']]);

    fake.handle('ShowInFolder', () => {
      throw 'stat /home/a/report.pdf: no such file or directory';
    });
    await userEvent.click(screen.getByRole('button', { name: 'Show in folder' }));
    await waitFor(() =>
      expect(useToastStore.getState().toasts.map((t) => [t.type, t.message])).toContainEqual([
        'error',
        'stat /home/a/report.pdf: no such file or directory',
      ]),
    );
  });

  it('a finished download remembers its path; a failed one does not', async () => {
    fake.handle('DownloadFile', (id) => {
      if (id === 'bad') throw 'download paused';
      return null;
    });
    await useTransferStore.getState().downloadFile('good', '/home/a/in/x.bin');
    await useTransferStore.getState().downloadFile('bad', '/home/a/in/y.bin');
    expect(useSavedPathStore.getState().paths).toEqual({ good: '/home/a/in/x.bin' });
  });

  it.each([
    ['/home/a', 'photos', '/home/a/photos'],
    ['/', 'photos', '/photos'],
    ['C:\\Users\\a\\', 'photos', 'C:\\Users\\a\\photos'],
  ])('joins %s and %s', (folder, name, want) => {
    expect(joinPath(folder, name)).toBe(want);
  });
});
