// A small D-Bus client for the tests that need what a command-line tool cannot give: calls sent
// by the thousand without waiting for their replies, and bus names held for as long as a test
// wants. It speaks just enough of the protocol for that: method calls whose arguments are strings,
// 32-bit integers and unsigned integers, and the replies' first unsigned integer.

import net from 'node:net';

const kMethodCall = 1;
const kMethodReturn = 2;
const kError = 3;
const kNoReplyExpected = 0x1;

// Writes little-endian values, each aligned from the start of the message as the protocol asks.
class Writer {
  constructor() {
    this.bytes = [];
  }

  align(n) {
    while (this.bytes.length % n) this.bytes.push(0);
  }

  byte(value) {
    this.bytes.push(value & 0xff);
  }

  uint32(value) {
    this.align(4);
    const buffer = Buffer.alloc(4);
    buffer.writeUInt32LE(value >>> 0);
    this.bytes.push(...buffer);
  }

  int32(value) {
    this.align(4);
    const buffer = Buffer.alloc(4);
    buffer.writeInt32LE(value);
    this.bytes.push(...buffer);
  }

  string(text) {
    const encoded = Buffer.from(text, 'utf8');
    this.uint32(encoded.length);
    for (const b of encoded) this.bytes.push(b);
    this.bytes.push(0);
  }

  signature(text) {
    this.byte(text.length);
    for (const c of Buffer.from(text, 'ascii')) this.bytes.push(c);
    this.bytes.push(0);
  }

  value(type, value) {
    if (type === 's' || type === 'o') this.string(value);
    else if (type === 'u') this.uint32(value);
    else if (type === 'i') this.int32(value);
    else if (type === 'g') this.signature(value);
    else throw new Error(`type ${type} is not written here`);
  }
}

function message({ serial, destination, path, iface, member, signature = '', args = [], noReply = false }) {
  const body = new Writer();
  [...signature].forEach((type, i) => body.value(type, args[i]));

  const head = new Writer();
  head.byte('l'.charCodeAt(0));
  head.byte(kMethodCall);
  head.byte(noReply ? kNoReplyExpected : 0);
  head.byte(1);
  head.uint32(body.bytes.length);
  head.uint32(serial);
  const fields = [[1, 'o', path], [3, 's', member], [6, 's', destination]];
  if (iface) fields.push([2, 's', iface]);
  if (signature) fields.push([8, 'g', signature]);
  const array = new Writer();
  for (const [code, type, value] of fields) {
    // Offsets count from the message's start: the array's content begins at 16.
    while ((16 + array.bytes.length) % 8) array.bytes.push(0);
    array.byte(code);
    array.signature(type);
    const start = 16 + array.bytes.length;
    const item = new Writer();
    item.bytes = new Array(start).fill(0);
    item.value(type, value);
    array.bytes.push(...item.bytes.slice(start));
  }
  head.uint32(array.bytes.length);
  head.bytes.push(...array.bytes);
  head.align(8);
  return Buffer.from([...head.bytes, ...body.bytes]);
}

// The reply serial and the first unsigned integer of the body, from one complete message.
function readReply(buffer) {
  const type = buffer[1];
  const bodyLength = buffer.readUInt32LE(4);
  const fieldsLength = buffer.readUInt32LE(12);
  let at = 16;
  const end = 16 + fieldsLength;
  let replySerial;
  let errorName;
  while (at < end) {
    at = (at + 7) & ~7;
    const code = buffer[at];
    const sigLength = buffer[at + 1];
    const type = buffer.toString('ascii', at + 2, at + 2 + sigLength);
    at += 3 + sigLength;
    if (type === 'u') {
      at = (at + 3) & ~3;
      if (code === 5) replySerial = buffer.readUInt32LE(at);
      at += 4;
    } else if (type === 's' || type === 'o') {
      at = (at + 3) & ~3;
      const length = buffer.readUInt32LE(at);
      if (code === 4) errorName = buffer.toString('utf8', at + 4, at + 4 + length);
      at += 5 + length;
    } else if (type === 'g') {
      at += buffer[at] + 2;
    } else {
      throw new Error(`header field of type ${type}`);
    }
  }
  const bodyStart = (end + 7) & ~7;
  const first = bodyLength >= 4 ? buffer.readUInt32LE(bodyStart) : undefined;
  return { type, replySerial, errorName, first, length: bodyStart + bodyLength };
}

