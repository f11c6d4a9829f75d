// Real e-mail: with SMTP settings the backend sends sign-in e-mails to an SMTP server, upgraded
// with STARTTLS and a verified certificate before it logs in; it sends nothing over a plain
// connection or to an untrusted server. The receiver is a small SMTP server of this test.
// Also: the limit on sign-in e-mails per address, as the client library sees it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import tls from 'node:tls';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startBackend, newClient, followLink, ownerHeaders } from './backend.mjs';

// A self-signed certificate for 127.0.0.1, made for this run.
function certificate(dir, name) {
  const key = join(dir, `${name}.key`);
  const cert = join(dir, `${name}.pem`);
  execFileSync('openssl', [
    'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
    '-keyout', key, '-out', cert, '-days', '2', '-subj', '/CN=127.0.0.1',
    '-addext', 'subjectAltName=IP:127.0.0.1,DNS:localhost',
  ], { stdio: 'ignore' });
  return { key: readFileSync(key), cert: readFileSync(cert), certFile: cert };
}

// An SMTP server that records what each session did. `mode` can change between requests:
// whether STARTTLS is offered, which certificate it shows, which password it accepts.
function smtpReceiver(mode) {
  const sessions = [];
  const server = net.createServer((raw) => {
    const s = { tlsAtAuth: null, tlsAtMail: null, user: null, authOk: false, from: null, rcpt: [], data: null, clearAuth: false };
    sessions.push(s);
    let sock = raw;
    let secure = false;
    let buffer = '';
    let inData = false;
    let dataLines = [];
    let pendingAuth = false;
    const reply = (line) => sock.write(line + '\r\n');
    const login = (b64) => {
      const [, user, pass] = Buffer.from(b64, 'base64').toString('utf8').split('\0');
      s.user = user;
      s.tlsAtAuth = secure;
      if (!secure) s.clearAuth = true;
      s.authOk = user === mode.user && pass === mode.password;
      reply(s.authOk ? '235 2.7.0 Authentication successful' : '535 5.7.8 Authentication failed');
    };
    const onLine = (line) => {
      if (inData) {
        if (line === '.') {
          inData = false;
          s.data = dataLines.join('\n');
          reply('250 2.0.0 Queued');
        } else dataLines.push(line.startsWith('..') ? line.slice(1) : line);
        return;
      }
      if (pendingAuth) {
        pendingAuth = false;
        return login(line);
      }
      const verb = line.split(' ')[0].toUpperCase();
      if (verb === 'EHLO') {
        const lines = ['receiver.test'];
        if (mode.starttls && !secure) lines.push('STARTTLS');
        if (secure || !mode.starttls) lines.push('AUTH PLAIN');
        lines.push('8BITMIME');
        lines.forEach((l, i) => reply(`250${i === lines.length - 1 ? ' ' : '-'}${l}`));
      } else if (verb === 'HELO') reply('250 receiver.test');
      else if (verb === 'STARTTLS' && mode.starttls && !secure) {
        reply('220 2.0.0 Ready to start TLS');
        raw.removeAllListeners('data');
        sock = new tls.TLSSocket(raw, { isServer: true, key: mode.tls.key, cert: mode.tls.cert });
        sock.on('data', onData);
        sock.on('error', () => {});
        secure = true;
        buffer = '';
      } else if (verb === 'AUTH') {
        const [, mech, initial] = line.split(' ');
        if (mech?.toUpperCase() !== 'PLAIN') return reply('504 5.5.4 Unrecognized mechanism');
        if (initial) return login(initial);
        pendingAuth = true;
        reply('334 ');
      } else if (verb === 'MAIL') {
        s.tlsAtMail = secure;
        s.from = line.slice(10);
        reply('250 2.1.0 Ok');
      } else if (verb === 'RCPT') {
        s.rcpt.push(line.slice(8));
        reply('250 2.1.5 Ok');
      } else if (verb === 'DATA') {
        inData = true;
        dataLines = [];
        reply('354 End data with <CR><LF>.<CR><LF>');
      } else if (verb === 'QUIT') {
        reply('221 2.0.0 Bye');
        sock.end();
      } else if (verb === 'RSET' || verb === 'NOOP') reply('250 2.0.0 Ok');
      else reply('502 5.5.2 Command not recognized');
    };
    const onData = (chunk) => {
      buffer += chunk.toString('utf8');
      let at;
      while ((at = buffer.indexOf('\r\n')) >= 0) {
        const line = buffer.slice(0, at);
        buffer = buffer.slice(at + 2);
        onLine(line);
      }
    };
    raw.on('data', onData);
    raw.on('error', () => {});
    reply('220 receiver.test ESMTP');
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({ port: server.address().port, sessions, close: () => server.close() }));
  });
}

