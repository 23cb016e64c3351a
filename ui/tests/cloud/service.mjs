// A loopback stand-in for the cloud service, for tests and for trying the sign-in and sync
// locally: the HTTP API (accounts, online projects, members) over an in-memory store, and the
// "/sync" WebSocket served by the Yjs ecosystem's own server (@y/websocket-server), which sends
// its step 1 on connect, answers step 1 with step 2 and relays updates and awareness.
//
//   const service = await startCloudService();      // listens on 127.0.0.1, a free port
//   service.origin                                  // "http://127.0.0.1:<port>"
//   await service.stop(); await service.start();    // down and back up, same port, same data
//   service.override('POST /auth/login', (req, res) => { ... });   // answer one route by hand
//   await service.close();
//
// Run alone: node tests/cloud/service.mjs [port]

import { randomBytes, randomUUID } from 'node:crypto';
import { createServer } from 'node:http';
import { docs as sharedDocs, setupWSConnection } from '@y/websocket-server/utils';
import { WebSocketServer } from 'ws';

const json = (res, status, body) => {
  res.writeHead(status, { 'content-type': 'application/json' });
  res.end(body === undefined ? '' : JSON.stringify(body));
};

async function readBody(req) {
  const chunks = [];
  for await (const chunk of req) chunks.push(chunk);
  const text = Buffer.concat(chunks).toString('utf8');
  if (!text) return {};
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

const docNameOf = (projectId) => `project:${projectId}`;

export async function startCloudService({ port = 0 } = {}) {
  /** email -> { _id, name, email, password } */
  const users = new Map();
  /** token -> user id */
  const tokens = new Map();
  /** project id -> { _id, name, ownerId, members: [{ userId, role }] } */
  const projects = new Map();
  const overrides = new Map();
  /** Every request as "METHOD /path", in order (query strings left out). */
  const requests = [];
  /** Every sync connection attempt: { projectId, accepted }. */
  const syncAttempts = [];

  const userById = (id) => [...users.values()].find((u) => u._id === id);
  const publicUser = (u) => ({ _id: u._id, name: u.name, email: u.email });
  const issueToken = (user) => {
    const token = randomBytes(18).toString('base64url');
    tokens.set(token, user._id);
    return token;
  };
  const bearer = (req) => {
    const m = /^Bearer (.+)$/.exec(req.headers.authorization ?? '');
    const id = m ? tokens.get(m[1]) : undefined;
    return id ? userById(id) : undefined;
  };
  const membersOf = (project) =>
    project.members.map((m) => {
      const u = userById(m.userId);
      return { name: u.name, email: u.email, role: m.role };
    });

  function addUser({ email, password, name }) {
    const user = { _id: randomUUID(), email, password, name };
    users.set(email.toLowerCase(), user);
    return { user: publicUser(user), token: issueToken(user) };
  }

  async function api(req, res, url) {
    const route = `${req.method} ${url.pathname}`;
    const overridden = overrides.get(route);
    if (overridden) return overridden(req, res);
    const body = req.method === 'POST' ? await readBody(req) : {};
    if (body === null) return json(res, 400, { message: 'Body must be JSON' });

    if (route === 'POST /auth/register') {
      const { email, password, name } = body;
      if (typeof email !== 'string' || typeof password !== 'string' || typeof name !== 'string') {
        return json(res, 400, { message: 'Email, password and name are required' });
      }
      if (users.has(email.toLowerCase())) return json(res, 409, { message: 'An account with this email already exists' });
      const { user, token } = addUser({ email, password, name });
      return json(res, 201, { accessToken: token, user });
    }
    if (route === 'POST /auth/login') {
      const user = typeof body.email === 'string' ? users.get(body.email.toLowerCase()) : undefined;
      if (!user || user.password !== body.password) return json(res, 401, { message: 'Invalid email or password' });
      return json(res, 200, { accessToken: issueToken(user), user: publicUser(user) });
    }
    const provider = /^GET \/auth\/(google|github|microsoft|apple)$/.exec(route);
    if (provider) {
      // The browser sign-in ends at the program's callback with a token of a provider account.
      const email = `${provider[1]}-user@example.com`;
      const user = users.get(email) ?? addUser({ email, password: randomUUID(), name: `${provider[1]} user` }).user;
      res.writeHead(302, { location: `velto://auth-callback?token=${issueToken(userById(user._id))}` });
      return res.end();
    }

    const me = bearer(req);
    if (!me) return json(res, 401, { message: 'Unauthorized' });
    if (route === 'GET /auth/me') return json(res, 200, publicUser(me));
    if (route === 'POST /projects') {
      if (typeof body.name !== 'string') return json(res, 400, { message: 'A project name is required' });
      const project = { _id: randomUUID(), name: body.name, ownerId: me._id, members: [{ userId: me._id, role: 'owner' }] };
      projects.set(project._id, project);
      return json(res, 201, { _id: project._id, name: project.name, ownerId: project.ownerId });
    }
    const m = /^(GET|POST) \/projects\/([^/]+)\/(members|collaborators)$/.exec(route);
    if (m) {
      const project = projects.get(decodeURIComponent(m[2]));
      if (!project) return json(res, 404, { message: 'Project not found' });
      const role = project.members.find((x) => x.userId === me._id)?.role;
      if (!role) return json(res, 403, { message: 'You have no access to this project' });
      if (m[1] === 'GET' && m[3] === 'members') return json(res, 200, membersOf(project));
      if (m[1] === 'POST' && m[3] === 'collaborators') {
        if (role !== 'owner') return json(res, 403, { message: 'Only the owner can add collaborators' });
        const other = typeof body.email === 'string' ? users.get(body.email.trim().toLowerCase()) : undefined;
        if (!other) return json(res, 404, { message: 'No account uses that email' });
        if (!project.members.some((x) => x.userId === other._id)) {
          project.members.push({ userId: other._id, role: 'collaborator' });
        }
        return json(res, 200, membersOf(project));
      }
    }
    return json(res, 404, { message: 'Not found' });
  }

  const http = createServer((req, res) => {
    res.setHeader('access-control-allow-origin', '*');
    res.setHeader('access-control-allow-headers', 'content-type, authorization');
    res.setHeader('access-control-allow-methods', 'GET, POST, OPTIONS');
    const url = new URL(req.url ?? '/', 'http://localhost');
    if (req.method === 'OPTIONS') return res.writeHead(204).end();
    requests.push(`${req.method} ${url.pathname}`);
    api(req, res, url).catch((e) => {
      console.error('cloud service:', e);
      if (!res.headersSent) json(res, 500, { message: 'Internal error' });
    });
  });

  const wss = new WebSocketServer({ noServer: true });
  http.on('upgrade', (req, socket, head) => {
    const url = new URL(req.url ?? '/', 'http://localhost');
    const projectId = url.searchParams.get('projectId') ?? '';
    const userId = tokens.get(url.searchParams.get('token') ?? '');
    const project = projects.get(projectId);
    const allowed = url.pathname === '/sync' && userId && project?.members.some((m) => m.userId === userId);
    syncAttempts.push({ projectId, accepted: Boolean(allowed) });
    if (!allowed) {
      socket.end('HTTP/1.1 403 Forbidden\r\nConnection: close\r\nContent-Length: 0\r\n\r\n');
      return;
    }
    wss.handleUpgrade(req, socket, head, (ws) => setupWSConnection(ws, req, { docName: docNameOf(projectId) }));
  });

  let listening = false;
  let boundPort = port;
  const sockets = new Set();
  http.on('connection', (s) => {
    sockets.add(s);
    s.on('close', () => sockets.delete(s));
  });

  async function start() {
    if (listening) return;
    await new Promise((resolve, reject) => {
      http.once('error', reject);
      http.listen(boundPort, '127.0.0.1', () => {
        http.off('error', reject);
        resolve();
      });
    });
    boundPort = http.address().port;
    listening = true;
  }

  /** Goes down: every connection dropped, the port closed; the stored data stays. */
  async function stop() {
    if (!listening) return;
    listening = false;
    for (const ws of wss.clients) ws.terminate();
    const closed = new Promise((resolve) => http.close(resolve));
    for (const s of sockets) s.destroy();
    await closed;
  }

  /** Down for good: also drops this service's documents (their awareness timers end with them). */
  async function close() {
    await stop();
    for (const id of projects.keys()) {
      const doc = sharedDocs.get(docNameOf(id));
      sharedDocs.delete(docNameOf(id));
      doc?.destroy();
    }
  }

  await start();
  return {
    get origin() {
      return `http://127.0.0.1:${boundPort}`;
    },
    get port() {
      return boundPort;
    },
    /** Sync connections open at this moment. */
    get openSyncConnections() {
      return wss.clients.size;
    },
    users,
    projects,
    requests,
    syncAttempts,
    addUser,
    override(route, handler) {
      overrides.set(route, handler);
    },
    clearOverrides() {
      overrides.clear();
    },
    start,
    stop,
    close,
  };
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const service = await startCloudService({ port: Number(process.argv[2] ?? 0) });
  console.log(`cloud service on ${service.origin}`);
}