export class Bus {
  // Connects and authenticates to the bus at `address` (a unix: address) as this user.
  static async connect(address) {
    const path = address.match(/unix:path=([^,]+)/)?.[1];
    const abstract = address.match(/unix:abstract=([^,]+)/)?.[1];
    if (!path && !abstract) throw new Error(`no unix address in ${address}`);
    const socket = net.connect({ path: path ?? `\0${abstract}` });
    await new Promise((done, fail) => { socket.once('connect', done); socket.once('error', fail); });
    const bus = new Bus(socket);
    const uid = Buffer.from(String(process.getuid())).toString('hex');
    socket.write(`\0AUTH EXTERNAL ${uid}\r\n`);
    const line = await bus.line();
    if (!line.startsWith('OK')) throw new Error(`the bus refused us: ${line}`);
    socket.write('BEGIN\r\n');
    bus.authenticated = true;
    await bus.call('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus', 'Hello');
    return bus;
  }

  constructor(socket) {
    this.socket = socket;
    this.serial = 0;
    this.pending = new Map();
    this.buffer = Buffer.alloc(0);
    this.authenticated = false;
    this.lineWaiter = null;
    socket.on('data', (chunk) => this.receive(chunk));
    socket.on('error', () => {});
  }

  line() {
    return new Promise((done) => { this.lineWaiter = done; this.receive(Buffer.alloc(0)); });
  }

  receive(chunk) {
    this.buffer = Buffer.concat([this.buffer, chunk]);
    if (!this.authenticated) {
      const end = this.buffer.indexOf('\r\n');
      if (end >= 0 && this.lineWaiter) {
        const text = this.buffer.toString('ascii', 0, end);
        this.buffer = this.buffer.subarray(end + 2);
        const waiter = this.lineWaiter;
        this.lineWaiter = null;
        waiter(text);
      }
      return;
    }
    while (this.buffer.length >= 16) {
      const fieldsLength = this.buffer.readUInt32LE(12);
      const total = ((16 + fieldsLength + 7) & ~7) + this.buffer.readUInt32LE(4);
      if (this.buffer.length < total) return;
      const reply = readReply(this.buffer.subarray(0, total));
      this.buffer = this.buffer.subarray(total);
      if ((reply.type === kMethodReturn || reply.type === kError) && this.pending.has(reply.replySerial)) {
        const { done, fail } = this.pending.get(reply.replySerial);
        this.pending.delete(reply.replySerial);
        if (reply.type === kError) fail(new Error(reply.errorName));
        else done(reply.first);
      }
    }
  }

  // Sends a call and waits for its reply: the body's first unsigned integer, if any.
  call(destination, path, iface, member, signature = '', args = []) {
    const serial = ++this.serial;
    return new Promise((done, fail) => {
      this.pending.set(serial, { done, fail });
      this.socket.write(message({ serial, destination, path, iface, member, signature, args }));
    });
  }

  // Sends a call that asks for no reply; resolves once the socket has taken it.
  send(destination, path, iface, member, signature = '', args = []) {
    const serial = ++this.serial;
    const ready = this.socket.write(message({ serial, destination, path, iface, member, signature, args, noReply: true }));
    return ready ? Promise.resolve() : new Promise((done) => this.socket.once('drain', done));
  }

  // Takes `name` if no one holds it; true when this connection is now its owner.
  async own(name) {
    const doNotQueue = 4;
    const primaryOwner = 1;
    return (await this.call('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus', 'RequestName',
      'su', [name, doNotQueue])) === primaryOwner;
  }

  close() {
    this.socket.destroy();
  }
}
