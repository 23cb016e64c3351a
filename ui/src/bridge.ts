// The single place that talks to the native shell.
//
// Commands: the shell registers a script message handler "velto" whose postMessage({cmd, args})
// returns a promise that always resolves, with {ok: value} or {err: value}. `invoke` turns that
// into a promise that resolves with the value or rejects with the error value (a text, or the
// array of validation errors that recompile_node_graph rejects with).
//
// Events: the shell calls window.__veltoBridge.emit(event, payload) with the parsed payload.
//
// Without the shell (a plain browser, the browser tests) a fake stands in: it records every
// invoke with its arguments, answers per command, and lets tests hold answers back or emit
// events. Tests configure it before the page's script runs by defining
// window.__veltoFakeSetup = (fake) => { ... }.

export type Reply = { ok: unknown } | { err: unknown };

interface Transport {
  post(cmd: string, args: unknown): Promise<Reply>;
}

type Listener = (payload: unknown) => void;

export interface FakeCall {
  cmd: string;
  args: unknown;
}

/** A command handler of the fake: returns the value, or throws / rejects with the error value. */
export type FakeHandler = (args: unknown) => unknown;

export interface FakeBridge {
  /** Every invoke in the order it was made, with its arguments as serialised. */
  readonly calls: FakeCall[];
  /** Answers `cmd` with what `handler` returns (or the error it throws or rejects with). */
  respond(cmd: string, handler: FakeHandler): void;
  /** Holds answers to `cmd` back until `release` (or `reject`) is called. */
  hold(cmd: string): void;
  /** Answers every held call of `cmd` with `value`, and answers later calls normally. */
  release(cmd: string, value?: unknown): void;
  /** Rejects every held call of `cmd` with `error`, and answers later calls normally. */
  reject(cmd: string, error: unknown): void;
  /** The calls of one command, in order. */
  callsOf(cmd: string): unknown[];
  /** Delivers an event as the shell would. */
  emit(event: string, payload: unknown): void;
  /** The secret store behind "plugin:secret-store|get", "|set" and "|delete", by key. */
  readonly secrets: Map<string, string>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { velto?: { postMessage(message: unknown): Promise<Reply> } } };
    __veltoBridge?: { emit(event: string, payload: unknown): void };
    __veltoFake?: FakeBridge;
    __veltoFakeSetup?: (fake: FakeBridge) => void;
  }
}

const listeners = new Map<string, Set<Listener>>();

function emit(event: string, payload: unknown): void {
  const set = listeners.get(event);
  if (!set) return;
  for (const cb of [...set]) {
    try {
      cb(payload);
    } catch (e) {
      console.error(`listener of ${event} failed:`, e);
    }
  }
}

/** Registers `cb` for `event`; the returned function unregisters it. */
export function listen(event: string, cb: Listener): () => void {
  let set = listeners.get(event);
  if (!set) {
    set = new Set();
    listeners.set(event, set);
  }
  set.add(cb);
  return () => {
    set.delete(cb);
  };
}

function createFake(): FakeBridge & Transport {
  const calls: FakeCall[] = [];
  const handlers = new Map<string, FakeHandler>();
  const held = new Map<string, Array<(r: Reply) => void>>();
  const defaults: Record<string, unknown> = { import_paths: [] };
  const secrets = new Map<string, string>();
  const keyOf = (args: unknown) => String((args as { key?: unknown } | null)?.key);
  const secretStore: Record<string, FakeHandler> = {
    'plugin:secret-store|get': (args) => secrets.get(keyOf(args)) ?? null,
    'plugin:secret-store|set': (args) => {
      secrets.set(keyOf(args), String((args as { value?: unknown }).value));
      return null;
    },
    'plugin:secret-store|delete': (args) => {
      secrets.delete(keyOf(args));
      return null;
    },
  };

  const answer = async (cmd: string, args: unknown): Promise<Reply> => {
    const handler = handlers.get(cmd) ?? secretStore[cmd];
    if (!handler) {
      if (cmd === 'generate_thumbnail') return { err: 'no thumbnail in the fake bridge' };
      return { ok: cmd in defaults ? defaults[cmd] : null };
    }
    try {
      return { ok: await handler(args) };
    } catch (e) {
      return { err: e };
    }
  };

  const settle = (cmd: string, reply: Reply) => {
    const waiting = held.get(cmd) ?? [];
    held.delete(cmd);
    for (const resolve of waiting) resolve(reply);
  };

  return {
    calls,
    secrets,
    respond(cmd, handler) {
      handlers.set(cmd, handler);
    },
    hold(cmd) {
      if (!held.has(cmd)) held.set(cmd, []);
    },
    release(cmd, value = null) {
      settle(cmd, { ok: value });
    },
    reject(cmd, error) {
      settle(cmd, { err: error });
    },
    callsOf(cmd) {
      return calls.filter((c) => c.cmd === cmd).map((c) => c.args);
    },
    emit,
    post(cmd, args) {
      calls.push({ cmd, args });
      const waiting = held.get(cmd);
      if (waiting) return new Promise<Reply>((resolve) => waiting.push(resolve));
      return answer(cmd, args);
    },
  };
}

let fakeInstance: FakeBridge | undefined;

/** The fake bridge when it stands in for the shell, else undefined. */
export const activeFake = (): FakeBridge | undefined => fakeInstance;

function createTransport(): Transport {
  const handler = typeof window !== 'undefined' ? window.webkit?.messageHandlers?.velto : undefined;
  if (handler) {
    return { post: (cmd, args) => handler.postMessage({ cmd, args }) };
  }
  const fake = createFake();
  fakeInstance = fake;
  if (typeof window !== 'undefined') {
    window.__veltoFake = fake;
    try {
      window.__veltoFakeSetup?.(fake);
    } catch (e) {
      console.error('fake bridge setup failed:', e);
    }
  }
  return fake;
}

if (typeof window !== 'undefined') {
  window.__veltoBridge = { emit };
}

const transport = createTransport();

/**
 * Sends `cmd` with `args` and settles with the engine's answer. The arguments are serialised
 * here, synchronously, so a reactive effect that calls invoke depends on every field it sends;
 * an undefined value is left out and a number that is not finite becomes null.
 */
export function invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  let plain: Record<string, unknown>;
  try {
    plain = JSON.parse(JSON.stringify(args ?? {})) as Record<string, unknown>;
  } catch (e) {
    return Promise.reject(String(e));
  }
  return invokeJson<T>(cmd, plain);
}

/**
 * `invoke` for arguments already in JSON form (what JSON.parse gives back), sent as they are
 * without another copy. The caller must not change them afterwards.
 */
export function invokeJson<T = unknown>(cmd: string, args: Record<string, unknown>): Promise<T> {
  return transport.post(cmd, args).then((reply) => {
    if (reply && typeof reply === 'object' && 'err' in reply) throw reply.err;
    return (reply as { ok: T } | undefined)?.ok as T;
  });
}
