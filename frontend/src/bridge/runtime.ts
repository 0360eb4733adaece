// The runtime object every shell injects before the page's script runs. Nothing outside bridge/
// touches it: the page goes through the wrappers in operations.ts and through subscribeEvent.
import type { EventHandlerOf, EventHandlerTable, EventName } from './events';
export type EventHandler = (payload: unknown) => void;
export type Unsubscribe = () => void;

export interface TamrokRuntime {
  call(name: string, ...args: unknown[]): Promise<unknown>;
  on(event: string, handler: EventHandler): Unsubscribe;
  onFileDrop(handler: (paths: string[]) => void): Unsubscribe;
}

declare global {
  interface Window {
    tamrok?: TamrokRuntime;
  }
}

export const missingRuntimeText = 'desktop runtime is not available';

function runtime(): TamrokRuntime | undefined {
  return typeof window === 'undefined' ? undefined : window.tamrok;
}

/** Calls a bound operation; rejects with its error text. Never throws synchronously. */
export function callOperation<T>(name: string, ...args: unknown[]): Promise<T> {
  const rt = runtime();
  if (!rt) return Promise.reject(missingRuntimeText);
  try {
    return rt.call(name, ...args) as Promise<T>;
  } catch (err) {
    return Promise.reject(err);
  }
}

/**
 * Calls `handler` with the payload of every occurrence of the backend event `name` until the
 * returned function is called. Without a runtime there are no events, and nothing to end.
 */
export function subscribeEvent<K extends EventName>(name: K, handler: EventHandlerOf<K>): Unsubscribe {
  const rt = runtime();
  if (!rt) return () => {};
  return rt.on(name, handler as EventHandler);
}

/** Subscribes every handler of `table` to its event; the returned function ends them all. */
export function subscribeEvents(table: EventHandlerTable): Unsubscribe {
  const ends = (Object.keys(table) as EventName[]).map((name) =>
    subscribeEvent(name, table[name] as EventHandlerOf<typeof name>),
  );
  return () => ends.forEach((end) => end());
}

/** The shell's report of files dropped on an element marked `data-drop-target`. */
export function subscribeFileDrop(handler: (paths: string[]) => void): Unsubscribe {
  const rt = runtime();
  if (!rt) return () => {};
  return rt.onFileDrop(handler);
}
