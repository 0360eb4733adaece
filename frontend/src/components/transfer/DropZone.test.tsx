import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeRuntime, type FakeRuntime } from '../../test/fakeRuntime';
import { DropZone, pathOfFile } from './DropZone';

let fake: FakeRuntime;
beforeEach(() => {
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

  it("takes the web view's chosen files by path or name", async () => {
    const onFiles = vi.fn();
    render(<DropZone onFiles={onFiles} />);
    const withPath = Object.assign(new File(['x'], 'a.txt'), { path: '/tmp/a.txt' });
    const bare = new File(['y'], 'b.txt');
    fireEvent.change(screen.getByTestId('drop-input'), { target: { files: [withPath, bare] } });
    await waitFor(() => expect(onFiles).toHaveBeenCalledWith(['/tmp/a.txt', 'b.txt']));
  });

  it('opens the file chooser from the keyboard, not while disabled', async () => {
    const { rerender } = render(<DropZone onFiles={() => {}} />);
    const input = screen.getByTestId('drop-input') as HTMLInputElement;
    const click = vi.spyOn(input, 'click').mockImplementation(() => {});
    screen.getByRole('button', { name: 'Drop files or folders here' }).focus();
    await userEvent.keyboard('{Enter}');
    await userEvent.keyboard(' ');
    expect(click).toHaveBeenCalledTimes(2);
    rerender(<DropZone onFiles={() => {}} disabled />);
    screen.getByRole('button', { name: 'Drop files or folders here' }).focus();
    await userEvent.keyboard('{Enter}');
    expect(click).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['/home/a/x.txt', '/home/a/x.txt'],
    ['C:\\Users\\a\\x.txt', 'C:\\Users\\a\\x.txt'],
    ['./x.txt', 'x.txt'],
    [undefined, 'x.txt'],
  ])('a file whose path is %s is sent as %s', (path, sent) => {
    const file = Object.assign(new File([''], 'x.txt'), path === undefined ? {} : { path });
    expect(pathOfFile(file)).toBe(sent);
  });
});
