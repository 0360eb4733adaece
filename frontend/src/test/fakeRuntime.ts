// A stand-in for the shell's `window.tamrok`: answers calls from per-operation handlers, records
// every call, and delivers events to subscribers as the shell would.
import type { EventHandler, TamrokRuntime } from '../bridge/runtime';

export type OperationHandler = (...args: unknown[]) => unknown;

export interface Deferred<T = unknown> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(reason: unknown): void;
}

export function deferred<T = unknown>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export class FakeRuntime implements TamrokRuntime {
  calls: { name: string; args: unknown[] }[] = [];
  private handlers = new Map<string, OperationHandler>();
  private listeners = new Map<string, Set<EventHandler>>();
  private dropHandlers = new Set<(paths: string[]) => void>();

  /** Answers `name` with `handler`'s value; a thrown value or rejected promise fails the call. */
  handle(name: string, handler: OperationHandler): this {
    this.handlers.set(name, handler);
    return this;
  }

  call(name: string, ...args: unknown[]): Promise<unknown> {
    this.calls.push({ name, args });
    const handler = this.handlers.get(name);
    if (!handler) return Promise.reject(`unknown method: ${name}`);
    try {
      return Promise.resolve(handler(...args));
    } catch (err) {
      return Promise.reject(err);
    }
  }

  callsOf(name: string): unknown[][] {
    return this.calls.filter((c) => c.name === name).map((c) => c.args);
  }

  on(event: string, handler: EventHandler) {
    if (!this.listeners.has(event)) this.listeners.set(event, new Set());
    const set = this.listeners.get(event)!;
    const entry: EventHandler = (payload) => handler(payload);
    set.add(entry);
    return () => {
      set.delete(entry);
    };
  }

  onFileDrop(handler: (paths: string[]) => void) {
    this.dropHandlers.add(handler);
    return () => {
      this.dropHandlers.delete(handler);
    };
  }

  emit(event: string, payload?: unknown) {
    for (const handler of Array.from(this.listeners.get(event) ?? [])) handler(payload);
  }

  subscriberCount(event?: string): number {
    if (event) return this.listeners.get(event)?.size ?? 0;
    let n = 0;
    for (const set of this.listeners.values()) n += set.size;
    return n;
  }
}

/** Installs a fresh fake as `window.tamrok` and returns it. */
export function installFakeRuntime(): FakeRuntime {
  const fake = new FakeRuntime();
  window.tamrok = fake;
  return fake;
}

/** Lets pending promise callbacks run. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 5; i++) await Promise.resolve();
}
