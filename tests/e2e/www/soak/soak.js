// Turns a case's JSON description into the value the page posts. An object with a "$" key stands
// for what JSON cannot carry: {"$": "undefined"}, "function", "symbol", "bigint", "nan",
// {"$": "cycle", "of": {...}}, {"$": "deep", "depth": n}, {"$": "huge", "size": n, "char": c},
// {"$": "toJSON", "value": ...}, {"$": "throwingToJSON"}.
function soakBuild(v) {
  if (Array.isArray(v)) return v.map(soakBuild);
  if (v === null || typeof v !== 'object') return v;
  if (!('$' in v)) {
    const o = {};
    for (const [k, x] of Object.entries(v)) o[k] = soakBuild(x);
    return o;
  }
  switch (v.$) {
    case 'undefined': return undefined;
    case 'function': return function () { return 1; };
    case 'symbol': return Symbol('soak');
    case 'bigint': return 10n ** 20n;
    case 'nan': return NaN;
    case 'cycle': {
      const o = soakBuild(v.of);
      o.self = o;
      return o;
    }
    case 'deep': {
      let a = [];
      for (let i = 1; i < v.depth; i++) a = [a];
      return a;
    }
    case 'huge': return v.char.repeat(v.size);
    case 'toJSON': return {toJSON: () => soakBuild(v.value)};
    case 'throwingToJSON': return {toJSON: () => { throw new Error('no JSON'); }};
  }
  throw new Error('unknown marker ' + v.$);
}

// Posts a body to the message handler and hands [status, detail] to done:
// ["f", [typeof value, value]], ["r", error text] or ["s", error text] for a synchronous throw.
function soakPost(start, done) {
  const describe = e => (e && typeof e === 'object' && 'message' in e ? e.message : String(e));
  let p;
  try {
    p = start();
  } catch (e) {
    return done(['s', describe(e)]);
  }
  Promise.resolve(p).then(value => done(['f', [typeof value, value ?? null]]), e => done(['r', describe(e)]));
}
