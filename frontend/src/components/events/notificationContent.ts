import { asPayload, num, text } from './payload';

export interface DesktopNotificationContent {
  title: string;
  body: string;
}

/** What a desktop notification for an event payload says, or null when it raises none. */
export function notificationContent(payload: unknown): DesktopNotificationContent | null {
  const p = asPayload(payload);
  if (!p) return null;
  const title = text(p, 'title');
  const message = text(p, 'message');
  if (title && message) return { title, body: message };
  const filename = text(p, 'filename');
  if (!filename) return null;
  const size = num(p, 'size');
  const body = size ? `${filename} (${(size / 1024 / 1024).toFixed(1)} MB)` : filename;
  return { title: 'File Transfer', body };
}
