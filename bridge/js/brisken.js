// The page's side of the Brisken agent: an ES module, no build step.
//
//   import { connect } from './brisken.js';
//   const agent = await connect({ port: 52741 });
//   const io = await agent.create();
//   io.on('IOStatus', (status, message) => ...);
//   await io.Init();
//   const photos = await io.TheCountOf('Photos');
//   await io.set('ScaleFactor', 45000);
//
// Every member of IO is an async function on the object; a property is read with io.get(name,
// ...args) or as a call, and written with io.set(name, ...args, value). A member that fills in its
// arguments (GetBasicEstimateInfo) resolves to { result, out }. Failures reject with a
// BriskenError whose message is the agent's; so does a list member called with a name that is not
// one of the four lists (the agent itself would answer 0 or "<bad>").
//
//   const end = await io.transfer('MoveFilesToServer', assignment, worker, workerType, server);
//   // { status: 'COMPLETE' | 'ERROR', message, detail }

export const DEFAULT_PORT = 52741;

export class BriskenError extends Error {
  constructor(message, reason) {
    super(message);
    this.name = 'BriskenError';
    // 'not-running', 'refused', 'closed' or 'call'
    this.reason = reason;
  }
}

const EVENTS = ['PublishInfo', 'IOStatus', 'Progress'];
// Names the object itself answers; everything else is a member of IO.
const OWN = new Set(['get', 'set', 'on', 'off', 'release', 'id', 'transfer']);
export const LISTS = ['Photos', 'PrintDocs', 'Estimates', 'Files'];
// Members whose first argument names a list.
const LIST_MEMBERS = new Set(['TheCountOf', 'TheNameOf', 'TheCaptionOf', 'ZAP', 'ZAPLocalFile']);
// Members that start a run of the transfer window.
const TRANSFERS = new Set(['MoveFilesToServer', 'DeliverAssignment', 'DeliverMIEFile']);
const FINAL = new Set(['COMPLETE', 'ERROR']);
// The transfer window closes a quarter of a second after its run ends.
const WINDOW_CLOSING_MS = 400;
const delay = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });

export function connect({ port = DEFAULT_PORT, host = '127.0.0.1', timeoutMs = 15000 } = {}) {
  return new Promise((resolve, reject) => {
    let socket;
    try {
      socket = new WebSocket(`ws://${host.includes(':') ? `[${host}]` : host}:${port}/`);
    } catch (e) {
      reject(new BriskenError(`Cannot reach the Brisken agent: ${e.message}`, 'not-running'));
      return;
    }
    let settled = false;
    const timer = setTimeout(() => {
      if (settled) return;
      settled = true;
      socket.close();
      reject(new BriskenError('The Brisken agent did not answer in time.', 'not-running'));
    }, timeoutMs);
    socket.addEventListener('message', (event) => {
      if (settled) return;
      let message;
      try {
        message = JSON.parse(event.data);
      } catch {
        return;
      }
      // The user is being asked about this page: wait for the answer, however long it takes.
      if (message.event === 'Asking') clearTimeout(timer);
      if (message.event !== 'Ready') return;
      settled = true;
      clearTimeout(timer);
      resolve(new Agent(socket, message));
    });
    socket.addEventListener('close', (event) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      if (event.code === 1008 || event.code === 1013) {
        reject(new BriskenError(`The Brisken agent refused this page: ${event.reason}`, 'refused'));
      } else {
        reject(new BriskenError(
          `The Brisken agent is not running on this computer (nothing answered on port ${port}), ` +
            'or the browser did not allow this page to reach it.',
          'not-running'));
      }
    });
  });
}

class Agent {
  constructor(socket, ready) {
    this.version = ready.version;
    this._socket = socket;
    this._nextId = 1;
    this._pending = new Map();
    this._objects = new Map();
    this._closeHandlers = [];
    socket.addEventListener('message', (event) => this._receive(event.data));
    socket.addEventListener('close', (event) => {
      const reason = event.reason || 'the connection to the Brisken agent was closed';
      for (const { reject } of this._pending.values()) reject(new BriskenError(reason, 'closed'));
      this._pending.clear();
      for (const handler of this._closeHandlers) handler(event.code, reason);
    });
  }

  // Creates an IO object that lives as long as this connection (or until released).
  async create() {
    const reply = await this._request({ op: 'create' });
    const object = new IOObject(this, reply.object);
    this._objects.set(reply.object, object);
    return new Proxy(object, {
      get(target, name) {
        // Not a thenable: awaiting the object must not call the agent.
        if (typeof name !== 'string' || name === 'then') return undefined;
        if (OWN.has(name) || name.startsWith('_')) {
          const value = target[name];
          return typeof value === 'function' ? value.bind(target) : value;
        }
        return (...args) => target._call('call', name, args);
      },
    });
  }

