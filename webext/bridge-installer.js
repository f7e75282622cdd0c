(function (send, sendTitlebar, id) {
  'use strict';
  const NewPromise = Promise, NewError = Error, define = Object.defineProperty, freeze = Object.freeze;
  const apply = Reflect.apply, describe = Object.getOwnPropertyDescriptor, protoOf = Object.getPrototypeOf;
  // The document's security origin at each message, whatever the page makes of window.origin.
  const currentOrigin = @VELMORA_OWN_ORIGIN@(window);
  const fixed = (value, enumerable) =>
    ({value, enumerable, writable: false, configurable: false});
  let ns = window.webkit;
  if (ns === undefined || ns === null) {
    ns = {};
    define(window, 'webkit', fixed(ns, false));
  }
  let handlers = ns.messageHandlers;
  if (handlers === undefined || handlers === null) {
    handlers = {};
    define(ns, 'messageHandlers', fixed(handlers, false));
  }
  // The page's main thread is held while a message is serialized: strings from this length on
  // are not escaped into the JSON but copied as bytes to memory the UI process reads. A string
  // that is the canonical Base64 of some bytes (local copies are) goes as those bytes, decoded by
  // the engine far faster than it encodes a string to UTF-8; any other goes as its UTF-8.
  const stringify = JSON.stringify, Bytes = Uint8Array, Encoder = TextEncoder;
  const encoder = new Encoder(), encode = Encoder.prototype.encode, fromBase64 = Bytes.fromBase64;
  const lengthOf = describe(protoOf(Bytes.prototype), 'length').get;
  const strict = freeze({__proto__: null, lastChunkHandling: 'strict'});
  const wellFormed = String.prototype.isWellFormed;
  const LONG = @VELMORA_LONG_STRING@;
  const base64Bytes = (text) => {
    if (typeof fromBase64 !== 'function' || text.length % 4 !== 0) return null;
    let bytes;
    try {
      bytes = apply(fromBase64, Bytes, [text, strict]);
    } catch (e) {
      return null;
    }
    // The engine skips white space, which the UI process would not take as Base64.
    const padding = text[text.length - 1] !== '=' ? 0 : text[text.length - 2] === '=' ? 2 : 1;
    return apply(lengthOf, bytes, []) === text.length / 4 * 3 - padding ? bytes : null;
  };
  const serialize = (message) => {
    const long = [];
    let kinds = '', marked = false;
    const json = apply(stringify, null, [message, (key, value) => {
      if (typeof value !== 'string') return value;
      // A lone surrogate has no UTF-8: the message cannot go (a long string would go altered).
      if (typeof wellFormed === 'function' && !apply(wellFormed, value, [])) throw new NewError();
      if (value.length >= LONG) {
        let bytes = base64Bytes(value);
        kinds += bytes === null ? 't' : 'b';
        if (bytes === null) bytes = apply(encode, encoder, [value]);
        define(long, long.length, {value: bytes, writable: true, enumerable: true, configurable: true});
        return '\u0000' + (long.length - 1);
      }
      // A string of the page's own that reads like a placeholder: this message goes whole.
      if (value[0] === '\u0000') marked = true;
      return value;
    }]);
    if (long.length === 0) return {json, long: null, kinds};
    if (marked) return {json: apply(stringify, null, [message]), long: null, kinds: ''};
    return {json, long, kinds};
  };
  // What JSON cannot carry goes as null: the UI process answers it as it answers every body that
  // is not a dictionary, in its turn.
  const unserializable = freeze({json: 'null', long: null, kinds: ''});
  const handler = freeze({
    postMessage(message) {
      return new NewPromise((resolve, reject) => {
        const fail = (text) => reject(new NewError(text));
        let m;
        try {
          m = serialize(message);
        } catch (e) {
          m = unserializable;
        }
        if (typeof m.json !== 'string') m = unserializable;
        if (send(m.json, m.long, m.kinds, currentOrigin(), resolve, fail)) return;
        // No memory to hand over: the message goes whole.
        let whole;
        try {
          whole = apply(stringify, null, [message]);
        } catch (e) {
          whole = 'null';
        }
        send(typeof whole === 'string' ? whole : 'null', null, '', currentOrigin(), resolve, fail);
      });
    },
  });
  define(handlers, '@VELMORA_BRIDGE_CHANNEL@', fixed(handler, true));
  // Only a Boolean or a colour the title bar script reports ("#rrggbbaa") means anything on the
  // title bar channel; whatever else is posted is not looked at, let alone carried.
  const test = RegExp.prototype.test, colour = /^#[0-9a-f]{8}$/;
  const titlebar = freeze({
    postMessage(message) {
      const body = message === true ? 'true' : message === false ? 'false'
        : typeof message === 'string' && message.length === 9 && apply(test, colour, [message]) ? message : 'null';
      apply(sendTitlebar, null, [body, currentOrigin()]);
    },
  });
  define(handlers, '@VELMORA_TITLEBAR_CHANNEL@', fixed(titlebar, true));
  // Once two documents of one host set document.domain alike, each reaches into the other
  // whatever its port, the other's bridge included: here setting it does nothing.
  const domain = describe(Document.prototype, 'domain');
  if (domain !== undefined && domain.configurable && typeof domain.get === 'function') {
    const inert = describe({set domain(value) {}}, 'domain').set;
    define(Document.prototype, 'domain',
           {get: domain.get, set: inert, enumerable: domain.enumerable, configurable: false});
  }
  define(window, '@VELMORA_BRIDGE_PROPERTY@',
         fixed(freeze({__proto__: null, id, handler, webkit: ns, messageHandlers: handlers}), false));
  return window.origin;
})
