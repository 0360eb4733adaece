import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeRuntime, type FakeRuntime } from '../../test/fakeRuntime';
import { resetStores } from '../../test/resetStores';
import { useToastStore } from '../../stores/toastStore';
import { DropZone, pathOfFile } from './DropZone';

let fake: FakeRuntime;
beforeEach(() => {
  resetStores();
  fake = installFakeRuntime();
});

// The fake runtime's drop handlers, as the shell would call them for a drop on the target.
function shellDrop(paths: string[]) {
  act(() => {
    for (const handler of Array.from((fake as unknown as { dropHandlers: Set<(p: string[]) => void> }).dropHandlers))
      handler(paths);
  });
}

describe('DropZone', () => {
  it('marks itself as the drop target and passes the shell report on', () => {
    const onFiles = vi.fn();
    const { unmount } = render(<DropZone onFiles={onFiles} />);
    expect(document.querySelector('[data-drop-target]')).not.toBeNull();
    shellDrop(['/home/a/x.txt', '/home/a/dir']);
    shellDrop([]);
    expect(onFiles.mock.calls).toEqual([[['/home/a/x.txt', '/home/a/dir']]]);
    unmount();
    shellDrop(['/home/a/late.txt']);
    expect(onFiles).toHaveBeenCalledTimes(1);
  });

  it('takes nothing while disabled', async () => {
    const onFiles = vi.fn();
    render(<DropZone onFiles={onFiles} disabled />);
    shellDrop(['/home/a/x.txt']);
    expect(screen.getByRole('button', { name: 'Select Folder' })).toBeDisabled();
    expect(onFiles).not.toHaveBeenCalled();
  });

  it('"Select Folder" passes a chosen folder, and nothing when cancelled or failed', async () => {
    const onFiles = vi.fn();
    const answers: (() => unknown)[] = [
      () => '/home/a/Photos',
      () => '',
      () => {
        throw 'dialog failed';
      },
    ];
    fake.handle('PickDirectory', () => answers.shift()!());
    render(<DropZone onFiles={onFiles} />);
    const button = screen.getByRole('button', { name: 'Select Folder' });
    for (let i = 0; i < 3; i++) await userEvent.click(button);
    await waitFor(() => expect(fake.callsOf('PickDirectory')).toHaveLength(3));
    expect(onFiles.mock.calls).toEqual([[['/home/a/Photos']]]);
  });

  it("takes the web view's own drop only with full paths, and names the files it cannot send", async () => {
    const onFiles = vi.fn();
    render(<DropZone onFiles={onFiles} />);
    const withPath = Object.assign(new File(['x'], 'a.txt'), { path: '/tmp/a.txt' });
    const bare = new File(['y'], 'b.txt');
    fireEvent.change(screen.getByTestId('drop-input'), { target: { files: [withPath, bare] } });
    await waitFor(() => expect(onFiles).toHaveBeenCalledWith(['/tmp/a.txt']));
    expect(useToastStore.getState().toasts.map((t) => t.message)).toEqual([
      'Not sent, the full path is not known: b.txt. Choose them by pressing the drop zone.',
    ]);
  });

  it('pressing the zone opens the native dialog; its full paths are passed on, nothing else', async () => {
    const onFiles = vi.fn();
    const answers: unknown[] = [['/home/a/x.txt', 'rel.txt', '/home/a/y.txt'], null, []];
    fake.handle('PickMultipleFiles', () => answers.shift());
    render(<DropZone onFiles={onFiles} />);
    const zone = screen.getByRole('button', { name: /^Drop files or folders here/ });
    await userEvent.click(zone);
    zone.focus();
    await userEvent.keyboard('{Enter}');
    await userEvent.keyboard(' ');
    await waitFor(() => expect(fake.callsOf('PickMultipleFiles')).toHaveLength(3));
    expect(onFiles.mock.calls).toEqual([[['/home/a/x.txt', '/home/a/y.txt']]]);
  });

  it('opens no dialog while disabled', async () => {
    fake.handle('PickMultipleFiles', () => ['/home/a/x.txt']);
    render(<DropZone onFiles={() => {}} disabled />);
    const zone = screen.getByRole('button', { name: /^Drop files or folders here/ });
    await userEvent.click(zone);
    zone.focus();
    await userEvent.keyboard('{Enter}');
    expect(fake.callsOf('PickMultipleFiles')).toEqual([]);
  });

  it.each([
    ['/home/a/x.txt', '/home/a/x.txt'],
    ['C:\\Users\\a\\x.txt', 'C:\\Users\\a\\x.txt'],
    ['./x.txt', null],
    ['x.txt', null],
    [undefined, null],
  ])('a file whose path is %s is sent as %s', (path, sent) => {
    const file = Object.assign(new File([''], 'x.txt'), path === undefined ? {} : { path });
    expect(pathOfFile(file)).toBe(sent);
  });
});