  onClose(handler) {
    this._closeHandlers.push(handler);
  }

  close() {
    this._socket.close(1000, 'page closed the agent');
  }

  _request(fields) {
    const id = this._nextId++;
    return new Promise((resolve, reject) => {
      if (this._socket.readyState !== WebSocket.OPEN) {
        reject(new BriskenError('The connection to the Brisken agent is closed.', 'closed'));
        return;
      }
      this._pending.set(id, { resolve, reject });
      this._socket.send(JSON.stringify({ id, ...fields }));
    });
  }

  _receive(data) {
    let message;
    try {
      message = JSON.parse(data);
    } catch {
      return;
    }
    if (message.event) {
      this._objects.get(message.object)?._dispatch(message);
      return;
    }
    const pending = this._pending.get(message.id);
    if (!pending) return;
    this._pending.delete(message.id);
    if (message.ok) pending.resolve(message);
    else pending.reject(new BriskenError(message.error, 'call'));
  }
}

class IOObject {
  constructor(agent, id) {
    this._agent = agent;
    this.id = id;
    this._handlers = new Map(EVENTS.map((name) => [name, []]));
  }

  get(member, ...args) {
    return this._call('get', member, args);
  }

  set(member, ...args) {
    return this._call('set', member, args);
  }

  // handler(...args): PublishInfo(), IOStatus(status, message, detail), Progress(percent).
  on(event, handler) {
    const list = this._handlers.get(event);
    if (!list) throw new BriskenError(`IO has no event '${event}'`, 'call');
    list.push(handler);
    return this;
  }

  off(event, handler) {
    const list = this._handlers.get(event) ?? [];
    const at = list.indexOf(handler);
    if (at >= 0) list.splice(at, 1);
    return this;
  }

  async release() {
    await this._agent._request({ op: 'release', object: this.id });
    this._agent._objects.delete(this.id);
  }

  // Starts a transfer (MoveFilesToServer, DeliverAssignment or DeliverMIEFile) and resolves with
  // how its run ended: { status: 'COMPLETE' | 'ERROR', message, detail }, once the run's window has
  // closed, so that the next transfer can start at once. Rejects when the agent did not start a
  // run for this object (it refused the command, or another transfer is running).
  async transfer(member, ...args) {
    if (!TRANSFERS.has(member)) {
      throw new BriskenError(`${member} does not start a transfer; use one of ` +
        `${[...TRANSFERS].join(', ')}`, 'call');
    }
    let end = null;
    let done = null;
    const listener = (status, message, detail) => {
      if (!FINAL.has(status)) return;
      end = { status, message, detail };
      done?.resolve(end);
    };
    const closed = (code, reason) => done?.reject(new BriskenError(reason, 'closed'));
    this.on('IOStatus', listener);
    this._agent._closeHandlers.push(closed);
    try {
      // The window of a run that just ended closes a quarter of a second later; until then a new
      // command only brings it forward. The two commands that never refuse with a message box are
      // tried once more after that.
      for (let attempt = 1; ; attempt++) {
        await this._call('call', member, args);
        // Events reach the page before later replies: a run that ended is already heard here.
        if (end || (await this._call('get', 'LastIOStatusID', [])) === 'BUSY' || end) break;
        if (attempt === 2 || member === 'DeliverMIEFile') {
          throw new BriskenError(`${member} did not start a transfer: the agent refused it ` +
            '(see its message) or another transfer is running', 'call');
        }
        await delay(WINDOW_CLOSING_MS);
      }
      const result = end ?? (await new Promise((resolve, reject) => { done = { resolve, reject }; }));
      await delay(WINDOW_CLOSING_MS);
      return result;
    } finally {
      this.off('IOStatus', listener);
      const handlers = this._agent._closeHandlers;
      handlers.splice(handlers.indexOf(closed), 1);
    }
  }

  async _call(op, member, args) {
    if (LIST_MEMBERS.has(member) && !LISTS.includes(args[0])) {
      throw new BriskenError(`${member}: ${JSON.stringify(args[0])} is not a list; the lists are ` +
        `${LISTS.map((l) => `"${l}"`).join(', ')} (names are case-sensitive)`, 'call');
    }
    const reply = await this._agent._request({ op, object: this.id, member, args });
    return 'out' in reply ? { result: reply.result, out: reply.out } : reply.result;
  }

  _dispatch(message) {
    const args =
      message.event === 'IOStatus' ? [...message.args, message.detail ?? ''] :
      message.event === 'Progress' ? [message.percent] : [];
    for (const handler of this._handlers.get(message.event) ?? []) {
      try {
        handler(...args);
      } catch (e) {
        console.error(`Brisken ${message.event} handler failed:`, e);
      }
    }
  }
}
