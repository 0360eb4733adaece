// A wrapper around the runtime the devhost injects, installed before the page's script runs
// (page.addInitScript(installCannedRuntime, answers)). Operations named in `answers` are answered
// in the page; everything else goes to the devhost's own App. Through `window.__canned` a test
// can also emit backend events to the page's subscribers, change answers, and settle calls that
// were held, so a transfer card can be walked through its states without a relay.
//
// An answer is a value (resolved, cloned), `{ reject: text }` (rejected with the text) or
// `{ hold: true }` (held until the test settles it).

export function installCannedRuntime(initial) {
  const answers = { ...initial };
  const subscribers = new Map(); // event name -> Set of handlers
  const held = new Map(); // operation name -> [{ args, resolve, reject }]
  let real;

  const answer = (name, args) => {
    const a = answers[name];
    if (a && typeof a === 'object' && a.hold === true) {
      return new Promise((resolve, reject) => {
        if (!held.has(name)) held.set(name, []);
        held.get(name).push({ args, resolve, reject });
      });
    }
    if (a && typeof a === 'object' && 'reject' in a && Object.keys(a).length === 1) {
      return Promise.reject(a.reject);
    }
    return Promise.resolve(structuredClone(a));
  };

  window.__canned = {
    answers,
    emit(event, payload) {
      for (const handler of subscribers.get(event) ?? []) handler(payload);
    },
    heldCalls(name) {
      return (held.get(name) ?? []).map((h) => h.args);
    },
    /** Settles the first held call of `name` whose first argument list contains `match`. */
    settle(name, match, { value = null, error } = {}) {
      const list = held.get(name) ?? [];
      const at = list.findIndex((h) => h.args.some((a) => a === match));
      if (at < 0) throw new Error(`no held ${name} call with ${match}`);
      const [call] = list.splice(at, 1);
      if (error !== undefined) call.reject(error);
      else call.resolve(value);
    },
  };

  const wrapped = () =>
    real && {
      call: (name, ...args) => (name in answers ? answer(name, args) : real.call(name, ...args)),
      on: (event, handler) => {
        if (!subscribers.has(event)) subscribers.set(event, new Set());
        subscribers.get(event).add(handler);
        const off = real.on(event, handler);
        return () => {
          subscribers.get(event)?.delete(handler);
          off?.();
        };
      },
      onFileDrop: (...a) => real.onFileDrop(...a),
    };
  Object.defineProperty(window, 'tamrok', {
    configurable: true,
    get: wrapped,
    set: (value) => {
      real = value;
    },
  });
}
