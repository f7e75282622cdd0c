((self) => {
  // The engine's own origin getter, taken before any page script can shadow window.origin: read
  // at each call, it tells the document's security origin as it is then (a sandbox included).
  const apply = Reflect.apply, describe = Object.getOwnPropertyDescriptor, protoOf = Object.getPrototypeOf;
  const text = String;
  let getter = null;
  for (let o = self; o !== null; o = protoOf(o)) {
    const d = describe(o, 'origin');
    if (d === undefined) continue;
    if (typeof d.get === 'function') getter = d.get;
    break;
  }
  return () => getter === null ? 'null' : text(apply(getter, self, []));
})