let dir;
let trusted;
let stranger;
let receiver;
let backend;
const mode = { starttls: true, user: 'pennix-mailer', password: 'receiver-password-for-this-run' };

before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'pennix-smtp-'));
  trusted = certificate(dir, 'trusted');
  stranger = certificate(dir, 'stranger');
  mode.tls = trusted;
  receiver = await smtpReceiver(mode);
  backend = await startBackend({
    args: ['--email-limit-per-address', '2/600'],
    env: {
      PENNIX_SMTP_URL: `smtp://127.0.0.1:${receiver.port}`,
      PENNIX_SMTP_USER: mode.user,
      PENNIX_SMTP_PASSWORD: mode.password,
      PENNIX_SMTP_FROM: 'Pennix <sign-in@pennix.test>',
      PENNIX_SMTP_CA_FILE: trusted.certFile,
    },
  });
});

after(async () => {
  await backend?.stop();
  receiver?.close();
  rmSync(dir, { recursive: true, force: true });
});

async function requestLink(email) {
  const { client } = newClient(backend.url);
  const before = receiver.sessions.length;
  const { error } = await client.auth.signInWithOtp({ email, options: { emailRedirectTo: 'pennix://auth/callback' } });
  return { client, error, sessions: receiver.sessions.slice(before) };
}

test('a sign-in e-mail goes out over STARTTLS after login, and its link signs in', async () => {
  const { client, error, sessions } = await requestLink('Mail.Reader@example.com');
  assert.equal(error, null);
  const delivered = sessions.filter((s) => s.data !== null);
  assert.equal(delivered.length, 1);
  const [s] = delivered;
  assert.equal(s.tlsAtAuth, true, 'logged in only after STARTTLS');
  assert.equal(s.tlsAtMail, true);
  assert.equal(s.clearAuth, false);
  assert.equal(s.user, mode.user);
  assert.equal(s.authOk, true);
  assert.equal(s.from, '<sign-in@pennix.test>');
  assert.deepEqual(s.rcpt, ['<mail.reader@example.com>']);
  assert.match(s.data, /^Subject: Your Pennix sign-in link$/m);
  assert.match(s.data, /^To: <mail\.reader@example\.com>$/m);
  assert.match(s.data, /^From: Pennix <sign-in@pennix\.test>$/m);
  assert.doesNotMatch(s.data, new RegExp(mode.password));

  // The link in the e-mail is the working one; nothing was kept in the local outbox.
  const link = s.data.match(/http:\/\/\S+\/auth\/v1\/verify\?\S+/)[0];
  const { status, location } = await followLink(link);
  assert.equal(status, 303);
  const code = new URL(location).searchParams.get('code');
  const session = await client.auth.exchangeCodeForSession(code);
  assert.equal(session.error, null);
  assert.equal(session.data.user.email, 'mail.reader@example.com');
  const outbox = await (await fetch(`${backend.url}/_mail/messages.json`, { headers: ownerHeaders(backend.url) })).json();
  assert.deepEqual(outbox, []);
});

test('nothing is sent when the server cannot be trusted or refuses the login', async () => {
  const cases = [
    { name: 'no STARTTLS offered', set: { starttls: false }, email: 'plain@example.com' },
    { name: 'a certificate nobody vouches for', set: { tls: stranger }, email: 'stranger@example.com' },
    { name: 'the password is refused', set: { password: 'another-password' }, email: 'refused@example.com' },
  ];
  for (const c of cases) {
    const saved = { starttls: mode.starttls, tls: mode.tls, password: mode.password };
    Object.assign(mode, c.set);
    try {
      const { error, sessions } = await requestLink(c.email);
      assert.equal(error?.status, 500, c.name);
      assert.ok(sessions.length >= 1, `${c.name}: the server was reached`);
      assert.ok(sessions.every((s) => s.data === null), `${c.name}: no message delivered`);
      assert.ok(sessions.every((s) => !s.clearAuth), `${c.name}: no password in the clear`);
    } finally {
      Object.assign(mode, saved);
    }
  }
  // The backend reports the cause without the password.
  assert.doesNotMatch(backend.stderr(), new RegExp(mode.password));
  assert.match(backend.stderr(), /sign-in e-mail not sent/);
});

test('the third link for one address within the window is refused with 429', async () => {
  const email = 'twice@example.com';
  for (let i = 0; i < 2; i++) assert.equal((await requestLink(email)).error, null);
  const { error, sessions } = await requestLink(email);
  assert.equal(error?.status, 429);
  assert.equal(error?.code, 'over_email_send_rate_limit');
  assert.match(error?.message, /only request this after \d+ seconds/);
  assert.equal(sessions.length, 0, 'no e-mail for a refused request');
  // Another address is not affected.
  assert.equal((await requestLink('someone-else@example.com')).error, null);
});
