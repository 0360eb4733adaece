import { describe, expect, it } from 'vitest';
import type { FolderFileEntry, FolderGroup } from '../../stores/transferTypes';
import { filePercent, summariseFolder } from './folderSummary';

type F = Pick<FolderFileEntry, 'status' | 'fileSize' | 'bytesSent' | 'uploadedBytes'>;

function group(direction: FolderGroup['direction'], files: F[]): FolderGroup {
  return {
    folderId: 'f1',
    folderName: 'Photos',
    direction,
    files: files.map((f, i) => ({ transferId: `t${i}`, relativePath: `p${i}`, ...f })),
  };
}

const pending = (fileSize = 100, bytesSent = 0): F => ({ status: 'pending', fileSize, bytesSent });
const completed = (fileSize = 100): F => ({ status: 'completed', fileSize, bytesSent: fileSize });
const failed = (fileSize = 100, bytesSent = 0): F => ({ status: 'failed', fileSize, bytesSent });
const cancelled = (fileSize = 100): F => ({ status: 'cancelled', fileSize, bytesSent: 0 });

describe('summariseFolder', () => {
  it.each([
    {
      name: 'outbound, nothing sent yet',
      folder: group('outbound', [pending(), pending()]),
      want: { status: 'uploading', percent: 0, badge: { variant: 'info', label: '0/2 files' }, verb: 'Sending' },
    },
    {
      name: 'inbound, one of three done',
      folder: group('inbound', [completed(), pending(100, 50), pending()]),
      want: { status: 'downloading', percent: 50, badge: { variant: 'info', label: '1/3 files' }, verb: 'Receiving' },
    },
    {
      name: 'all done',
      folder: group('outbound', [completed(), completed(300)]),
      want: { status: 'completed', percent: 100, allDone: true, badge: { variant: 'success', label: 'Complete' } },
    },
    {
      name: 'all cancelled',
      folder: group('outbound', [cancelled(), cancelled()]),
      want: { status: 'cancelled', allCancelled: true, badge: { variant: 'outline', label: 'Cancelled' } },
    },
    {
      name: 'the second of three failed',
      folder: group('outbound', [completed(), failed(100, 40), completed()]),
      want: { status: 'failed', failed: 1, percent: 80, badge: { variant: 'error', label: '1 failed' } },
    },
    {
      name: 'cancelled and done mixed is over, but says how many were cancelled',
      folder: group('outbound', [completed(), cancelled()]),
      want: {
        status: 'completed',
        allDone: false,
        allCancelled: false,
        percent: 50,
        badge: { variant: 'warning', label: '1/2 files, 1 cancelled' },
      },
    },
    {
      name: 'a paused download reads Paused',
      folder: { ...group('inbound', [completed(), pending(100)]), download: { target: '/t', state: 'paused' as const } },
      want: { status: 'paused', badge: { variant: 'warning', label: 'Paused' } },
    },
    {
      name: 'an inbound folder whose upload is through shows no upload',
      folder: group('inbound', [{ ...pending(100), uploadedBytes: 100 }, completed()]),
      want: { uploadPercent: null },
    },
    {
      name: 'empty files only: no bytes, 0 per cent',
      folder: group('inbound', [pending(0), pending(0)]),
      want: { totalBytes: 0, percent: 0 },
    },
    {
      name: 'per cent rounds to the nearest whole number',
      folder: group('outbound', [pending(3, 2)]),
      want: { percent: 67 },
    },
  ])('$name', ({ folder, want }) => {
    expect(summariseFolder(folder)).toMatchObject(want);
  });

  it('a file of size 0 is at 0 per cent', () => {
    expect(filePercent(0, 0)).toBe(0);
    expect(filePercent(1, 3)).toBe(33);
  });
});
